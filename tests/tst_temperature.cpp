#include "temperature.h"

#include "fixturefile.h"

#include <dcircleprogress.h>

#include <QTemporaryDir>
#include <QtTest>

using Dtk::Widget::DCircleProgress;

class TestTemperature : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QWidget panel; // the gauge is always a child: a new child widget starts at 100 x 30
    QString sensor() const { return dir.filePath(QStringLiteral("temp")); }
    void writeSensor(const QByteArray &content) { QVERIFY(replaceFile(sensor(), content)); }

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QColor>("colour");

        const QColor green(Qt::green);
        const QColor red(Qt::red);
        QTest::newRow("45 degrees") << QByteArray("45000\n") << 45 << green;
        QTest::newRow("just below 75 is not rounded up") << QByteArray("74999\n") << 74 << green;
        QTest::newRow("75 is hot") << QByteArray("75000\n") << 75 << red;
        QTest::newRow("just below 76") << QByteArray("75999\n") << 75 << red;
        QTest::newRow("above 100 passed on") << QByteArray("105000\n") << 105 << red;
        QTest::newRow("below zero") << QByteArray("-5000\n") << -5 << green;
        QTest::newRow("just below zero truncates to 0") << QByteArray("-999\n") << 0 << green;
        QTest::newRow("just above zero") << QByteArray("999\n") << 0 << green;
        QTest::newRow("empty") << QByteArray() << 0 << green;
        QTest::newRow("letters") << QByteArray("45a00\n") << 0 << green;
        QTest::newRow("out of 32-bit range") << QByteArray("2147483648000\n") << 0 << green;
        QTest::newRow("NUL ends the text") << QByteArray("45000\0" "99", 8) << 45 << green;
        QTest::newRow("leading spaces") << QByteArray("   80000\n") << 80 << red;
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, degrees);
        QFETCH(QColor, colour);

        writeSensor(content);
        QCOMPARE(Temperature::getCpuTemperature(sensor()), degrees);

        // The ring shows the reading as soon as the gauge exists, not 2 s later.
        Temperature gauge(&panel, sensor());
        auto *ring = gauge.findChild<DCircleProgress *>();
        QVERIFY(ring);
        QCOMPARE(ring->text(), QString::number(degrees) + QStringLiteral("℃"));
        QCOMPARE(ring->chunkColor(), colour);
    }

    void missingFileReadsZero()
    {
        const QString missing = dir.filePath(QStringLiteral("none"));
        QCOMPARE(Temperature::getCpuTemperature(missing), 0);
        Temperature gauge(&panel, missing);
        auto *ring = gauge.findChild<DCircleProgress *>();
        QCOMPARE(ring->text(), QStringLiteral("0℃"));
        QCOMPARE(ring->chunkColor(), QColor(Qt::green));
    }

    void ringKeepsItsSize()
    {
        writeSensor("45000\n");
        Temperature gauge(&panel, sensor());
        auto *ring = gauge.findChild<DCircleProgress *>();
        QCOMPARE(ring->size(), QSize(30, 30));
        gauge.resize(300, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(ring->size(), QSize(30, 30));
        QCOMPARE(ring->backgroundColor(), QColor(248, 248, 248));
    }

    void refreshesOnItsTimer()
    {
        writeSensor("45000\n");
        Temperature gauge(&panel, sensor());
        auto *ring = gauge.findChild<DCircleProgress *>();
        writeSensor("80000\n");
        QTRY_COMPARE_WITH_TIMEOUT(ring->text(), QStringLiteral("80℃"), Temperature::refreshMs * 3);
        QCOMPARE(ring->chunkColor(), QColor(Qt::red));
    }
};

QTEST_MAIN(TestTemperature)
#include "tst_temperature.moc"
