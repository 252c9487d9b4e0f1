/*
 * Checks a CPU temperature gauge by building small sysfs trees, constructing the gauge on the
 * tree's root and comparing what its ring shows with what the files hold. Most tests take rows
 * from a matching _data function, and some rows carry functions that build or alter the tree. Time
 * is stepped by calling the gauge's refresh directly, so a wait of a minute passes at once; one
 * test lets the real ticker fire. The sysfs tree and the parent widget are declared before the
 * gauge that uses them, so the gauge is destroyed first.
 */
#include "sensor.h"
#include "temperature.h"
#include "thermal.h"
#include "ticker.h"

#include "sysfsfixture.h"

#include <dcircleprogress.h>

#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using Dtk::Widget::DCircleProgress;

// Builds or changes a sysfs fixture; false when a file could not be written.
using TreeChange = std::function<bool(SysfsFixture &)>;
// QTest keeps data columns by metatype, and this declaration lets a row carry a function. The
// macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(TreeChange)

namespace {
// Thousandths of a degree, as sysfs gives them: 45000 shows as 45℃. Expected texts of "45℃" in the
// tests below depend on it.
const QByteArray warm = "45000\n";

// The package stands first in the list, so its file is input 1 of the hwmon directory; the
// sensorChoice rows count on that order. The core values differ from it, so a wrong pick would
// show a different number.
bool coretemp(SysfsFixture &sysfs, int hwmon = 1)
{
    return sysfs.hwmon(hwmon, "coretemp", {{"Package id 0", "52000\n"}, {"Core 0", "50000\n"}, {"Core 1", "51000\n"}});
}

// Always hwmon2, with Tctl as input 1 and Tdie as input 2. The parameter replaces the Tctl text
// only: passing "busy" makes that input unreadable as a number while Tdie still gives 58℃.
bool k10temp(SysfsFixture &sysfs, const QByteArray &tctl = "60000\n")
{
    return sysfs.hwmon(2, "k10temp", {{"Tctl", tctl}, {"Tdie", "58000\n"}, {"Tccd1", "55000\n"}});
}

// Searches all levels below the gauge and gives null when there is no ring, which is why some
// tests verify the pointer before using it.
DCircleProgress *ringOf(Temperature &gauge)
{
    return gauge.findChild<DCircleProgress *>();
}

// The ticker a gauge of its own refreshes on.
Ticker *tickerOf(Temperature &gauge)
{
    // The empty name matches any Ticker, but only a direct child counts: one owned by another
    // object or nested deeper gives null, and the tests that verify the result then fail.
    return gauge.findChild<Ticker *>(QString(), Qt::FindDirectChildrenOnly);
}

// The refreshes of the next `count` timeouts, at once.
void refresh(Temperature &gauge, int count)
{
    // Calls the slot straight away without running the event loop. The tests on repeated searches
    // need the gauge to measure its waits in refreshes of 2 s and not by a clock: 15 calls here
    // stand for 30 s.
    for (int i = 0; i < count; ++i)
        gauge.reflashTemperature();
}

// A pixel of the ring's text (drawn on its own, in a blue colour) farther than `radius` from
// the ring's centre; a null point when there is none.
QPoint inkOutside(DCircleProgress &ring, qreal radius)
{
    // Blue sets the digits apart from a neutral background, where red and blue are equal. The
    // palette goes on the label only, so the ring's own drawing keeps its colours.
    QPalette blue;
    blue.setColor(QPalette::WindowText, QColor(0, 85, 255));
    ring.topLabel()->setPalette(blue);
    const QImage text = ring.topLabel()->grab().toImage();
    // The ring's centre in the label's own coordinates: half the ring's size less the label's
    // offset within the ring. Pixels of the grabbed image can then be measured against it
    // directly.
    const QPointF centre = QPointF(ring.width(), ring.height()) / 2 - ring.topLabel()->pos();
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            const QColor pixel = text.pixelColor(x, y);
            // On a grey background a pixel covered to a share c by the text has blue above red by
            // 255 × c, so 64 lets through only pixels covered by more than about a quarter.
            // Fainter antialiased edges do not count as ink.
            const bool ink = pixel.alpha() > 0 && pixel.blue() > pixel.red() + 64;
            // The added 0.5 measures from the middle of the pixel rather than its top left corner,
            // so that all sides of the ring are judged alike.
            if (ink && std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > radius)
                return QPoint(x, y);
        }
    return QPoint();
}

