/*
 * Checks the desktop panel from two sides. Placement's functions are fed screens written as text
 * and compared with worked-out positions, with no window involved; after that real Widget and
 * Weather objects are built, drawn, dragged, asked for their menus and read as a screen reader
 * would read them. A slot ending in _data fills the rows that the slot of the same name then
 * fetches, one run for each row. State that passes from one panel to the next goes through the
 * settings file of a TestHome, so tests that store a position make a home of their own before the
 * panel.
 */
#include "placement.h"
#include "platform.h"
#include "pngresource.h"
#include "widget.h"

#include "changcity.h"
#include "servicesettings.h"
#include "temperature.h"
#include "weather.h"

#include "filewrites.h"
#include "fixturefile.h"
#include "menus.h"
#include "testhome.h"
#include "weatherdisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopWidget>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <dcircleprogress.h>

#include <limits>

namespace {
// Hands the event straight to the widget given, with no search for the child under the point, and
// returns once it has been handled. Local and global points are passed separately, so the caller
// must keep them in agreement with where the widget is. For a move, button is Qt::NoButton and
// held tells which buttons are down.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A file that can't be opened reads as empty, so comparing two reads can't tell a missing file
// from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The panel's designed size, as the start rule takes it, and about the size it shows at.
const QSize designedSize(72, 46);
// A fixed figure for the tests that only calculate. storedPositionFitsTheShownPanel measures a
// real panel instead, since fonts and style can change its size.
const QSize shownSize(212, 52);

// "WxH+X+Y", or "WxH+X+Y/WxH+X+Y" with the area its task bars leave free.
QList<Placement::Screen> parseScreens(const QStringList &texts)
{
    // Turns one "WxH+X+Y" into a rectangle. The anchors refuse anything before or after it, and
    // the offsets take no minus sign, so screens left of or above the origin can't be written this
    // way.
    const auto rect = [](const QString &text) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$")).match(text);
        // A mistyped row ends the whole program here, rather than testing quietly with an empty
        // rectangle.
        if (!match.hasMatch())
            qFatal("no screen: %s", qPrintable(text));
        // QRect takes x and y first, while the text has the size first, hence groups 3 and 4
        // before 1 and 2. "1280x600+1920+0" becomes x 1920, y 0, width 1280, height 600.
        return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                     match.captured(2).toInt());
    };
    QList<Placement::Screen> screens;
    for (const QString &text : texts) {
        const QStringList parts = text.split(QLatin1Char('/'));
        // Without a slash the text splits into a single part, which is both first and last: the
        // free area is then the whole screen.
        screens.append({rect(parts.first()), rect(parts.last())});
    }
    return screens;
}

// The texts keep the & that marks a shortcut letter, so an expected list has to include it.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}
}

// The slots share no state but the home below; each builds its own panels on the stack, and they
// are gone when it returns, even when a check fails halfway.
class TestPanel : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the weather block inside reads and makes its settings here

