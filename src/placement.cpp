/*
 * Works out top-left corners for the panel, its menus and its dialogs from plain rectangles. Apart
 * from the function that reads Qt's screens, results depend only on the arguments, and no state is
 * kept. A list of screens is expected to have the primary first, since the fallbacks take its
 * first entry. Start and stored positions are tested against the available areas, while menus and
 * dialogs are clamped into one area given by the caller.
 */
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
constexpr int rightGap = 200;
constexpr int belowMiddle = 100;
// Room for a window manager's frame around a dialog: its title bar, not yet known when the
// dialog first opens, and its borders; and the gap between that frame and the panel.
constexpr int titleRoom = 40;
constexpr int borderRoom = 8;
constexpr int dialogGap = 6;

// The start along one axis: where a span of `size` starting at `start` fits between
// `first` and `last`, or at `first` where nothing fits.
int inside(int start, int size, int first, int last)
{
    // `last` is inclusive, hence the + 1: a span of 100 starting at 1900 in 0 to 1919 moves to
    // 1820. qMax stands outermost so that `first` wins when the span is too long.
    return qMax(first, qMin(start, last - size + 1));
}
}

namespace Placement {

QList<Screen> currentScreens()
{
    QList<Screen> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const Screen entry{screen->geometry(), screen->availableGeometry()};
        // Later fallbacks take entry 0 as the primary, so this order must hold.
        if (screen == primary)
            screens.prepend(entry);
        else
            screens.append(entry);
    }
    return screens;
}

int screenAt(const QList<Screen> &screens, const QPoint &point)
{
    // Where monitors overlap, the first in the list wins, so the primary is preferred.
    for (int i = 0; i < screens.size(); ++i)
        if (screens.at(i).geometry.contains(point))
            return i;
    return -1;
}

bool liesWithin(const QRect &area, const QPoint &corner, const QSize &size)
{
    if (area.isEmpty() || size.isEmpty())
        return false;
    const qint64 left = corner.x();
    const qint64 top = corner.y();
    return left >= area.x() && top >= area.y() && left + size.width() <= qint64(area.x()) + area.width()
        && top + size.height() <= qint64(area.y()) + area.height();
}

bool fitsOnOneScreen(const QList<Screen> &screens, const QPoint &corner, const QSize &size)
{
    for (const Screen &screen : screens)
        if (liesWithin(screen.available, corner, size))
            return true;
    return false;
}

QPoint startRule(const QRect &area, const QSize &designed)
{
    // In a 1920x1080 area at (0, 0), a designed width of 300 gives (1420, 640).
    return QPoint(area.x() + area.width() - designed.width() - rightGap, area.y() + area.height() / 2 + belowMiddle);
}

QPoint startPosition(const QSize &desktop, const QSize &designed, const QSize &shown, const QList<Screen> &screens)
{
    const QPoint onDesktop = startRule(QRect(QPoint(0, 0), desktop), designed);
    // An empty list has to leave here, because first() below needs an entry.
    if (screens.isEmpty() || fitsOnOneScreen(screens, onDesktop, shown))
        return onDesktop;
    const int holder = screenAt(screens, onDesktop);
    if (holder >= 0) {
        const QPoint onHolder = startRule(screens.at(holder).geometry, designed);
        if (fitsOnOneScreen(screens, onHolder, shown))
            return onHolder;
    }
    const Screen &primary = screens.first();
    // The rule runs on the full geometry, and only the shift respects the bars.
    return shiftedInside(startRule(primary.geometry, designed), shown, primary.available);
}

QPoint storedOrStart(const std::optional<QPoint> &stored, const QSize &shown, const QList<Screen> &screens,
                     const QPoint &start)
{
    return stored && fitsOnOneScreen(screens, *stored, shown) ? *stored : start;
}

QPoint shiftedInside(const QPoint &corner, const QSize &size, const QRect &area)
{
    return QPoint(inside(corner.x(), size.width(), area.left(), area.right()),
                  inside(corner.y(), size.height(), area.top(), area.bottom()));
}

QPoint shiftedOntoScreen(const QPoint &corner, const QSize &panel, const QRect &area)
{
    const int right = area.x() + area.width();
    if (corner.x() + panel.width() <= right)
        return corner;
    // The inner qMin keeps a corner that is already left of the area from being pulled right. At
    // 1600, a panel 400 wide in 0 to 1919 moves to 1520.
    return QPoint(qMax(right - panel.width(), qMin(corner.x(), area.x())), corner.y());
}

QPoint menuPosition(const QPoint &cursor, const QSize &menu, const QRect &area)
{
    if (area.isEmpty())
        return cursor;
    int x = cursor.x();
    int y = cursor.y();
    // Past the right edge it opens leftwards, ending at the cursor; past the bottom, upwards.
    if (x + menu.width() - 1 > area.right())
        x = cursor.x() - menu.width();
    // With a bottom of 1079, a menu 200 high at 1000 opens at 800, its last row just above the
    // cursor.
    if (y + menu.height() - 1 > area.bottom())
        y = cursor.y() - menu.height();
    return QPoint(inside(x, menu.width(), area.left(), area.right()),
                  inside(y, menu.height(), area.top(), area.bottom()));
}

QPoint dialogPosition(const QRect &panel, const QSize &dialog, const QRect &area)
{
    const int above = panel.top() - dialogGap - borderRoom - dialog.height();
    const int below = panel.bottom() + 1 + dialogGap + titleRoom;
    // Both limits are for the dialog's own area, so the frame's title bar and lower border still
    // fit outside it.
    const int highest = area.top() + titleRoom;
    const int lowest = area.bottom() + 1 - borderRoom - dialog.height();
    // Above where it fits; else below where that fits; else on the side with more room.
    int y = above;
    if (above < highest && (below <= lowest || area.bottom() - panel.bottom() > panel.top() - area.top()))
        y = below;
    const int x = panel.right() + 1 - dialog.width();
    // For a dialog too tall for the area, `highest` wins over `lowest`, which keeps the title bar
    // in view.
    return QPoint(inside(x, dialog.width(), area.left() + borderRoom, area.right() - borderRoom),
                  qMax(highest, qMin(y, lowest)));
}

QRect menuArea(const QList<Screen> &screens, const QPoint &cursor)
{
    if (screens.isEmpty())
        return QRect();
    const int holder = screenAt(screens, cursor);
    return screens.at(holder >= 0 ? holder : 0).available;
}

} // namespace Placement