// Refreshes until the ring says `text`: how many that took, or -1 when a hundred do not.
int refreshesUntil(Temperature &gauge, const QString &text)
{
    // The text is compared after a refresh, never before, so the smallest answer is 1 even if the
    // ring already said it. The limit of 100 leaves room for the longest wait tested here, 61
    // refreshes.
    for (int refreshes = 1; refreshes <= 100; ++refreshes) {
        refresh(gauge, 1);
        if (ringOf(gauge)->text() == text)
            return refreshes;
    }
    // Callers compare the result with a positive count, so -1 makes their check fail instead of
    // looping for ever.
    return -1;
}
}

// QTest runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, calling it once for each row. A failed QVERIFY or QCOMPARE returns from the slot at once,
// so anything that must be undone after a failure belongs in cleanup().
class TestTemperature : public QObject
{
    Q_OBJECT

private:
    QWidget panel; // the gauge is always a child: a new child widget starts at 100 x 30
    const QFont defaultFont = QApplication::font();

private slots:
    // QTest calls this after each row, failed or not. Two tests change the application's font, and
    // without this the changed size would carry over into the tests that follow.
    void cleanup() { QApplication::setFont(defaultFont); }

    // Rows with reads false expect 0 degrees from the static reader but "--" on the ring; their
    // colour is only a filler. The bounds are in whole degrees after truncation: 74999 gives 74
    // and green, 75000 gives 75 and red.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QColor>("colour");

