/*
 * Tests the path from the kernel's network counters to the speeds the panel shows. Counter text is
 * parsed into a table of interfaces, two tables are compared for growth, the growth is divided by
 * the tick's interval, and the rate is turned into text. Each stage is tested alone with rows of
 * data, and panelTick() then drives the whole path through a real Widget. The tests that need a
 * counter file share one path in a temporary directory, so each of them writes the file before it
 * reads it.
 */
#include "kernelfile.h"
#include "ticker.h"
#include "widget.h"

#include "fixturefile.h"
#include "netdevfixture.h"
#include "testhome.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs all the slots on one object, so the members below live from the first test to the
// last, and a file left by one test is still there for the next.
class TestThroughput : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the panel's weather block reads and makes its settings here
    QTemporaryDir dir;
    QString netDev() const { return dir.filePath(QStringLiteral("dev")); }
    // Puts the header in front, so callers pass interface lines only. QVERIFY returns from this
    // helper alone: a failed write marks the running test as failed, but its caller goes on.
    void writeNetDev(const QByteArray &lines) { QVERIFY(replaceFile(netDev(), netDevHeader + lines)); }

private slots:
    void formatSpeed_data()
    {
        QTest::addColumn<quint64>("bytesPerSecond");
        QTest::addColumn<QString>("text");

        // Being 64 bits wide, it keeps the products below from wrapping: five gigabytes are
        // 5368709120, past the 4294967295 that 32 bits hold.
        const quint64 mega = 1024 * 1024;
        QTest::newRow("zero") << quint64(0) << "0.00 K/s";
        // In K the fraction is cut, not rounded: 1023 / 1024 would round to 1.00 but has to read
        // 0.00.
        QTest::newRow("just below a kilobyte") << quint64(1023) << "0.00 K/s";
        QTest::newRow("one kilobyte") << quint64(1024) << "1.00 K/s";
        QTest::newRow("largest in K") << quint64(1048575) << "1023.00 K/s";
        QTest::newRow("one megabyte") << mega << "1.00 M/s";
        QTest::newRow("one and a half megabytes") << mega * 3 / 2 << "1.50 M/s";
        // The unit is chosen from the bytes before the text is rounded. One byte short of a
        // gigabyte stays in M, where 1023.999999 rounds to 1024.00; unlike K, M keeps its
        // fraction.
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

    // The counter text as it is parsed on every tick, straight from bytes.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("transmitted");

        QTest::newRow("loopback skipped") << interfaceLine("lo", 5000, 6000) + interfaceLine("eth0", 100, 200)
                                          << QByteArrayList{"eth0"} << quint64(100) << quint64(200);
        // The blanks before a name are not part of it, so this is still the loopback, and the
        // table stays empty.
        QTest::newRow("loopback with leading blanks") << interfaceLine("    lo", 5000, 6000)
                                                      << QByteArrayList() << quint64(0) << quint64(0);
        QTest::newRow("other letter case counts") << interfaceLine("Lo", 7, 9) << QByteArrayList{"Lo"}
                                                  << quint64(7) << quint64(9);
        QTest::newRow("interfaces summed")
            << interfaceLine("eth0", 1000, 10) + interfaceLine("wlan0", 2000, 20) + interfaceLine("br-1", 4000, 40)
            << QByteArrayList{"eth0", "wlan0", "br-1"} << quint64(7000) << quint64(70);
        // Both counters are above 4294967295, so a 32-bit step anywhere in the parsing or the sum
        // would change them.
        QTest::newRow("totals past 32 bits")
            << interfaceLine("eth0", 5000000000ULL, 6000000000ULL) << QByteArrayList{"eth0"}
            << quint64(5000000000ULL) << quint64(6000000000ULL);
        QTest::newRow("header only") << QByteArray() << QByteArrayList() << quint64(0) << quint64(0);
        // One line has no colon, the other has three numbers where the transmitted bytes are the
        // ninth. Neither gets an entry, and neither stops the parser from reaching eth0 after
        // them.
        QTest::newRow("malformed lines ignored")
            << QByteArray("no colon here 1 2 3\n eth1: 1 2 3\n") + interfaceLine("eth0", 3, 4)
            << QByteArrayList{"eth0"} << quint64(3) << quint64(4);
    }
    void parse()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArrayList, names);
        QFETCH(quint64, received);
        QFETCH(quint64, transmitted);

        const NetDevTable table = parseNetDev(netDevHeader + lines);
        QByteArrayList parsedNames;
        for (const InterfaceCounters &counters : table)
            parsedNames << counters.name;
        // Comparing the lists checks the order too: the table keeps the interfaces as the text
        // lists them.
        QCOMPARE(parsedNames, names);
        QCOMPARE(quint64(totals(table).received), received);
        QCOMPARE(quint64(totals(table).transmitted), transmitted);
    }

    // The text is read up to its size only: a counter at the very end is not continued by
    // whatever lies after it in memory.
    void parseStopsAtTheEnd()
    {
        const QByteArray text = netDevHeader + " eth0: 1 2 3 4 5 6 7 8 9";
        // Reading on past the end would turn the last counter from 9 into 999999.
        const QByteArray memory = text + "99999 1";
        // fromRawData() makes no copy and adds no terminating zero, so the size is the only mark
        // of the end, and memory has to outlive the view.
        const NetDevTable table = parseNetDev(QByteArray::fromRawData(memory.constData(), text.size()));
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.first().received, 1ULL);
        QCOMPARE(table.first().transmitted, 9ULL);
    }

    // The member the rest of the panel knows reads the file and sums the table.
    void sampleFromFile()
    {
        writeNetDev(interfaceLine("lo", 5, 5) + interfaceLine("eth0", 1000, 10) + interfaceLine("wlan0", 2000, 20));
        // Starting from 1 shows that the call sets both values; the loopback's 5 must not be in
        // the sums.
        unsigned long long receiveBytes = 1;
        unsigned long long transmitBytes = 1;
        Widget::getNetworkBandWidth(receiveBytes, transmitBytes, netDev());
        QCOMPARE(receiveBytes, 3000ULL);
        QCOMPARE(transmitBytes, 30ULL);
    }

    // With no file to read, both results are set to zero rather than left at the 1 they start
    // with.
    void unreadableFileGivesZero()
    {
        unsigned long long receiveBytes = 1;
        unsigned long long transmitBytes = 1;
        Widget::getNetworkBandWidth(receiveBytes, transmitBytes, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(receiveBytes, 0ULL);
        QCOMPARE(transmitBytes, 0ULL);
    }

    // The counters' file, kept open from tick to tick: read whole however long, up to its
    // limit and no further.
    void kernelFileSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");

        // Has to equal the limit given to KernelFile in kernelFileSizes(), or the rows at the
        // boundary test nothing.
        constexpr int limit = 100000;
        // An empty file is a successful read of no bytes, which is not the same as the missing
        // value for a file past the limit.
        QTest::newRow("empty") << 0 << true;
        QTest::newRow("a few lines") << 450 << true;
        QTest::newRow("many reads of the kernel's") << 40000 << true;
        QTest::newRow("the limit") << limit << true;
        QTest::newRow("one byte past it") << limit + 1 << false;
        QTest::newRow("far past it") << 4 * limit << false;
    }
    void kernelFileSizes()
    {
        QFETCH(int, size);
        QFETCH(bool, read);

        QByteArray text(size, 'x');
        // Digits at every 97th byte (0, 7, 4, 1 and so on) break up the run of x, so that a piece
        // lost, repeated or put in the wrong place shows in the comparison.
        for (int i = 0; i < size; i += 97)
            text[i] = char('0' + i % 10);
        QVERIFY(rewriteFile(netDev(), text));
        KernelFile file(netDev(), 100000);
        const std::optional<QByteArray> got = file.read();
        // Past the limit there is no value at all, not a text cut short.
        QCOMPARE(got.has_value(), read);
        if (read)
            QVERIFY(*got == text);
    }

    // What a reader that keeps the file open sees: each new text whole, a longer one or a
    // shorter, written over in place (as the kernel's change) or replaced; a file that
    // cannot be opened is read once it can, and a removed one no more.
    void kernelFileReadsAgain()
    {
        const QString later = dir.filePath(QStringLiteral("later"));
        KernelFile file(later, 4096);
        QVERIFY(!file.read());
        // The texts are 6, 16 and 2 bytes long: the last would show bytes left over from the
        // longer one before it.
        for (const QByteArray &text : {QByteArray("first\n"), QByteArray("a longer second\n"), QByteArray("3\n")}) {
            QVERIFY(rewriteFile(later, text));
            QCOMPARE(file.read(), std::optional<QByteArray>(text));
        }
        QVERIFY(replaceFile(later, "replaced\n"));
        QCOMPARE(file.read(), std::optional<QByteArray>("replaced\n"));
        QVERIFY(QFile::remove(later));
        // On Linux a removed file can still be read through a descriptor that is open, so the
        // reader has to notice that the path is gone.
        QVERIFY(!file.read());
        QVERIFY(replaceFile(later, "back\n"));
        QCOMPARE(file.read(), std::optional<QByteArray>("back\n"));

        // The kernel's own file, which it makes anew at each read from the start.
        KernelFile counters(QString::fromLatin1(Config::netDevPath), 1 << 20);
        // The second pass uses the same object, so it has to start from the beginning again. Only
        // the start of the text is compared, since the counters may move between the reads.
        for (int i = 0; i < 2; ++i) {
            const std::optional<QByteArray> text = counters.read();
            QVERIFY(text && text->startsWith("Inter-|"));
        }
    }

    // Each interface's growth, summed: a change in the set of interfaces is no traffic.
    void perInterfaceGrowth_data()
    {
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("latest");
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("transmitted");

        const QByteArray eth = interfaceLine("eth0", 1000, 5000);
        // Received is (4000 - 1000) + (60 - 10) = 3050, transmitted (5100 - 5000) + 0 = 100.
        QTest::newRow("stable set, as the totals")
            << eth + interfaceLine("wlan0", 10, 20)
            << interfaceLine("eth0", 4000, 5100) + interfaceLine("wlan0", 60, 20) << quint64(3050) << quint64(100);
        // A device moved into the namespace, or handed back by a VPN, brings gigabytes.
        QTest::newRow("one arrives with old counters")
            << eth << eth + interfaceLine("tun0", 3333333333ULL, 4444444444ULL) << quint64(0) << quint64(0);
        // veth7 is new and adds nothing, though it now stands first; eth0 is still found and gives
        // 1500 - 1000 = 500.
        QTest::newRow("one arrives while another moves")
            << eth << interfaceLine("veth7", 900000, 900000) + interfaceLine("eth0", 1500, 5000)
            << quint64(500) << quint64(0);
        // Its counters leave with it; the others' traffic still shows.
        QTest::newRow("one leaves during an upload")
            << eth + interfaceLine("wlan0", 7000000, 9000000) << interfaceLine("eth0", 1000, 5000 + 7864320)
            << quint64(0) << quint64(7864320);
        // A counter that falls, as wlan0's from 7000000 to 100, counts as no growth. Subtracted
        // unsigned, it would wrap to a huge number.
        QTest::newRow("one reset")
            << eth + interfaceLine("wlan0", 7000000, 9000000)
            << interfaceLine("eth0", 2000, 6000) + interfaceLine("wlan0", 100, 200) << quint64(1000) << quint64(1000);
        // The directions are judged apart: received falls and gives 0, transmitted still gives
        // 5600 - 5000 = 600.
        QTest::newRow("one reset in one direction only")
            << eth << interfaceLine("eth0", 10, 5600) << quint64(0) << quint64(600);
        QTest::newRow("the same interfaces in another order")
            << eth + interfaceLine("wlan0", 10, 20) << interfaceLine("wlan0", 30, 20) + interfaceLine("eth0", 1000, 5007)
            << quint64(20) << quint64(7);
        QTest::newRow("the file became unreadable") << eth << QByteArray() << quint64(0) << quint64(0);
        QTest::newRow("readable again: every interface is new") << QByteArray() << eth << quint64(0) << quint64(0);

        QByteArray many;
        QByteArray manyLater;
        for (int i = 1; i <= 250; ++i) {
            const QByteArray name = "veth" + QByteArray::number(i);
            // Neighbours are a million bytes apart, so pairing an interface with the wrong one
            // would throw the sums far off.
            many += interfaceLine(name, quint64(i) * 1000000, 0);
            // Interface i receives i bytes and sends 2 * i. The first one therefore holds 1 and 2
            // of the sums, which is what the shifted row loses when that line is cut off.
            manyLater += interfaceLine(name, quint64(i) * 1000000 + quint64(i), quint64(i) * 2);
        }
        // 1 + 2 + ... + 250 = 250 * 251 / 2 = 31375, and twice that is sent.
        QTest::newRow("250 interfaces") << many << manyLater << quint64(31375) << quint64(62750);
        // The first one leaves and a new last one arrives: every other one is off by one place.
        QTest::newRow("250 interfaces, shifted by one")
            << many << manyLater.mid(manyLater.indexOf('\n') + 1) + interfaceLine("veth251", 1, 1)
            << quint64(31375 - 1) << quint64(62750 - 2);
    }
    void perInterfaceGrowth()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, latest);
        QFETCH(quint64, received);
        QFETCH(quint64, transmitted);

        // The earlier table comes first; swapped, the rises would be taken for resets.
        const Traffic moved = growth(parseNetDev(netDevHeader + previous), parseNetDev(netDevHeader + latest));
        QCOMPARE(quint64(moved.received), received);
        QCOMPARE(quint64(moved.transmitted), transmitted);
    }

    void rate_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<quint64>("rate");

        const quint64 top = 18446744073709551615ULL;
        QTest::newRow("3072 bytes in 1.5 s") << quint64(3072) << 1500 << quint64(2048);
        QTest::newRow("nothing") << quint64(0) << 1500 << quint64(0);
        QTest::newRow("fraction dropped") << quint64(2) << 1500 << quint64(1);
        // The bytes times 1000 do not fit in 64 bits, yet the result, two thirds of them, does and
        // has to be exact.
        QTest::newRow("no overflow near the top, 1.5 s")
            << quint64(18446744073709551614ULL) << 1500 << quint64(12297829382473034409ULL);
        QTest::newRow("3072 bytes in 1 s") << quint64(3072) << 1000 << quint64(3072);
        QTest::newRow("3072 bytes in 2 s") << quint64(3072) << 2000 << quint64(1536);
        QTest::newRow("3072 bytes in 0.25 s") << quint64(3072) << 250 << quint64(12288);
        QTest::newRow("an odd interval") << quint64(1000) << 7 << quint64(142857);
        QTest::newRow("the top over 1 s") << top << 1000 << top;
        QTest::newRow("the top over 3 s") << top << 3000 << top / 3;
        // Half the top plus one is 2^63; over half a second that makes 2^64, one more than fits,
        // so the rate is held at the top instead of wrapping to 0.
        QTest::newRow("too much for a short interval") << top / 2 + 1 << 500 << top;
        QTest::newRow("just enough for a short interval") << top / 2 << 500 << top - 1;
    }
    void rate()
    {
        QFETCH(quint64, bytes);
        QFETCH(int, intervalMs);
        QFETCH(quint64, rate);
        QCOMPARE(quint64(bytesPerSecond(bytes, intervalMs)), rate);
    }

    // The panel's ticks: the transmitted rate goes into the upper label, the received one into
    // the lower, over the tick's own interval, each from the counters of the tick before.
    void panelTick_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QList<quint64>>("received"); // the counters at each tick, from 1000 and 1000
        QTest::addColumn<QList<quint64>>("transmitted");
        QTest::addColumn<QStringList>("uploads");

        // 3072 bytes in 1500 ms are 2048 a second, 2.00 K/s. At the second tick the counter drops
        // from 4072 to 10, which shows as no traffic. An interval of 0 leaves the panel's own in
        // place.
        QTest::newRow("as built") << 0 << QList<quint64>{1000, 10} << QList<quint64>{1000 + 3072, 10}
                                  << QStringList{"2.00 K/s", "0.00 K/s"};
        QTest::newRow("another interval") << 1000 << QList<quint64>{1000, 10} << QList<quint64>{1000 + 3072, 10}
                                          << QStringList{"3.00 K/s", "0.00 K/s"};
        // Measured from the first counters instead of the last tick's, the second tick would show
        // 6144 bytes in 1.5 s, 4.00 K/s.
        QTest::newRow("the counters kept between ticks")
            << 0 << QList<quint64>{1000, 1000, 1000} << QList<quint64>{1000 + 3072, 1000 + 2 * 3072, 1000 + 3 * 3072}
            << QStringList{"2.00 K/s", "2.00 K/s", "2.00 K/s"};
    }
    void panelTick()
    {
        QFETCH(int, intervalMs);
        QFETCH(QList<quint64>, received);
        QFETCH(QList<quint64>, transmitted);
        QFETCH(QStringList, uploads);

        // Written before the panel is made, since these counters are what the first tick is
        // measured against.
        writeNetDev(interfaceLine("eth0", 1000, 1000));
        Widget panel(nullptr, netDev());
        QLabel *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        QLabel *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
        QVERIFY(up && down);
        // The text before any tick differs from a formatted zero, "0.00 K/s", so the checks in the
        // loop can tell that a tick has set the label.
        QCOMPARE(up->text(), QStringLiteral("0 KB/s"));
        QCOMPARE(down->text(), QStringLiteral("0 KB/s"));

        auto *ticker = panel.findChild<Ticker *>(QStringLiteral("ticker"), Qt::FindDirectChildrenOnly);
        QVERIFY(ticker);
        // The speeds expected in the rows without an interval of their own rest on this value.
        QCOMPARE(ticker->interval(&panel), 1500);
        QVERIFY(ticker->isActive());
        if (intervalMs)
            ticker->setInterval(&panel, intervalMs);

        for (int i = 0; i < uploads.size(); ++i) {
            writeNetDev(interfaceLine("eth0", received.at(i), transmitted.at(i)));
            // Called directly rather than waited for: the rate is worked out over the interval
            // that is set, not over the time that really passed.
            panel.tick();
            QCOMPARE(up->text(), uploads.at(i));
            // In none of the rows does the received counter rise; it stays at 1000 or falls to 10.
            QCOMPARE(down->text(), QStringLiteral("0.00 K/s"));
            // Each is named with its direction, as its arrow shows it.
            QCOMPARE(up->accessibleName(), QStringLiteral("上传 ") + uploads.at(i));
            QCOMPARE(down->accessibleName(), QStringLiteral("下载 0.00 K/s"));
        }
    }
};

QTEST_MAIN(TestThroughput)
#include "tst_throughput.moc"
