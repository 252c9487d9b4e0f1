#include "widget.h"

#include "fixturefile.h"
#include "netdevfixture.h"
#include "testhome.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestThroughput : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the panel's weather block reads and makes its settings here
    QTemporaryDir dir;
    QString netDev() const { return dir.filePath(QStringLiteral("dev")); }
    void writeNetDev(const QByteArray &lines) { QVERIFY(replaceFile(netDev(), netDevHeader + lines)); }

private slots:
    void formatSpeed_data()
    {
        QTest::addColumn<quint64>("bytesPerSecond");
        QTest::addColumn<QString>("text");

        const quint64 mega = 1024 * 1024;
        QTest::newRow("zero") << quint64(0) << "0.00 K/s";
        QTest::newRow("just below a kilobyte") << quint64(1023) << "0.00 K/s";
        QTest::newRow("one kilobyte") << quint64(1024) << "1.00 K/s";
        QTest::newRow("largest in K") << quint64(1048575) << "1023.00 K/s";
        QTest::newRow("one megabyte") << mega << "1.00 M/s";
        QTest::newRow("one and a half megabytes") << mega * 3 / 2 << "1.50 M/s";
        QTest::newRow("largest in M rounds up") << mega * 1024 - 1 << "1024.00 M/s";
        QTest::newRow("one gigabyte") << mega * 1024 << "1.00 G/s";
        QTest::newRow("five gigabytes") << mega * 1024 * 5 << "5.00 G/s";
    }
    void formatSpeed()
    {
        QFETCH(quint64, bytesPerSecond);
        QFETCH(QString, text);
        QCOMPARE(Widget::getFormatSpeed(bytesPerSecond), text);
    }

    void sample_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("transmitted");

        QTest::newRow("loopback skipped") << interfaceLine("lo", 5000, 6000) + interfaceLine("eth0", 100, 200)
                                          << quint64(100) << quint64(200);
        QTest::newRow("loopback with leading blanks") << interfaceLine("    lo", 5000, 6000)
                                                      << quint64(0) << quint64(0);
        QTest::newRow("other letter case counts") << interfaceLine("Lo", 7, 9) << quint64(7) << quint64(9);
        QTest::newRow("interfaces summed")
            << interfaceLine("eth0", 1000, 10) + interfaceLine("wlan0", 2000, 20) + interfaceLine("br-1", 4000, 40)
            << quint64(7000) << quint64(70);
        QTest::newRow("totals past 32 bits")
            << interfaceLine("eth0", 5000000000ULL, 6000000000ULL) << quint64(5000000000ULL) << quint64(6000000000ULL);
        QTest::newRow("header only") << QByteArray() << quint64(0) << quint64(0);
        QTest::newRow("malformed lines ignored")
            << QByteArray("no colon here 1 2 3\n eth1: 1 2 3\n") + interfaceLine("eth0", 3, 4)
            << quint64(3) << quint64(4);
    }
    void sample()
    {
        QFETCH(QByteArray, lines);
        QFETCH(quint64, received);
        QFETCH(quint64, transmitted);

        writeNetDev(lines);
        unsigned long long receiveBytes = 1;
        unsigned long long transmitBytes = 1;
        Widget::getNetworkBandWidth(receiveBytes, transmitBytes, netDev());
        QCOMPARE(quint64(receiveBytes), received);
        QCOMPARE(quint64(transmitBytes), transmitted);
    }

    void unreadableFileGivesZero()
    {
        unsigned long long receiveBytes = 1;
        unsigned long long transmitBytes = 1;
        Widget::getNetworkBandWidth(receiveBytes, transmitBytes, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(receiveBytes, 0ULL);
        QCOMPARE(transmitBytes, 0ULL);
    }

    void tickRate_data()
    {
        QTest::addColumn<quint64>("previous");
        QTest::addColumn<quint64>("latest");
        QTest::addColumn<quint64>("rate");

        QTest::newRow("3072 bytes in a tick") << quint64(1000) << quint64(4072) << quint64(2048);
        QTest::newRow("nothing") << quint64(500) << quint64(500) << quint64(0);
        QTest::newRow("fraction dropped") << quint64(0) << quint64(2) << quint64(1);
        QTest::newRow("counter reset") << quint64(900000) << quint64(10) << quint64(0);
        QTest::newRow("no overflow near the top")
            << quint64(0) << quint64(18446744073709551614ULL) << quint64(12297829382473034409ULL);
    }
    void tickRate()
    {
        QFETCH(quint64, previous);
        QFETCH(quint64, latest);
        QFETCH(quint64, rate);
        QCOMPARE(quint64(Widget::tickRate(previous, latest)), rate);
    }

    // The panel's tick writes the transmitted rate into the upper label, the received one
    // into the lower, and shows a total that went down as no traffic.
    void panelTick()
    {
        writeNetDev(interfaceLine("eth0", 1000, 1000));
        Widget panel(nullptr, netDev());
        QLabel *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        QLabel *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
        QVERIFY(up && down);
        QCOMPARE(up->text(), QStringLiteral("0 KB/s"));
        QCOMPARE(down->text(), QStringLiteral("0 KB/s"));

        writeNetDev(interfaceLine("eth0", 1000, 1000 + 3072));
        QTRY_COMPARE_WITH_TIMEOUT(up->text(), QStringLiteral("2.00 K/s"), Widget::tickMs * 3);
        QCOMPARE(down->text(), QStringLiteral("0.00 K/s"));

        writeNetDev(interfaceLine("eth0", 10, 10));
        QTRY_COMPARE_WITH_TIMEOUT(up->text(), QStringLiteral("0.00 K/s"), Widget::tickMs * 3);
        QCOMPARE(down->text(), QStringLiteral("0.00 K/s"));
    }
};

QTEST_MAIN(TestThroughput)
#include "tst_throughput.moc"
