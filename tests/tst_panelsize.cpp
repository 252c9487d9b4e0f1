// The panel's size over a run of answers: as high with an answer as without one, the
// picture at the size the first answer gave it, everyday texts whole, and the width back to
// what the texts need after a long one. Checked at the default font and at one and a half
// times it.

#include "placement.h"
#include "weather.h"
#include "widget.h"

#include "testhome.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QTextDocument>
#include <QtTest>

namespace {
// The texts go into the JSON as they are, so a quote or a backslash in one would break the body.
// The four-argument arg() fills the places in one pass, so a "%2" inside a text is not replaced in
// turn. The picture's name is the same in each answer, which leaves the texts as the one thing
// that can change the panel's size.
QByteArray answer(const QString &wea, const QString &air, const QString &tem, const QString &city)
{
    return QStringLiteral(R"({"wea":"%1","air_level":"%2","tem":"%3","city":"%4","wea_img":"yun"})")
        .arg(wea, air, tem, city)
        .toUtf8();
}

// keepsItsSize() compares a step's body with this one to tell whether the first ordinary width
// must come back.
const QByteArray ordinary = answer(QStringLiteral("晴"), QStringLiteral("良"), QStringLiteral("5"), QStringLiteral("遵义"));
}

// The tests that show a block share one server: each sets the answer first, then has the block
// ask, waits in handled() for the running count of answers, and reads sizes after settle().
// shiftedOntoScreen() needs neither server nor window and checks the arithmetic alone.
class TestPanelSize : public QObject
{
    Q_OBJECT

private:
    // Declared before service, so it is constructed before it and destroyed after it.
    TestHome home;
    WeatherService service;
    QFont defaultFont;

private slots:
    // A QSignalSpy keeps signal arguments as QVariants, hence the registered type. If the server
    // is not ready, the failure here keeps Qt Test from running the tests at all. The font is
    // saved before a row can change it.
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply *>();
        QVERIFY(service.isReady());
        defaultFont = QApplication::font();
    }
    // Without this, the city that the last step of keepsItsSize() sets could reach the next row
    // through the settings file.
    void init() { QFile::remove(home.settingsFile()); }
    // Done here rather than at the end of the test, because a failed QVERIFY returns from the test
    // at once and would leave the larger font to the rows that follow.
    void cleanup() { QApplication::setFont(defaultFont); }

    void keepsItsSize_data()
    {
        QTest::addColumn<qreal>("fontScale");

        QTest::newRow("the default font") << 1.0;
        QTest::newRow("one and a half times the default font") << 1.5;
    }
    void keepsItsSize()
    {
        QFETCH(qreal, fontScale);
        // Scaled from the saved font, so rows do not multiply each other's scale, and set before
        // the panel is built, so that its layout starts out with it.
        QFont font = defaultFont;
        font.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(font);

        service.server().setAnswer({200, ordinary, 0, false, {}});
        Widget panel;
        Weather *block = &service.serve(panel);
        QSignalSpy finished(asking(*block), &WeatherClient::finished);
        // Where the screen's edge leaves room for the longest line.
        panel.move(10, 10);
        panel.show();
        settle(panel);
        // Taken before the loop waits for an answer. Just the height is held to it later; the
        // width may follow the texts.
        const QSize unanswered = panel.size();
        const QPoint corner = panel.pos();
        const Display labels = display(*block);

        const QString longText = QString(5000, QLatin1Char('w'));
        struct Step {
            const char *name;
            QByteArray body;
            bool elided;
            bool cityChange;
        };
        // The order matters. An ordinary answer comes first because it fixes the picture's size
        // and the width to return to, and another follows the 5000 characters to show that the
        // width shrinks again.
        const Step steps[] = {
            {"ordinary", ordinary, false, false},
            {"thunder with hail, the worst air",
             answer(QStringLiteral("雷阵雨伴有冰雹"), QStringLiteral("严重污染"), QStringLiteral("25"),
                    QStringLiteral("乌鲁木齐")),
             false, false},
            {"the longest rain, the worst air",
             answer(QStringLiteral("大暴雨到特大暴雨"), QStringLiteral("严重污染"), QStringLiteral("-25"),
                    QStringLiteral("克孜勒苏")),
             false, false},
            {"5000 characters", answer(longText, longText, QStringLiteral("1"), longText), true, false},
            {"ordinary again", ordinary, false, false},
            {"a city change", ordinary, false, true},
        };
        // A default QSize is -1 by -1 and so counts as empty until the first step fills it in;
        // ordinaryWidth uses 0 in the same way.
        QSize firstPicture;
        int ordinaryWidth = 0;
        int answers = 0;
        for (const Step &step : steps) {
            // Set before the block asks. The first step asks nothing itself and waits for the
            // request the block has already made; later steps ask through a refresh or a city
            // change.
            service.server().setAnswer({200, step.body, 0, false, {}});
            if (step.cityChange)
                block->setCurrentCity(QStringLiteral("北京"));
            else if (answers > 0)
                block->reflashWeather();
            QVERIFY2(handled(*block, finished, ++answers), step.name);
            settle(panel);

            QVERIFY2(panel.height() == unanswered.height(),
                     qPrintable(QStringLiteral("%1: %2 px high, %3 before the first answer")
                                    .arg(QLatin1String(step.name)).arg(panel.height()).arg(unanswered.height())));
            if (firstPicture.isEmpty())
                firstPicture = labels.icon->size();
            QVERIFY2(labels.icon->size() == firstPicture, step.name);
            // Half the block's height where the font leaves room for it beside the first line.
            QCOMPARE(labels.icon->height(), labels.icon->width());
            QVERIFY(labels.icon->height() <= block->height() / 2);
            // The slack is 3 px in both rows: in a block 52 px high the picture may measure 23 to
            // 26 px.
            QVERIFY(labels.icon->height() >= block->height() / 2 - 3 * int(fontScale));
            for (QLabel *line : {labels.weather, labels.temperatureAndCity}) {
                // Checked in both directions: a long line must end in "…" and have a tool tip, and
                // a line shown whole must have neither.
                QVERIFY2(line->text().endsWith(QStringLiteral("…")) == step.elided, qPrintable(line->text()));
                QVERIFY2(line->toolTip().isEmpty() == !step.elided, step.name);
            }
            QVERIFY2(panel.pos() == corner, step.name);
            if (ordinaryWidth == 0)
                ordinaryWidth = panel.width();
            // This covers the first, the fifth and the last step, as the city change brings the
            // same body.
            if (step.body == ordinary)
                QVERIFY2(panel.width() == ordinaryWidth,
                         qPrintable(QStringLiteral("%1: %2 px wide, %3 after the first ordinary answer")
                                        .arg(QLatin1String(step.name)).arg(panel.width()).arg(ordinaryWidth)));
        }
        // Whole texts still leave the window well inside a small screen.
        QVERIFY(panel.width() < 640);
    }

    // A line cut short is whole in its tool tip up to 512 characters, and cut there with "…"
    // beyond.
    void toolTipOfALineCutShort_data()
    {
        QTest::addColumn<int>("length"); // of the first line: so many w, then " | B"
        QTest::addColumn<QString>("toolTip");

        const QString w = QStringLiteral("w");
        // 508 w and the four characters of " | B" make exactly 512. With one w more, the B is the
        // 513th character and gives way to "…".
        QTest::newRow("512 characters: whole") << 512 << w.repeated(508) + QStringLiteral(" | B");
        QTest::newRow("513 characters: cut") << 513 << w.repeated(509) + QStringLiteral(" | …");
        QTest::newRow("5000 characters: cut") << 5000 << w.repeated(512) + QStringLiteral("…");
    }
    void toolTipOfALineCutShort()
    {
        QFETCH(int, length);
        QFETCH(QString, toolTip);
        // The four characters taken off are " | B", which the block adds from the air level, so
        // length may not be below 4.
        const QString weather(length - 4, QLatin1Char('w'));
        service.server().setAnswer({200, answer(weather, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("C")), 0,
                                    false, {}});
        Weather block;
        service.serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        // A line that fitted would have no tool tip to check, so this makes sure first that the
        // text was cut.
        QVERIFY(display(block).weather->text().endsWith(QStringLiteral("…")));
        QCOMPARE(display(block).weather->toolTip(), Qt::convertFromPlainText(toolTip, Qt::WhiteSpaceNormal));
    }

    void shiftedOntoScreen_data()
    {
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("shown");

        const QSize panel(300, 52);
        // The x of a shown corner is at most 1920 - 300 = 1620 here, so 1648 moves back by 28. A
        // panel wider than the screen stops at the left edge, at 0 and not at -80, and one already
        // put left of that edge stays at -50.
        QTest::newRow("room to the right") << QPoint(1000, 640) << panel << QPoint(1000, 640);
        QTest::newRow("touching the right edge") << QPoint(1620, 640) << panel << QPoint(1620, 640);
        QTest::newRow("past the right edge") << QPoint(1648, 640) << panel << QPoint(1620, 640);
        QTest::newRow("wider than the screen") << QPoint(100, 5) << QSize(2000, 52) << QPoint(0, 5);
        QTest::newRow("put partly off the left edge") << QPoint(-50, 5) << QSize(2000, 52) << QPoint(-50, 5);
        QTest::newRow("on the second screen") << QPoint(3700, 0) << panel << QPoint(3540, 0);
    }
    void shiftedOntoScreen()
    {
        QFETCH(QPoint, corner);
        QFETCH(QSize, panel);
        QFETCH(QPoint, shown);
        // The second screen covers x from 1920 to 3839, so a panel 300 wide at 3700 goes back to
        // 3840 - 300 = 3540.
        const QRect area = corner.x() >= 1920 ? QRect(1920, 0, 1920, 1080) : QRect(0, 0, 1920, 1080);
        QCOMPARE(Placement::shiftedOntoScreen(corner, panel, area), shown);
    }

    // Where it starts, near the right edge, a long text moves the panel left rather than
    // past the edge, and the next ordinary answer puts it back where it was.
    void longTextNearTheEdge()
    {
        service.server().setAnswer({200, ordinary, 0, false, {}});
        Widget panel;
        Weather *block = &service.serve(panel);
        QSignalSpy finished(asking(*block), &WeatherClient::finished);
        panel.show();
        QVERIFY(handled(*block, finished, 1));
        settle(panel);
        // Read after the first ordinary answer, at the width that the third answer is to restore;
        // otherwise the two corners could not be compared.
        const QPoint start = panel.pos();
        const QRect screen = panel.screen()->availableGeometry();
        QVERIFY(panel.geometry().right() <= screen.right());

        const QString longText = QString(5000, QLatin1Char('w'));
        service.server().setAnswer({200, answer(longText, longText, QStringLiteral("1"), longText), 0, false, {}});
        block->reflashWeather();
        QVERIFY(handled(*block, finished, 2));
        settle(panel);
        // QRect::right() is the last pixel inside, so right() + 1 is the first one outside. The
        // check makes sure that the long text would have crossed the edge from the starting
        // corner.
        QVERIFY2(start.x() + panel.width() > screen.right() + 1, "the long text leaves room: the test shows nothing");
        QCOMPARE(panel.geometry().right(), screen.right());
        QCOMPARE(panel.y(), start.y());

        service.server().setAnswer({200, ordinary, 0, false, {}});
        block->reflashWeather();
        QVERIFY(handled(*block, finished, 3));
        settle(panel);
        QCOMPARE(panel.pos(), start);
    }
};

// Creates the QApplication that widgets need before the test object exists. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPanelSize)
#include "tst_panelsize.moc"
