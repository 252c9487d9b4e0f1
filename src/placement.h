#pragma once

// Where the panel and its menus go on the desktop's monitors. Plain arithmetic on rectangles,
// so that any arrangement of monitors can be tried without having one; currentScreens() reads
// the real arrangement from Qt.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace Placement {

// One monitor: all of it, and the part of it that task bars and docks leave to windows.
struct Screen {
    QRect geometry;
    QRect available;
};

// The monitors as Qt sees them now, the primary first.
QList<Screen> currentScreens();

// The screen whose geometry holds the point, or -1 (a point in no monitor of the desktop).
int screenAt(const QList<Screen> &screens, const QPoint &point);

// Whether a rectangle of that size with its top-left corner there lies wholly in the area.
// Any corner and size may be asked about: the sums are taken in 64 bits, where a QRect built
// from a corner near the int range's end would overflow.
bool liesWithin(const QRect &area, const QPoint &corner, const QSize &size);

// Whether it lies wholly on the available area of one screen.
bool fitsOnOneScreen(const QList<Screen> &screens, const QPoint &corner, const QSize &size);

// The panel's rule for its top-left corner at start, for its designed size, in an area:
// 200 pixels left of the area's right edge and 100 pixels below its middle.
QPoint startRule(const QRect &area, const QSize &designed);

// Where the panel starts: by the rule on the whole virtual desktop (`desktop`, from (0, 0)).
// Where that leaves it (at its `shown` size) not wholly on the available area of one screen,
// as when a shorter monitor stands to the right, by the rule on the screen that holds that
// point; or else by the rule on the primary one, moved just enough to clear its task bars and
// docks. With one monitor and no bar in the way it is always the desktop's rule.
QPoint startPosition(const QSize &desktop, const QSize &designed, const QSize &shown,
                     const QList<Screen> &screens);

// The position stored in the settings file where the panel (at its `shown` size) lies wholly
// on the available area of one screen there; otherwise the start position.
QPoint storedOrStart(const std::optional<QPoint> &stored, const QSize &shown, const QList<Screen> &screens,
                     const QPoint &start);

// The corner shifted just enough that a rectangle of that size lies wholly in the area; the
// area's top-left corner where the rectangle is larger than the area.
QPoint shiftedInside(const QPoint &corner, const QSize &size, const QRect &area);

// Where a panel of that size put at `corner` stands: there, or shifted left just enough that
// the right edge of the area does not cut it (as when a longer weather text widens it near the
// screen's edge), but never past the area's left edge for it unless it was put there.
QPoint shiftedOntoScreen(const QPoint &corner, const QSize &panel, const QRect &area);

// The top-left corner of a menu of that size opened at the cursor and lying wholly in `area`,
// as Qt places its popups: at the cursor, flipped to the cursor's left or above it where it
// would run past the right or the bottom edge, and shifted inside where even that does not fit.
QPoint menuPosition(const QPoint &cursor, const QSize &menu, const QRect &area);

// The top-left corner of a dialog's own area (of that size, without the frame the window
// manager puts around it) opened beside the panel: above it, their right edges in line, or
// below it where there is no room above; wholly in `area`, with room for the frame. It depends
// on nothing but these, so that the dialog opens at the same place each time.
QPoint dialogPosition(const QRect &panel, const QSize &dialog, const QRect &area);

// The area a menu opened at that point (or a panel put there) must keep to: the available
// part of the screen that holds it, or of the primary screen.
QRect menuArea(const QList<Screen> &screens, const QPoint &cursor);

} // namespace Placement