        // The column holds QColor, and QTest insists that a streamed value has exactly the
        // column's type, so the Qt::GlobalColor values are converted first.
        const QColor green(Qt::green);
        const QColor red(Qt::red);
        QTest::newRow("45 degrees") << QByteArray("45000\n") << true << 45 << green;
        QTest::newRow("just below 75 is not rounded up") << QByteArray("74999\n") << true << 74 << green;
        QTest::newRow("75 is hot") << QByteArray("75000\n") << true << 75 << red;
        QTest::newRow("just below 76") << QByteArray("75999\n") << true << 75 << red;
        QTest::newRow("above 100 passed on") << QByteArray("105000\n") << true << 105 << red;
        QTest::newRow("below zero") << QByteArray("-5000\n") << true << -5 << green;
        // Integer division in C++ drops the fraction towards zero: -999 / 1000 is 0, not -1.
        QTest::newRow("just below zero truncates to 0") << QByteArray("-999\n") << true << 0 << green;
        QTest::newRow("just above zero") << QByteArray("999\n") << true << 0 << green;
        // The explicit length of 8 (five digits, the NUL and two more digits) keeps the bytes
        // after the NUL, which a plain literal would lose. The reading must be 45, with the
        // trailing 99 ignored.
        QTest::newRow("NUL ends the text") << QByteArray("45000\0" "99", 8) << true << 45 << green;
        QTest::newRow("leading spaces") << QByteArray("   80000\n") << true << 80 << red;
        QTest::newRow("a plus sign") << QByteArray("+46000\n") << true << 46 << green;
        QTest::newRow("empty") << QByteArray() << false << 0 << green;
        QTest::newRow("letters") << QByteArray("45a00\n") << false << 0 << green;
        // In whole degrees this is 2147483648, one more than a 32-bit int can hold, so it has to
        // count as no reading rather than wrap to a negative number.
        QTest::newRow("out of 32-bit range") << QByteArray("2147483648000\n") << false << 0 << green;
        // The number starts only after 4097 spaces, beyond the first 4096 bytes, so the file must
        // count as having no reading.
        QTest::newRow("longer than a page") << QByteArray(4097, ' ') + "45000" << false << 0 << green;
    }
    // The text, the file member, and the ring built on a tree whose only sensor is zone 0.
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, reads);
        QFETCH(int, degrees);
        QFETCH(QColor, colour);

        // The parser is checked alone only on text that fits in a page. The longer row goes
        // through the file, as its length is what should make the read fail.
        if (content.size() <= 4096)
            QCOMPARE(parseThermal(content), reads ? std::optional<int>(degrees) : std::nullopt);
        SysfsFixture sysfs;
        QVERIFY(sysfs.write(SysfsFixture::zoneTemp(0), content));
        QCOMPARE(Temperature::getCpuTemperature(sysfs.path(SysfsFixture::zoneTemp(0))), degrees);

        // The ring shows the reading as soon as the gauge exists, not 2 s later; with no
        // reading there is no sensor, and the ring says so instead of showing 0.
        Temperature gauge(&panel, sysfs.root());
        DCircleProgress *ring = ringOf(gauge);
        QVERIFY(ring);
        QCOMPARE(ring->text(), reads ? QString::number(degrees) + QStringLiteral("℃") : QStringLiteral("--"));
        // The value has to follow the reading outside 0 to 100 as well: the rows expect 105 and -5
        // unclamped. Without a reading it is 0 while the text says "--".
        QCOMPARE(ring->value(), degrees);
        if (reads)
            QCOMPARE(ring->chunkColor(), colour);
        // A screen reader hears the ring as one gauge that says its reading.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&gauge);
        // For 45 degrees the name is "CPU 温度 45℃". Without a reading it ends in "--", so the name
        // tells a missing sensor from a real 0 where the numeric value cannot.
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("CPU 温度 ") + ring->text());
        QCOMPARE(node->valueInterface()->currentValue().toInt(), degrees);
    }

    // A missing file and a true 0 look the same to a caller of getCpuTemperature, since both
    // return 0. Only the ring's text keeps them apart.
    void missingFileReadsZero()
    {
        SysfsFixture sysfs;
        QCOMPARE(Temperature::getCpuTemperature(sysfs.path(SysfsFixture::zoneTemp(0))), 0);
        Temperature gauge(&panel, sysfs.root());
        QCOMPARE(ringOf(gauge)->text(), QStringLiteral("--"));
        QCOMPARE(ringOf(gauge)->value(), 0);
    }

    // Which file is read, on the layouts the drivers really make.
    void sensorChoice_data()
    {
        // The lambdas are wrapped in TreeChange because a row's value must have the column's exact
        // type, and each lambda has a type of its own.
        QTest::addColumn<TreeChange>("tree");
        QTest::addColumn<QString>("chosen"); // below the root; empty for no sensor

        const QString zone0 = SysfsFixture::zoneTemp(0);
        QTest::newRow("zone 0") << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", warm); }) << zone0;
        QTest::newRow("zone 0 before coretemp")
            << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", warm) && coretemp(s); }) << zone0;
        // The hwmon device named acpitz has a readable 27.8 degrees and a lower number, yet
        // coretemp is expected: the name decides, not the first readable input.
        QTest::newRow("no zone 0: coretemp's package")
            << TreeChange([](SysfsFixture &s) { return s.hwmon(0, "acpitz", {{"", "27800\n"}}) && coretemp(s); })
            << SysfsFixture::hwmonInput(1, 1);
        QTest::newRow("zone 0 unreadable: coretemp's package")
            << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", "") && coretemp(s); })
            << SysfsFixture::hwmonInput(1, 1);
        // Inputs are numbered from 1 in the order listed, so the package is the third here. Always
        // taking input 1 would read Core 0.
        QTest::newRow("coretemp's package found by its label")
            << TreeChange([](SysfsFixture &s) {
                   return s.hwmon(3, "coretemp", {{"Core 0", "50000\n"}, {"Core 1", "51000\n"}, {"Package id 0", "53000\n"}});
               })
            << SysfsFixture::hwmonInput(3, 3);
        QTest::newRow("k10temp's Tctl") << TreeChange([](SysfsFixture &s) { return k10temp(s); })
                                        << SysfsFixture::hwmonInput(2, 1);
        QTest::newRow("k10temp without a Tctl reading: Tdie")
            << TreeChange([](SysfsFixture &s) { return k10temp(s, "busy"); }) << SysfsFixture::hwmonInput(2, 2);
        QTest::newRow("zenpower's Tdie")
            << TreeChange([](SysfsFixture &s) {
                   return s.hwmon(4, "zenpower", {{"Tdie", "61000\n"}, {"Tctl", "71000\n"}, {"Tccd1", "59000\n"}});
               })
            << SysfsFixture::hwmonInput(4, 1);
        // The directories have to be compared by number: sorted as text, "hwmon10" comes before
        // "hwmon9". Number 10 is also written first, so creation order gives no help.
        QTest::newRow("hwmon10 after hwmon9")
            << TreeChange([](SysfsFixture &s) {
                   return s.hwmon(10, "k10temp", {{"Tctl", "60000\n"}}) && s.hwmon(9, "k10temp", {{"Tctl", "61000\n"}});
               })
            << SysfsFixture::hwmonInput(9, 1);
        QTest::newRow("a board's zone named for the CPU")
            << TreeChange([](SysfsFixture &s) {
                   return s.zone(1, "gpu-thermal", warm) && s.zone(2, "cpu-thermal", warm);
               })
            << SysfsFixture::zoneTemp(2);
        // Both sensors can be read, so this fixes their rank; the next row has no hwmon device and
        // an unreadable zone 0, which leaves the package zone as the choice.
        QTest::newRow("x86_pkg_temp after hwmon")
            << TreeChange([](SysfsFixture &s) { return s.zone(3, "x86_pkg_temp", warm) && k10temp(s); })
            << SysfsFixture::hwmonInput(2, 1);
        QTest::newRow("x86_pkg_temp")
            << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", "x") && s.zone(3, "x86_pkg_temp", warm); })
            << SysfsFixture::zoneTemp(3);
        QTest::newRow("disks, graphics and the board are not the CPU")
            << TreeChange([](SysfsFixture &s) {
                   return s.hwmon(0, "nvme", {{"Composite", "38000\n"}}) && s.hwmon(1, "amdgpu", {{"edge", "45000\n"}})
                       && s.zone(1, "iwlwifi_1", warm);
               })
            << QString();
        QTest::newRow("no sensor at all") << TreeChange([](SysfsFixture &) { return true; }) << QString();
    }
    void sensorChoice()
    {
        QFETCH(TreeChange, tree);
        QFETCH(QString, chosen);

        SysfsFixture sysfs;
        QVERIFY(tree(sysfs));
        // An empty column is compared with an empty QString, not passed through path(), which is
        // meant for a file below the root.
        QCOMPARE(chooseCpuSensor(sysfs.root()), chosen.isEmpty() ? QString() : sysfs.path(chosen));
    }

    // The gauge over two refreshes after a change: chosen once, again only when the chosen
    // sensor stops reading, and a failed read keeps what the ring shows for that refresh.
    void sensorOverTime_data()
    {
        // The expected texts may be plain literals here, because QTest turns a streamed const char
        // * into a QString from UTF-8.
        QTest::addColumn<TreeChange>("start");
        QTest::addColumn<QString>("first");
        QTest::addColumn<TreeChange>("change");
        QTest::addColumn<QString>("afterOne");
        QTest::addColumn<QString>("afterTwo");

        const QString zone0 = SysfsFixture::zoneTemp(0);
        const TreeChange zoneAndK10 = [](SysfsFixture &s) { return s.zone(0, "acpitz", warm) && k10temp(s); };
        // The first refresh fails to read zone 0 and leaves 45℃ standing; the second searches
        // again, passes over the unreadable zone and shows k10temp's 60℃. The next two rows reach
        // the same result by other kinds of failure.
        QTest::newRow("a bad read keeps the last reading")
            << zoneAndK10 << "45℃" << TreeChange([zone0](SysfsFixture &s) { return s.write(zone0, "garbage"); })
            << "45℃" << "60℃";
        QTest::newRow("an unreadable read keeps the last reading")
            << zoneAndK10 << "45℃" << TreeChange([zone0](SysfsFixture &s) { return s.write(zone0, ""); })
            << "45℃" << "60℃";
        QTest::newRow("zone 0 vanishes, k10temp takes over")
            << zoneAndK10 << "45℃" << TreeChange([zone0](SysfsFixture &s) { return s.remove(zone0); }) << "45℃"
            << "60℃";
        QTest::newRow("the only sensor vanishes")
            << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", warm); }) << "45℃"
            << TreeChange([zone0](SysfsFixture &s) { return s.remove(zone0); }) << "45℃" << "--";
        // The gauge starts without a sensor and the first wait is one refresh long, so the driver
        // shows at once and not one refresh late, unlike a sensor that fails after working.
        QTest::newRow("a driver loaded later")
            << TreeChange([](SysfsFixture &) { return true; }) << "--"
            << TreeChange([](SysfsFixture &s) { return k10temp(s); }) << "60℃" << "60℃";
        QTest::newRow("chosen once: zone 0 appearing later is not taken")
            << TreeChange([](SysfsFixture &s) { return k10temp(s); }) << "60℃"
            << TreeChange([](SysfsFixture &s) { return s.zone(0, "acpitz", warm); }) << "60℃" << "60℃";
        QTest::newRow("the chosen one changes")
            << TreeChange([](SysfsFixture &s) { return k10temp(s); }) << "60℃"
            << TreeChange([](SysfsFixture &s) { return s.write(SysfsFixture::hwmonInput(2, 1), "76000\n"); }) << "76℃"
            << "76℃";
        QTest::newRow("the chosen one written over in place, as the kernel does")
            << TreeChange([](SysfsFixture &s) { return k10temp(s); }) << "60℃"
            << TreeChange([](SysfsFixture &s) { return rewriteFile(s.path(SysfsFixture::hwmonInput(2, 1)), "77000\n"); })
            << "77℃" << "77℃";
    }
    void sensorOverTime()
    {
        QFETCH(TreeChange, start);
        QFETCH(QString, first);
        QFETCH(TreeChange, change);
        QFETCH(QString, afterOne);
        QFETCH(QString, afterTwo);

        SysfsFixture sysfs;
        QVERIFY(start(sysfs));
        Temperature gauge(&panel, sysfs.root());
        DCircleProgress *ring = ringOf(gauge);
        QVERIFY(ring && tickerOf(gauge));
        QCOMPARE(ring->text(), first);
        QVERIFY(change(sysfs));
        gauge.reflashTemperature();
        QCOMPARE(ring->text(), afterOne);
        gauge.reflashTemperature();
        QCOMPARE(ring->text(), afterTwo);
        // The degree sign ℃ is a single QChar, so chopping one character turns "60℃" into 60.
        QCOMPARE(ring->value(), afterTwo == QLatin1String("--") ? 0 : afterTwo.chopped(1).toInt());
    }

    // The next wait is twice the current one, at least 2 s and at most 60 s: 32000 would double to
    // 64000 and is held at 60000. The last row has the largest int, whose doubling would overflow
    // if done before the limit is applied.
    void searchDelay_data()
    {
        QTest::addColumn<int>("currentMs");
        QTest::addColumn<int>("nextMs");
        QTest::newRow("after the first search") << 0 << 2000;
        QTest::newRow("doubled") << 2000 << 4000;
        QTest::newRow("doubled again") << 16000 << 32000;
        QTest::newRow("held at a minute") << 32000 << 60000;
        QTest::newRow("a minute stays") << 60000 << 60000;
        QTest::newRow("no overflow far past it") << std::numeric_limits<int>::max() << 60000;
    }
    void searchDelay()
    {
        QFETCH(int, currentMs);
        QFETCH(int, nextMs);
        QCOMPARE(Temperature::nextSearchDelay(currentMs), nextMs);
    }

    // With no sensor the search, a walk of both classes, is not repeated at every refresh:
    // after the one at start it runs 2 s later, then after twice the wait each time, at most
    // once a minute. A driver loaded after refresh `loadedAfter` shows from the first search
    // after it, at refresh `shownAt`.
    void noSensorSearchedLessOften_data()
    {
        // With refreshes 2 s apart, waits of 2, 4, 8, 16, 32, 60 and 60 s put the searches at
        // refreshes 1, 3, 7, 15, 31, 61 and 91. A driver loaded after refresh 4 is therefore first
        // seen at 7.
        QTest::addColumn<int>("loadedAfter");
        QTest::addColumn<int>("shownAt");
        QTest::newRow("at start: the next refresh") << 0 << 1;
        QTest::newRow("after the 2 s search: 4 s on") << 1 << 3;
        QTest::newRow("between searches") << 4 << 7;
        QTest::newRow("after the 16 s search: 32 s on") << 15 << 31;
        QTest::newRow("after the 32 s search: a minute on") << 31 << 61;
        QTest::newRow("a minute on from then") << 61 << 91;
    }
    void noSensorSearchedLessOften()
    {
        QFETCH(int, loadedAfter);
        QFETCH(int, shownAt);

        SysfsFixture sysfs;
        Temperature gauge(&panel, sysfs.root());
        refresh(gauge, loadedAfter);
        // Checked before the driver is added, so that a text left from elsewhere cannot pass for
        // its reading.
        QCOMPARE(ringOf(gauge)->text(), QStringLiteral("--"));
        QVERIFY(k10temp(sysfs));
        QCOMPARE(loadedAfter + refreshesUntil(gauge, QStringLiteral("60℃")), shownAt);
    }

    // A sensor lost after working keeps its reading for one refresh and is looked for at the
    // next; from there the waits start again at 2 s, not at what they had grown to.
    void lostSensorSearchedAgainSoon()
    {
        SysfsFixture sysfs;
        Temperature gauge(&panel, sysfs.root());
        // Twenty refreshes pass the searches at 1, 3, 7 and 15. The next is due at 31, which is
        // the 11 expected below.
        refresh(gauge, 20);
        QVERIFY(sysfs.zone(0, "acpitz", warm));
        QCOMPARE(refreshesUntil(gauge, QStringLiteral("45℃")), 11); // the 32 s wait

        const QString zone0 = SysfsFixture::zoneTemp(0);
        QVERIFY(sysfs.remove(zone0));
        QCOMPARE(refreshesUntil(gauge, QStringLiteral("--")), 2);
        QVERIFY(sysfs.write(zone0, warm));
        // One refresh is enough because the wait began anew at 2 s when the loss was noticed. Had
        // it gone on from 32 s, this would take 30 refreshes.
        QCOMPARE(refreshesUntil(gauge, QStringLiteral("45℃")), 1);

        QVERIFY(sysfs.remove(zone0));
        QCOMPARE(refreshesUntil(gauge, QStringLiteral("--")), 2);
        refresh(gauge, 1); // the 2 s search finds nothing
        QVERIFY(sysfs.write(zone0, warm));
        QCOMPARE(refreshesUntil(gauge, QStringLiteral("45℃")), 2); // the 4 s one
    }

    void ringKeepsItsSize()
    {
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9)); // the desktop's default
        SysfsFixture sysfs;
        QVERIFY(sysfs.zone(0, "acpitz", warm));
        Temperature gauge(&panel, sysfs.root());
        DCircleProgress *ring = ringOf(gauge);
        QCOMPARE(ring->size(), QSize(30, 30));
        gauge.resize(300, 200);
        panel.show();
        // Layouts take effect when the window is shown, so the size is checked again only after
        // that; before it, a ring stretched to the larger gauge could go unnoticed.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(ring->size(), QSize(30, 30));
        QCOMPARE(ring->backgroundColor(), QColor(248, 248, 248));
        // The panel is shared by all the tests, so it is hidden again before the next one puts its
        // gauge in it.
        panel.hide();
    }

    // Every reading from -40℃ to 105℃ stands inside the ring's line at any desktop font, and
    // the text and the ring grow with the font; the ring stays 30 px up to the default 9 pt.
    void ringTextFits_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("7 pt") << 7.0;
        QTest::newRow("9 pt, the default") << 9.0;
        QTest::newRow("13.5 pt") << 13.5;
        QTest::newRow("18 pt") << 18.0;
    }
    void ringTextFits()
    {
        QFETCH(qreal, pointSize);
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
        QSize atDefault;
        {
            // The size is copied out and this gauge is gone before the font changes, so it stays a
            // measure of the 9 pt ring for comparison with the one built afterwards.
            Temperature gauge(&panel, QString());
            atDefault = ringOf(gauge)->size();
        }
        QFont font = QApplication::font();
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
        SysfsFixture sysfs;
        QVERIFY(sysfs.zone(0, "acpitz", warm));
        QWidget row;
        Temperature gauge(&row, sysfs.root());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        DCircleProgress *ring = ringOf(gauge);
        const QSize side = ring->size();

        QCOMPARE(atDefault, QSize(30, 30));
        // Up to 9 pt the ring must stay as it is; above that it has to gain more than 2 px a
        // point. At 13.5 pt that means wider than 39 px, at 18 pt wider than 48 px.
        if (pointSize <= 9)
            QCOMPARE(side, atDefault);
        else
            QVERIFY2(side.width() > atDefault.width() + 2 * (pointSize - 9),
                     qPrintable(QStringLiteral("%1 px at %2 pt").arg(side.width()).arg(pointSize)));
        // The radius inside the ring's line, which is the room the text has. Ink beyond it would
        // touch or cross the line.
        const qreal hole = side.width() / 2.0 - ring->lineWidth();
        // These take in both ends of the range and a short negative number. All can be read, so a
        // single refresh is enough to put each on the ring.
        for (const QByteArray &reading : {QByteArray("-40000"), QByteArray("-8000"), QByteArray("100000"),
                                          QByteArray("105000")}) {
            QVERIFY(sysfs.write(SysfsFixture::zoneTemp(0), reading + '\n'));
            refresh(gauge, 1);
            const QPoint outside = inkOutside(*ring, hole);
            QVERIFY2(outside.isNull(),
                     qPrintable(QStringLiteral("%1 at %2 pt: ink at (%3, %4) of the text, outside the hole of a %5 px ring")
                                    .arg(ring->text()).arg(pointSize).arg(outside.x()).arg(outside.y())
                                    .arg(side.width())));
        }
    }

    void refreshesOnItsTimer()
    {
        SysfsFixture sysfs;
        QVERIFY(sysfs.zone(0, "acpitz", warm));
        Temperature gauge(&panel, sysfs.root());
        DCircleProgress *ring = ringOf(gauge);
        Ticker *ticker = tickerOf(gauge);
        QVERIFY(ticker);
        // The interval belongs to the gauge passed as the argument, and the same key is needed
        // below to shorten it.
        QCOMPARE(ticker->interval(&gauge), 2000);
        QVERIFY(ticker->isActive());
        QVERIFY(sysfs.write(SysfsFixture::zoneTemp(0), "80000\n"));
        // Its next refreshes, now rather than in 2 s.
        ticker->setInterval(&gauge, 1);
        // QTRY_COMPARE runs the event loop while it waits, which lets the ticker fire. Nothing
        // here calls the refresh directly, so the new text proves that the ticker is connected to
        // it.
        QTRY_COMPARE(ring->text(), QStringLiteral("80℃"));
        QCOMPARE(ring->chunkColor(), QColor(Qt::red));
        QCOMPARE(ring->value(), 80);
    }
};

// Creates the QApplication before the test object, whose panel and default font need one. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestTemperature)
#include "tst_temperature.moc"