private slots:
    // Each screen as "WxH+X+Y", or "WxH+X+Y/WxH+X+Y" with the area its task bars leave; the
    // first is the primary one.
    void startPosition_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QPoint>("position");

        // The expected points agree with x = desktop width - 200 - 72 and y = half the desktop
        // height + 100: 1920 - 272 = 1648 and 540 + 100 = 640. For 1366 x 768 that is 1094 and 384
        // + 100 = 484.
        QTest::newRow("1920 x 1080") << QStringList{"1920x1080+0+0"} << QPoint(1648, 640);
        QTest::newRow("1366 x 768") << QStringList{"1366x768+0+0"} << QPoint(1094, 484);
        // 1081 / 2 is 540 in whole numbers, so y is the same 640 as for 1080.
        QTest::newRow("odd height drops the half") << QStringList{"1920x1081+0+0"} << QPoint(1648, 640);
        // Bars and docks keep the rule where it leaves the panel clear of them; elsewhere the
        // panel moves just enough to clear them.
        QTest::newRow("a task bar below") << QStringList{"1920x1080+0+0/1920x1040+0+0"} << QPoint(1648, 640);
        QTest::newRow("a bar on the left") << QStringList{"1920x1080+0+0/1800x1080+120+0"} << QPoint(1648, 640);
        // The limit case: 1648 + 212 = 1860, so the panel's shown width ends exactly where the
        // free area does and nothing has to move.
        QTest::newRow("a narrow bar on the right") << QStringList{"1920x1080+0+0/1860x1080+0+0"} << QPoint(1648, 640);
        // Here 1860 is past the free 1800, so x goes back to 1800 - 212 = 1588. It is the shown
        // width that counts for this, not the designed 72.
        QTest::newRow("a wide bar on the right") << QStringList{"1920x1080+0+0/1800x1080+0+0"} << QPoint(1588, 640);
        // The rule's y of 640 is below the free area, so y becomes 600 - 52 = 548 while x stays.
        QTest::newRow("a tall task bar below") << QStringList{"1920x1080+0+0/1920x600+0+0"} << QPoint(1648, 548);
        QTest::newRow("bars on the right and below") << QStringList{"1920x1080+0+0/1800x600+0+0"} << QPoint(1588, 548);
        // The rule works on both screens together: 3840 - 272 = 3568, which puts the panel on the
        // right-hand one.
        QTest::newRow("two screens side by side") << QStringList{"1920x1080+0+0", "1920x1080+1920+0"}
                                                  << QPoint(3568, 640);
        // The desktop's point (2928, 640) lies below the shorter monitor, on no screen.
        QTest::newRow("a shorter monitor to the right") << QStringList{"1920x1080+0+0", "1280x600+1920+0"}
                                                        << QPoint(1648, 640);
        // The same layout with the primary screen listed first. The point (2928, 640) is again on
        // no screen, so the rule is applied to the primary alone: 1920 + 1280 - 272 = 2928 and 300
        // + 100 = 400.
        QTest::newRow("the shorter one primary") << QStringList{"1280x600+1920+0", "1920x1080+0+0"}
                                                 << QPoint(2928, 400);
        // The desktop's point is the same (2928, 640), but now the taller monitor is there to hold
        // it, so it is kept.
        QTest::newRow("a shorter monitor to the left") << QStringList{"1280x600+0+0", "1920x1080+1280+0"}
                                                       << QPoint(2928, 640);
        // (2728, 1060) is on the right-hand monitor, but the panel would hang below it.
        QTest::newRow("a portrait monitor to the left") << QStringList{"1080x1920+0+0", "1920x1080+1080+0"}
                                                        << QPoint(2728, 640);
        // The desktop's point (3568, 640) is on the second screen but below its free 600 rows. The
        // panel goes to the primary's own point, which is clear, rather than being pushed up on
        // the second screen.
        QTest::newRow("the point under a task bar")
            << QStringList{"1920x1080+0+0", "1920x1080+1920+0/1920x600+1920+0"} << QPoint(1648, 640);
        // The primary's point isn't clear either, 1648 + 212 being past 1800, so the panel is
        // moved on the primary to 1800 - 212 = 1588.
        QTest::newRow("both under task bars")
            << QStringList{"1920x1080+0+0/1800x1080+0+0", "1920x1080+1920+0/1920x600+1920+0"} << QPoint(1588, 640);
    }
    void startPosition()
    {
        QFETCH(QStringList, screens);
        QFETCH(QPoint, position);
        const QList<Placement::Screen> parsed = parseScreens(screens);
        // Starts as a null rectangle, which adds nothing to a union, so after the loop it is the
        // smallest rectangle around the screens: 1920x1080+0+0 with 1280x600+1920+0 gives 3200 x
        // 1080.
        QRect desktop;
        for (const Placement::Screen &screen : parsed)
            desktop |= screen.geometry;
        // Both sizes go in: the designed one decides the point, the shown one decides whether the
        // panel fits there.
        QCOMPARE(Placement::startPosition(desktop.size(), designedSize, shownSize, parsed), position);
    }

    // A stored position counts where the whole panel lies on one screen's free area there.
    void storedPosition_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<bool>("used");

        const QStringList one{"1920x1080+0+0/1920x1040+0+0"};
        const QStringList two{"1920x1080+0+0", "1280x600+1920+0"};
        QTest::newRow("on the screen") << one << QPoint(10, 20) << true;
        // (1708, 988) is the last point that fits: the panel then ends exactly at 1920 and 1040.
        // The test fails if the comparison is off by one.
        QTest::newRow("flush with the task bar's corner") << one << QPoint(1920 - 212, 1040 - 52) << true;
        // 1000 + 52 = 1052 is still on the screen but past the free 1040.
        QTest::newRow("over the task bar") << one << QPoint(100, 1000) << false;
        QTest::newRow("partly past the right edge") << one << QPoint(1800, 640) << false;
        QTest::newRow("above the top") << one << QPoint(100, -5) << false;
        QTest::newRow("off every screen") << one << QPoint(5000, 3000) << false;
        QTest::newRow("on the second monitor") << two << QPoint(2200, 300) << true;
        QTest::newRow("below the shorter monitor") << two << QPoint(2200, 800) << false;
        // From 1850 to 2062 the panel crosses the border at 1920. Both halves would be visible,
        // yet no single screen holds the whole panel.
        QTest::newRow("across both monitors") << two << QPoint(1850, 100) << false;
        // Far corners, whose rectangle would not fit in an int.
        const int most = std::numeric_limits<int>::max();
        const int least = std::numeric_limits<int>::min();
        QTest::newRow("the largest corner") << one << QPoint(most, most) << false;
        QTest::newRow("the smallest corner") << one << QPoint(least, least) << false;
        // The last column, most - 211 + 211, is just the largest int, but x + width is one more
        // and overflows. A check that adds the width to x can therefore go wrong here even where
        // QRect's inclusive right edge still fits.
        QTest::newRow("a panel's width short of the largest") << one << QPoint(most - 211, 20) << false;
        QTest::newRow("the largest x, a fitting y") << one << QPoint(most, 20) << false;
    }
    void storedPosition()
    {
        QFETCH(QStringList, screens);
        QFETCH(QPoint, stored);
        QFETCH(bool, used);
        // A point that no row stores, so the fallback can't be mistaken for a stored position.
        const QPoint start(1, 2);
        const QList<Placement::Screen> parsed = parseScreens(screens);
        QCOMPARE(Placement::storedOrStart(stored, shownSize, parsed, start), used ? stored : start);
        // With nothing stored the answer is the start position, whatever the row says about its
        // screens.
        QCOMPARE(Placement::storedOrStart(std::nullopt, shownSize, parsed, start), start);
    }

    // A menu of 100 x 60 opened at the cursor: as Qt's popups open, lying on the free area of
    // the screen holding the cursor.
    void menuPosition_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("position");

        const QStringList one{"1920x1080+0+0"};
        const QStringList two{"1920x1080+0+0", "1280x600+1920+0"};
        QTest::newRow("away from the edges") << one << QPoint(500, 400) << QPoint(500, 400);
        QTest::newRow("top-left corner") << one << QPoint(0, 0) << QPoint(0, 0);
        // The menu is put left of the cursor, 1919 - 100 = 1819, so its last column is 1918 and
        // the cursor isn't covered.
        QTest::newRow("top-right corner: leftwards") << one << QPoint(1919, 0) << QPoint(1819, 0);
        QTest::newRow("bottom-left corner: upwards") << one << QPoint(0, 1079) << QPoint(0, 1019);
        QTest::newRow("bottom-right corner: both") << one << QPoint(1919, 1079) << QPoint(1819, 1019);
        // 1820 + 100 = 1920 and 1020 + 60 = 1080 reach the edges without passing them. One pixel
        // further, in the next row, the menu turns over both ways: 1821 - 100 = 1721 and 1021 - 60
        // = 961.
        QTest::newRow("just fits") << one << QPoint(1820, 1020) << QPoint(1820, 1020);
        QTest::newRow("one pixel short") << one << QPoint(1821, 1021) << QPoint(1721, 961);
        // Below the cursor the menu would reach 1090, past the free 1040, so it opens upwards:
        // 1030 - 60 = 970.
        QTest::newRow("above a task bar") << QStringList{"1920x1080+0+0/1920x1040+0+0"} << QPoint(700, 1030)
                                          << QPoint(700, 970);
        // Measured against this monitor's own 600 rows. On the desktop's 1080 the menu would seem
        // to fit below and would hang off the screen.
        QTest::newRow("the shorter monitor's bottom") << two << QPoint(2500, 599) << QPoint(2500, 539);
        QTest::newRow("its bottom-right corner") << two << QPoint(3199, 599) << QPoint(3099, 539);
        QTest::newRow("its left edge stays on it") << two << QPoint(1920, 599) << QPoint(1920, 539);
        // There is a monitor to the right at this height only down to row 600; in any case 1900 +
        // 100 passes the edge of the cursor's own screen, so the menu opens leftwards.
        QTest::newRow("the big one's right edge, beside it") << two << QPoint(1900, 900) << QPoint(1800, 900);
        // Neither below nor above has room: shifted to the top.
        QTest::newRow("a screen lower than the menu") << QStringList{"1920x50+0+0"} << QPoint(10, 20)
                                                      << QPoint(10, 0);
        // Taken on the primary, the cursor is so far right that opening leftwards, from 2400,
        // doesn't fit either. The menu is shifted to the last x that does, 1920 - 100 = 1820, and
        // y stays.
        QTest::newRow("a cursor on no screen: the primary") << two << QPoint(2500, 900) << QPoint(1820, 900);
    }
    void menuPosition()
    {
        QFETCH(QStringList, screens);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, position);
        const QList<Placement::Screen> parsed = parseScreens(screens);
        // The area is looked up from the cursor first and then passed on, the same two steps for
        // each row; a menu of 100 x 60 is small enough for round numbers.
        QCOMPARE(Placement::menuPosition(cursor, QSize(100, 60), Placement::menuArea(parsed, cursor)), position);
    }

    // The change-city dialog (237 x 102 inside its frame) beside a panel of 212 x 52: above
    // it, right edges in line, with room for a 40 px title and 8 px borders; below it where
    // there is no room above; on the screen that holds the panel.
    void dialogPosition_data()
    {
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<QPoint>("panel");
        QTest::addColumn<QPoint>("dialog");

        const QStringList one{"1920x1080+0+0"};
        const QStringList two{"1920x1080+0+0", "1280x600+1920+0"};
        // Right edges in line: 1648 + 212 - 237 = 1623. Upwards: 640 - 102 - 8 for the lower
        // border leaves 530, and the expected 524 shows a further gap of 6.
        QTest::newRow("at the start position") << one << QPoint(1648, 640) << QPoint(1623, 524);
        // 156 - 116 = 40 leaves exactly the title's height above the dialog.
        QTest::newRow("just room above") << one << QPoint(1648, 156) << QPoint(1623, 40);
        // One pixel less and the title would be cut off, so the dialog goes under the panel: 155 +
        // 52 + 6 + 40 = 253, the title now lying between the two.
        QTest::newRow("no room above: below") << one << QPoint(1648, 155) << QPoint(1623, 253);
        QTest::newRow("at the top edge") << one << QPoint(400, 0) << QPoint(375, 98);
        // Lining up the right edges would give -25; x is raised to 8 so that the left border stays
        // visible.
        QTest::newRow("at the left edge") << one << QPoint(0, 500) << QPoint(8, 384);
        // Lining up would give 1775, and 1775 + 237 passes 1920. With the border kept, x is 1920 -
        // 8 - 237 = 1675.
        QTest::newRow("partly past the right edge") << one << QPoint(1800, 500) << QPoint(1675, 384);
        QTest::newRow("above a task bar") << QStringList{"1920x1080+0+0/1920x1040+0+0"} << QPoint(1648, 988)
                                          << QPoint(1623, 872);
        // The limit is the free area's top, not the screen's: above, y would be 34, but 30 + 40 =
        // 70 is the least that shows the title. Below it is 150 + 98 = 248.
        QTest::newRow("under a top bar: below") << QStringList{"1920x1080+0+0/1920x1050+0+30"} << QPoint(600, 150)
                                                << QPoint(575, 248);
        QTest::newRow("on the second monitor") << two << QPoint(2500, 300) << QPoint(2475, 184);
        // Lining up would give 1895, on the first monitor. The dialog is held to the panel's
        // screen instead: 1920 + 8 = 1928.
        QTest::newRow("its left edge") << two << QPoint(1920, 100) << QPoint(1928, 198);
        // Neither above nor below has room: the side with more, as far as the screen goes.
        QTest::newRow("a low screen, the panel high") << QStringList{"1920x250+0+0"} << QPoint(600, 60)
                                                      << QPoint(575, 140);
        // Above the panel are 150 rows, below it 48, so above wins. The wanted y of 34 would cut
        // the title, hence 40. In the row before, 138 rows below beat 60 above, and y is 250 - 8 -
        // 102 = 140.
        QTest::newRow("a low screen, the panel low") << QStringList{"1920x250+0+0"} << QPoint(600, 150)
                                                     << QPoint(575, 40);
    }
    void dialogPosition()
    {
        QFETCH(QStringList, screens);
        QFETCH(QPoint, panel);
        QFETCH(QPoint, dialog);
        const QRect panelRect(panel, shownSize);
        // The centre of the panel stands for the whole of it when its screen is looked up, so a
        // panel partly past an edge still gets the screen holding its middle.
        const QRect area = Placement::menuArea(parseScreens(screens), panelRect.center());
        QCOMPARE(Placement::dialogPosition(panelRect, QSize(237, 102), area), dialog);
    }

    // The real placement uses the form's size, before any layout has grown the window.
    void placedFromTheDesignedSize()
    {
        // Not shown on purpose: showing it would run the layout and could give it another size.
        Widget panel;
        QCOMPARE(panel.pos(), Placement::startRule(QRect(QPoint(), QApplication::desktop()->size()), QSize(72, 46)));
    }

    void form()
    {
        const auto drawnAlone = [](QWidget *widget) { // without the window's background
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds whatever was in memory. Without this fill, two equal pictures
            // could differ where nothing was drawn.
            image.fill(Qt::transparent);
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        Widget panel;
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        // The comparison masks the flags with these, so the window may carry others too, such as
        // the one that refuses focus.
        const Qt::WindowFlags hints = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        QCOMPARE(panel.windowFlags() & hints, hints);
        const QList<QPair<const char *, QString>> arrows{{"label", QStringLiteral(":/icon/上传")},
                                                         {"label_2", QStringLiteral(":/icon/下载")}};
        for (const auto &[name, picture] : arrows) {
            auto *icon = panel.findChild<QLabel *>(QLatin1String(name));
            QVERIFY(icon);
            // The size is checked before the drawings: the reference label is made to match the
            // icon's size, so a wrong size would otherwise go unnoticed.
            QCOMPARE(icon->size(), QSize(23, 23));
            QVERIFY(icon->hasScaledContents());
            QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
            // It looks as the whole picture stretched by the label looks.
            QLabel stretched;
            stretched.setFixedSize(icon->size());
            stretched.setScaledContents(true);
            stretched.setPixmap(PngResource::read(picture));
            // Compares what is drawn, not the pixmaps held, so a label may hold a picture already
            // scaled to fit as long as the result is the same to the pixel.
            QCOMPARE(drawnAlone(icon), drawnAlone(&stretched));
        }
    }

    // The speed column is as wide as the widest text from the start: the window keeps its
    // width whatever the speed, and the weather block beside it stays where it is.
    void steadySpeedColumn()
    {
        Widget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QLabel *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        QLabel *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
        QVERIFY(up && down);
        // Taken once the window is exposed, when the layout has settled; a width read earlier
        // could differ from it for reasons unrelated to the text.
        const int width = panel.width();
        // Direct children only: these are what the panel's layout moves. Widgets further inside
        // have positions relative to their own parents.
        const QList<QWidget *> row = panel.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        auto positions = [&row] {
            QList<QPoint> points;
            for (const QWidget *widget : row)
                points << widget->pos();
            return points;
        };
        const QList<QPoint> before = positions();
        // Long and short texts in turn, so that both growing and shrinking would be noticed.
        for (const char *text : {"999.99 M/s", "1024.00 M/s", "1023.00 K/s", "0.00 K/s"}) {
            up->setText(QLatin1String(text));
            down->setText(QLatin1String(text));
            // A steady width alone could also mean that the text is cut off. The text must fit in
            // the label as well, and the failure message names the one that doesn't.
            QVERIFY2(up->fontMetrics().horizontalAdvance(up->text()) <= up->contentsRect().width(), text);
            // A label's new text only posts a request for layout. Until the events are processed
            // the window keeps its old width, and the next two checks would prove nothing.
            QApplication::processEvents();
            QCOMPARE(panel.width(), width);
            QCOMPARE(positions(), before);
        }
    }

    // Without a compositing manager the panel paints itself in the palette's window colour;
    // with one, its own background stays clear for the desktop to show through.
    void backgroundFollowsTheCompositor()
    {
        Widget panel;
        QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
        // The state is set by hand, so both cases are tested whatever the session running the
        // tests has.
        panel.setCompositing(false);
        QVERIFY(panel.isOpaque());
        QImage picture = panel.grab().toImage();
        // The pixel has to be one the panel paints itself, hence one right by the corner; a child
        // drawn there would hide the background in both halves of the test.
        QCOMPARE(picture.pixelColor(1, 1), panel.palette().window().color());
        panel.setCompositing(true);
        QVERIFY(!panel.isOpaque());
        picture = panel.grab().toImage();
        QCOMPARE(picture.pixelColor(1, 1).alpha(), 0);
    }

    // Each row gives the variables present at start and the ones expected to be added, in that
    // order. A variable that is already present is left out of the result, whatever its value.
    void platformDefaults_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("set");

        const QString noGl = QStringLiteral("QT_XCB_GL_INTEGRATION=none");
        const QString noBearer = QStringLiteral("QT_EXCLUDE_GENERIC_BEARER=1");
        const QString xcb = QStringLiteral("QT_QPA_PLATFORM=xcb");
        const QString noShm = QStringLiteral("QT_XCB_NO_MITSHM=1");
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << QStringList{noGl, noBearer, noShm};
        QTest::newRow("the user's GL integration stands")
            << QStringList{"DISPLAY=:0", "QT_XCB_GL_INTEGRATION=xcb_glx"} << QStringList{noBearer, noShm};
        // Being set is what counts: an empty value is still the user's choice and isn't replaced.
        QTest::newRow("even an empty one") << QStringList{"DISPLAY=:0", "QT_XCB_GL_INTEGRATION="} << QStringList{noBearer, noShm};
        QTest::newRow("the user's bearer choice stands")
            << QStringList{"DISPLAY=:0", "QT_EXCLUDE_GENERIC_BEARER=0"} << QStringList{noGl, noShm};
        // xcb is chosen only where both are there: a Wayland session and an X display to connect
        // to.
        QTest::newRow("Wayland with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
            << QStringList{xcb, noGl, noBearer, noShm};
        // XDG_SESSION_TYPE may be missing; WAYLAND_DISPLAY is enough to tell the session.
        QTest::newRow("Wayland named only by its display")
            << QStringList{"DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0"} << QStringList{xcb, noGl, noBearer, noShm};
        // With no DISPLAY, xcb would have nothing to connect to, so the platform is left for Qt to
        // choose.
        QTest::newRow("Wayland without XWayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << QStringList{noGl, noBearer, noShm};
        QTest::newRow("shared memory turned off by the user already")
            << QStringList{"DISPLAY=:0", "QT_XCB_NO_MITSHM=1"} << QStringList{noGl, noBearer};
        QTest::newRow("the user's platform stands")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"}
            << QStringList{noGl, noBearer, noShm};
        QTest::newRow("even an empty platform")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM="} << QStringList{noGl, noBearer, noShm};
    }
    void platformDefaults()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, set);

        QProcessEnvironment variables;
        // Splits at the first equals sign only, so a value may contain others. "QT_QPA_PLATFORM="
        // gives a name with an empty value, which is present in the environment and not the same
        // as absent.
        for (const QString &variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QStringList chosen;
        // The leading :: is needed: inside the class the plain name means this test slot, not the
        // function under test.
        for (const auto &variable : ::platformDefaults(variables))
            chosen << QString::fromLatin1(variable.first + '=' + variable.second);
        // Compares lists, so the order in which the defaults come out is part of what is checked.
        QCOMPARE(chosen, set);
    }

    // Passed as int because a column's type has to be known to Qt's meta-type system; the test
    // casts it back.
    void dragging_data()
    {
        QTest::addColumn<int>("buttonValue");
        QTest::newRow("left button") << int(Qt::LeftButton);
        QTest::newRow("middle button") << int(Qt::MiddleButton);
        QTest::newRow("right button") << int(Qt::RightButton);
    }
    void dragging()
    {
        QFETCH(int, buttonValue);
        const auto button = Qt::MouseButton(buttonValue);
        TestHome home;
        Widget panel;
        // Moves with no button held reach the panel as they would under a pointer that
        // crosses it, not only those of a drag.
        panel.setMouseTracking(true);
        panel.move(100, 100);

        // The press decides the grip: global (110, 105) on a panel at (100, 100) is 10 to the
        // right and 5 down, and the pointer keeps that spot for the whole drag.
        sendMouse(&panel, QEvent::MouseButtonPress, QPoint(10, 5), QPoint(110, 105), button, button);
        // The panel follows the global point less the grip: 500 - 10 = 490 and 300 - 5 = 295.
        sendMouse(&panel, QEvent::MouseMove, QPoint(400, 200), QPoint(500, 300), Qt::NoButton, button);
        QCOMPARE(panel.pos(), QPoint(490, 295));

        sendMouse(&panel, QEvent::MouseButtonRelease, QPoint(10, 5), QPoint(500, 300), button, Qt::NoButton);
        // Were the drag still on, this would take the panel to (790, 595).
        sendMouse(&panel, QEvent::MouseMove, QPoint(10, 5), QPoint(800, 600), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(490, 295));
    }

    void moveWithoutPressDoesNothing()
    {
        Widget panel;
        // Qt drops a move with no button held when the widget doesn't track the mouse. Without
        // this line the test would pass with the event never reaching the panel.
        panel.setMouseTracking(true);
        panel.move(100, 100);
        sendMouse(&panel, QEvent::MouseMove, QPoint(10, 5), QPoint(700, 700), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(100, 100));
    }

    // Where a drag ends is stored, once, beside the other settings; the next panel starts there.
    void dragEndStoresThePosition()
    {
        TestHome home;
        QDir().mkpath(home.configDir());
        // The file starts with another group, one value escaped and one in quotes, to see that
        // storing the position leaves both readable as they were.
        QVERIFY(replaceFile(home.settingsFile(), "[weather]\nCurrentCity=\\x5317\\x4eac\nQuery=\"appid=1&appsecret=2\"\n"));
        // Read before the panel exists, so the comparison below also covers anything written while
        // the panel is built.
        const QByteArray before = readFile(home.settingsFile());
        // Opens the file anew at each call, to see what it holds at that moment.
        const auto stored = [&home] { return QSettings(home.settingsFile(), QSettings::IniFormat).value("panel/Position"); };
        {
            Widget panel;
            panel.move(100, 100);
            // A click that moves nothing stores nothing.
            sendMouse(&panel, QEvent::MouseButtonPress, QPoint(10, 5), QPoint(110, 105), Qt::LeftButton, Qt::LeftButton);
            sendMouse(&panel, QEvent::MouseMove, QPoint(10, 5), QPoint(110, 105), Qt::NoButton, Qt::LeftButton);
            sendMouse(&panel, QEvent::MouseButtonRelease, QPoint(10, 5), QPoint(110, 105), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(readFile(home.settingsFile()), before);

            // A second press on the same spot: the click before must have left no drag behind and
            // no change in the position.
            sendMouse(&panel, QEvent::MouseButtonPress, QPoint(10, 5), QPoint(110, 105), Qt::LeftButton, Qt::LeftButton);
            for (const QPoint to : {QPoint(150, 140), QPoint(200, 180), QPoint(210, 185)}) {
                // The local point is worked out from where the panel is now, since it moves at
                // each step. To (150, 140) it goes to (140, 135), then to (190, 175) and at last
                // to (200, 180), that is (210, 185) less the grip of (10, 5).
                sendMouse(&panel, QEvent::MouseMove, to - panel.pos(), to, Qt::NoButton, Qt::LeftButton);
                QCOMPARE(readFile(home.settingsFile()), before); // not while it moves
            }
            sendMouse(&panel, QEvent::MouseButtonRelease, QPoint(10, 5), QPoint(210, 185), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(panel.pos(), QPoint(200, 180));
            // What is stored is the panel's corner, not the pointer's (210, 185).
            QCOMPARE(stored(), QVariant(QPoint(200, 180)));
        }
        // Read after the panel has been destroyed, so whatever its destructor does to the file is
        // included.
        const QSettings settings(home.settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value("weather/CurrentCity").toString(), QStringLiteral("北京"));
        QCOMPARE(settings.value("weather/Query").toString(), QStringLiteral("appid=1&appsecret=2"));
        // It holds the service's key, so it stays its owner's alone.
        QVERIFY(ServiceSettings::isPrivate(home.settingsFile()));

        // Built while the same home is in place; (200, 180) also has to fit on the screen for the
        // new panel to take it.
        Widget next;
        QCOMPARE(next.pos(), QPoint(200, 180));
    }

    // Pressed anywhere on the row, through the window as a pointer presses: the panel moves,
    // and where it went is kept once when the button is let go. The ring takes a release for
    // itself; the others pass their buttons up.
    void dragFromEveryPart_data()
    {
        QTest::addColumn<QString>("part"); // the label's object name; "ring", or none for the panel itself
        QTest::addColumn<int>("buttonValue");

        // The object name serves as the row's name as well, so a failure tells which part it was.
        for (const char *part : {"label", "label_2", "label_up", "label_down"})
            QTest::newRow(part) << QString::fromLatin1(part) << int(Qt::LeftButton);
        QTest::newRow("ring") << QStringLiteral("ring") << int(Qt::LeftButton);
        QTest::newRow("weather picture") << QStringLiteral("iconLabel") << int(Qt::LeftButton);
        QTest::newRow("weather line") << QStringLiteral("weatherLabel") << int(Qt::LeftButton);
        QTest::newRow("temperature and city") << QStringLiteral("temCityLabel") << int(Qt::LeftButton);
        QTest::newRow("the panel between them") << QString() << int(Qt::LeftButton);
        QTest::newRow("ring, middle button") << QStringLiteral("ring") << int(Qt::MiddleButton);
    }
    void dragFromEveryPart()
    {
        QFETCH(QString, part);
        QFETCH(int, buttonValue);
        const auto button = Qt::MouseButton(buttonValue);
        TestHome home;
        QDir().mkpath(home.configDir());
        Widget panel;
        panel.move(100, 100);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Stays null for the row with no part, which means the bare panel.
        QWidget *pressed = nullptr;
        if (part == QLatin1String("ring"))
            pressed = panel.findChild<Dtk::Widget::DCircleProgress *>();
        else if (!part.isEmpty())
            pressed = panel.findChild<QLabel *>(part);
        QVERIFY(pressed || part.isEmpty());
        QPoint at;
        if (pressed) {
            // Mouse events sent to a window take points in the window's own coordinates, so the
            // centre is mapped there from the part.
            at = pressed->mapTo(&panel, pressed->rect().center());
            // Makes sure the press will land on the part meant. A child inside it may be on top,
            // as a part can be made of several widgets, but nothing foreign may cover it.
            QWidget *under = panel.childAt(at);
            QVERIFY(under == pressed || pressed->isAncestorOf(under));
        } else {
            // Walks along the middle row to the first column that no child covers. The null point
            // (0, 0) can stand for "not found", since y is half the height and so not 0: a panel
            // 52 high gives y 26.
            for (int x = 0; x < panel.width() && at.isNull(); ++x)
                if (!panel.childAt(x, panel.height() / 2))
                    at = QPoint(x, panel.height() / 2);
            QVERIFY(!at.isNull());
        }

        // Set up after the panel is shown, so that only writes made from here on are counted.
        FileWrites writes(home.settingsFile());
        // A watcher that isn't running would count 0 for ever, and the check for no writes during
        // the drag would mean nothing.
        QVERIFY(writes.isWatching());
        const QPoint start = panel.pos();
        const QPoint moved(40, 30);
        QWindow *window = panel.windowHandle();
        // Sent to the window and not to the widget: Qt then finds the child under the point, and
        // the event goes up through its parents as it would for a real pointer.
        QTest::mousePress(window, button, Qt::NoModifier, at);
        QTest::mouseMove(window, at + moved);
        // Waits, because a move sent through the window need not have taken effect when the call
        // returns.
        QTRY_COMPARE(panel.pos(), start + moved);
        QCOMPARE(writes.count(), 0);
        // The window has moved along with the pointer, so the point inside it is again the one
        // pressed.
        QTest::mouseRelease(window, button, Qt::NoModifier, at);
        // Checked at once, without waiting: the position has to be on disk by the time the release
        // has been handled.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(QSettings(home.settingsFile(), QSettings::IniFormat).value("panel/Position"), QVariant(panel.pos()));

        // The drag is over: a move with no button held, as a pointer crossing the panel, moves nothing.
        panel.setMouseTracking(true);
        sendMouse(&panel, QEvent::MouseMove, at, QPoint(900, 700), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), start + moved);
        QCOMPARE(writes.count(), 1);
    }

    // What the file says at start: a point where the whole panel shows, or else nothing.
    void startsWhereStored_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("used");

        QTest::newRow("a point on the screen") << QByteArray("Position=@Point(10 20)") << true;
        QTest::newRow("written by hand with spaces") << QByteArray("Position = @Point(10 20) ") << true;
        // The first line alone would be refused as off the screen, so reaching (10, 20) shows that
        // the second one was read.
        QTest::newRow("the last of two lines counts") << QByteArray("Position=@Point(5000 3000)\nPosition=@Point(10 20)") << true;
        QTest::newRow("a point off the screen") << QByteArray("Position=@Point(5000 3000)") << false;
        // The corner itself may be on the screen, but the panel's width from there isn't.
        QTest::newRow("the panel past the right edge") << QByteArray("Position=@Point(790 20)") << false;
        QTest::newRow("not a point") << QByteArray("Position=10,20") << false;
        QTest::newRow("no position") << QByteArray("Other=1") << false;
        // Qt reads a number it cannot take as 0, which would put the panel at (0, 0) or (0, 5).
        QTest::newRow("the largest point") << QByteArray("Position=@Point(2147483647 2147483647)") << false;
        QTest::newRow("the smallest point") << QByteArray("Position=@Point(-2147483648 -2147483648)") << false;
        QTest::newRow("not numbers") << QByteArray("Position=@Point(nan nan)") << false;
        // Read as 0 this would be (0, 5), a place that fits on the screen, so checking the fit
        // alone would accept it. The numbers have to be checked too.
        QTest::newRow("past the int range") << QByteArray("Position=@Point(99999999999 5)") << false;
        QTest::newRow("fractions") << QByteArray("Position=@Point(10.5 20)") << false;
        QTest::newRow("three numbers") << QByteArray("Position=@Point(10 20 30)") << false;
        QTest::newRow("one number") << QByteArray("Position=@Point(10)") << false;
    }
    void startsWhereStored()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, used);
        TestHome home;
        QDir().mkpath(home.configDir());
        QVERIFY(replaceFile(home.settingsFile(), "[panel]\n" + line + "\n"));
        Widget panel;
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // A refused line must leave the panel exactly where it would start with no position stored
        // at all.
        QCOMPARE(panel.pos(), used ? QPoint(10, 20) : Placement::startRule(QRect(QPoint(), screen), designedSize));
    }

    // The position at start takes the panel's size as it shows: shown, it is where it was put.
    void storedPositionFitsTheShownPanel()
    {
        TestHome home;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Filled from a panel that is shown and destroyed first, since the size it really takes
        // depends on the fonts and style in use.
        QSize shown;
        {
            Widget panel;
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            shown = panel.size();
        }
        QDir().mkpath(home.configDir());
        // QRect's bottom right is the last pixel inside, hence the - 1. With 1920 x 1080 free and
        // a panel of 212 x 52, that is (1919, 1079) - (211, 51) = (1708, 1028).
        const QPoint corner = screen.bottomRight() - QPoint(shown.width() - 1, shown.height() - 1);
        // The corner just fits; one pixel to the right or one down and the panel no longer does.
        for (const QPoint stored : {corner, corner + QPoint(1, 0), corner + QPoint(0, 1)}) {
            QVERIFY(replaceFile(home.settingsFile(),
                      QStringLiteral("[panel]\nPosition=@Point(%1 %2)\n").arg(stored.x()).arg(stored.y()).toLatin1()));
            Widget panel;
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            QCOMPARE(panel.size(), shown);
            // One line for both cases: the panel stands at the stored point for the corner, and
            // somewhere else for the other two.
            QCOMPARE(panel.pos() == stored, stored == corner);
        }
    }

    void menuIsBuiltOnce()
    {
        Widget panel;
        // Opened again and again without being closed in between; each time the same menu has to
        // come back.
        for (int i = 0; i < 3; ++i)
            openMenu(&panel, QPoint(5, 5));
        // Looks at direct children only, because the weather block inside the panel has a menu of
        // its own that must not be counted.
        const QList<QMenu *> menus = panel.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(actionTexts(menus.first()),
                 QStringList({QStringLiteral("&刷新"), QStringLiteral("登录时启动"), QStringLiteral("&退出")}));
        QVERIFY(menus.first()->isVisible());
        // An open menu is a popup that takes the mouse and keys, so it is closed before the next
        // test.
        menus.first()->hide();
    }

    // Each panel and each weather block has a menu of its own, and each entry does its own
    // thing whatever its text says (as a translation would change it).
    void menusOfTheirOwn()
    {
        Weather first;
        Weather second;
        QMenu *firstMenu = openMenu(&first);
        QVERIFY(firstMenu);
        firstMenu->hide();
        QMenu *secondMenu = openMenu(&second);
        QVERIFY(secondMenu && secondMenu != firstMenu);
        QVERIFY(secondMenu->isVisible());
        secondMenu->hide();
        // The entry is found by its place, second in the block's menu, because its text is about
        // to change.
        QAction *change = secondMenu->actions().value(1);
        change->setText(QStringLiteral("Change city"));
        change->trigger();
        auto *dialog = second.findChild<ChangCity *>();
        QVERIFY(dialog && dialog->isVisible());
        // The dialog belongs to the block whose menu was used; the other block must not have made
        // one.
        QVERIFY(!first.findChild<ChangCity *>());
        dialog->close();

        Widget panel;
        Widget other;
        QMenu *panelMenu = openMenu(&panel);
        QVERIFY(panelMenu);
        panelMenu->hide();
        QMenu *otherMenu = openMenu(&other);
        QVERIFY(otherMenu && otherMenu != panelMenu);
        otherMenu->hide();
    }

    // The panel's blue stays on the panel: its menus, the dialog and the weather's tool tip
    // keep the desktop's colours.
    void blueOnThePanelAlone()
    {
        Widget panel;
        auto *block = panel.findChild<Weather *>();
        QMenu *panelMenu = openMenu(&panel);
        QMenu *blockMenu = openMenu(block);
        QVERIFY(panelMenu && blockMenu);
        QAction *changeCity = action(blockMenu, QStringLiteral("&更改城市"));
        QVERIFY(changeCity);
        // The dialog doesn't exist until this entry is used, so it has to be triggered before its
        // colours can be looked at.
        changeCity->trigger();
        auto *dialog = block->findChild<ChangCity *>();
        QVERIFY(dialog);
        const QColor blue(0, 85, 255);
        for (const char *name : {"label_up", "label_down"})
            QCOMPARE(panel.findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::WindowText), blue);
        for (const QLabel *line : {display(*block).weather, display(*block).temperatureAndCity})
            QCOMPARE(line->palette().color(QPalette::WindowText), blue);
        // A style sheet set on the panel would reach its menus and dialogs too, as Qt passes
        // sheets down to child windows. The blue has to come by palette, which stops at windows.
        QVERIFY(panel.styleSheet().isEmpty());
        // The label inside the dialog is here as well: the text lies on it, and it could be
        // coloured although the dialog isn't.
        const QList<QWidget *> desktops{panelMenu, blockMenu, dialog, dialog->findChild<QLabel *>(QStringLiteral("label"))};
        for (QWidget *window : desktops) {
            // Compared with the application's own palette for that kind of widget rather than with
            // a fixed colour, so the test holds under any desktop theme.
            QCOMPARE(window->palette().color(QPalette::WindowText), QApplication::palette(window).color(QPalette::WindowText));
            QCOMPARE(window->palette().color(QPalette::HighlightedText),
                     QApplication::palette(window).color(QPalette::HighlightedText));
        }
        dialog->close();
        panelMenu->hide();
        blockMenu->hide();
    }

    // What a screen reader finds: the window by the program's name, then the ring, the two
    // speeds and the weather block in the order they show, without the arrows.
    void accessibleTree()
    {
        Widget panel;
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Qt keeps the interface and deletes it along with its widget, so nothing is freed here.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&panel);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("quorvelDesk"));
        QStringList read;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *part = window->child(i);
            // Going down and coming back up must agree: a reader moves through the tree in both
            // directions and would lose its place if they didn't.
            QCOMPARE(window->indexOfChild(part), i);
            QCOMPARE(part->parent()->object(), &panel);
            read << QString::fromLatin1(part->object()->metaObject()->className()) + QLatin1Char(' ')
                    + part->text(QAccessible::Name);
        }
        auto *ring = panel.findChild<Temperature *>();
        // The whole list is compared, so an extra child such as an arrow fails the test just as a
        // missing one or a wrong order does. The block has no name of its own, hence the space at
        // the end of "Weather ".
        QCOMPARE(read, QStringList({QStringLiteral("Temperature ") + ring->accessibleName(),
                                    QStringLiteral("QLabel 上传 0 KB/s"), QStringLiteral("QLabel 下载 0 KB/s"),
                                    QStringLiteral("Weather ")}));
        QVERIFY(ring->accessibleName().startsWith(QStringLiteral("CPU 温度 ")));
        QCOMPARE(window->child(0)->role(), QAccessible::ProgressBar);
        // The ring is read as one thing: whatever widgets it is made of must not show up below it.
        QCOMPARE(window->child(0)->childCount(), 0);
        // The block reads the picture, then the two lines.
        QAccessibleInterface *block = window->child(3);
        // The names checked next are the texts shown before any weather has arrived.
        QCOMPARE(block->childCount(), 3);
        QCOMPARE(block->child(1)->text(QAccessible::Name), QStringLiteral("加载中1"));
        QCOMPARE(block->child(2)->text(QAccessible::Name), QStringLiteral("加载中2"));
    }

    // Both menus open at the cursor and lie on the screen, wherever on it the cursor is.
    void menusOnScreen_data()
    {
        QTest::addColumn<bool>("weatherMenu");
        QTest::addColumn<int>("cornerX"); // 0 left, 1 right
        QTest::addColumn<int>("cornerY"); // 0 top, 1 bottom

        // Two menus at four corners give eight rows, named for instance "weather menu, bottom
        // right".
        for (const bool weatherMenu : {false, true})
            for (const int x : {0, 1})
                for (const int y : {0, 1})
                    QTest::addRow("%s menu, %s %s", weatherMenu ? "weather" : "panel", y ? "bottom" : "top",
                                  x ? "right" : "left")
                        << weatherMenu << x << y;
    }
    void menusOnScreen()
    {
        QFETCH(bool, weatherMenu);
        QFETCH(int, cornerX);
        QFETCH(int, cornerY);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // right() and bottom() are the last pixels inside the area, so the cursor is still on the
        // screen at each corner.
        const QPoint cursor(cornerX ? screen.right() : screen.left(), cornerY ? screen.bottom() : screen.top());
        Widget panel;
        QWidget *owner = weatherMenu ? static_cast<QWidget *>(panel.findChild<Weather *>()) : &panel;
        // Comes before the menu is opened, since the menu goes to where the cursor is at that
        // moment.
        QCursor::setPos(cursor);
        QMenu *menu = openMenu(owner);
        QVERIFY(menu && menu->isVisible());
        // Where it was put, at its size: the offscreen platform draws a frame of its own around
        // the menu, which X11 does not.
        const QMargins frame = menu->windowHandle()->frameMargins();
        // geometry() leaves the frame out, so its margins are taken off to get back to the point
        // the menu was moved to; the size stays the menu's own.
        const QRect shown(menu->geometry().topLeft() - QPoint(frame.left(), frame.top()), menu->size());
        // Hidden before the checks, because a failing check leaves the function at once and would
        // leave the popup open for the tests that follow.
        menu->hide();
        QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                        .arg(shown.width()).arg(shown.height())));
        // A corner of the menu touches the cursor, as when it opens leftwards or upwards.
        QVERIFY(shown.left() == cursor.x() || shown.right() + 1 == cursor.x());
        QVERIFY(shown.top() == cursor.y() || shown.bottom() + 1 == cursor.y());
    }

    // The panel takes no focus, so it is never the active window: its tool tips show anyway.
    void toolTipsWhileInactive()
    {
        Widget panel;
        QVERIFY(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWidget other;
        // Placed 20 pixels under the panel so that it doesn't cover the label the pointer goes to.
        other.move(panel.geometry().bottomLeft() + QPoint(0, 20));
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Checks the starting condition: Qt by default shows tool tips in the active window only,
        // and with the panel active the test would prove nothing.
        QVERIFY(!panel.isActiveWindow());

        QLabel *line = display(*panel.findChild<Weather *>()).weather;
        line->setToolTip(QStringLiteral("晴转多云"));
        QTest::mouseMove(panel.windowHandle(), line->mapTo(&panel, line->rect().center()));
        // A tool tip comes up only after the pointer has rested for a while, so this waits for it.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("晴转多云"));
        // Closed here because a tool tip is shared by the whole application and could still be up
        // in the next test.
        QToolTip::hideText();
    }

    void quitEndsTheEventLoop()
    {
        Widget panel;
        panel.show();
        QMenu *menu = openMenu(&panel, QPoint(5, 5));
        QVERIFY(menu);
        // The third entry of the panel's menu, in the order that menuIsBuiltOnce checks.
        QAction *quit = menu->actions().value(2);
        quit->setText(QStringLiteral("Quit")); // the entry, not its text, decides
        // Queued rather than called: asking to quit before exec() runs has no effect, and the loop
        // would then never end. With a time of 0 it fires as soon as the loop starts.
        QTimer::singleShot(0, quit, &QAction::trigger);
        // Returning at all is the main point; 0 is the code of an ordinary quit.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!panel.isVisible());
    }
};

// Makes the QApplication that widgets need and runs the slots in the order they are declared. As
// the class is declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
