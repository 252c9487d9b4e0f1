#include "temperature.h"
#include "ticker.h"
#include "widget.h"

#include "testhome.h"

#include <QtTest>

class TestTicker : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the panel's weather block reads and makes its settings here

private slots:
    // Which jobs run when the ticker wakes at each moment (ms from its start), each job
    // numbered in the order it was added ("0 1": both at once), and when it wakes next.
    void schedule_data()
    {
        QTest::addColumn<QList<int>>("intervals");
        QTest::addColumn<QList<qint64>>("wakes");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<qint64>("nextDue");

        QTest::newRow("the speeds and the ring meet every 6 s")
            << QList<int>{1500, 2000} << QList<qint64>{1500, 2000, 3000, 4000, 4500, 6000}
            << QStringList{"0", "1", "0", "1", "0", "0 1"} << qint64(7500);
        QTest::newRow("due within a few ms of each other: together")
            << QList<int>{1000, 1004} << QList<qint64>{1000, 2000, 2008} << QStringList{"0 1", "0", "1"}
            << qint64(3000);
        QTest::newRow("held up past their times: each once, then together on time")
            << QList<int>{1500, 2000} << QList<qint64>{4500, 6003} << QStringList{"0 1", "0 1"} << qint64(7500);
        QTest::newRow("held up for several intervals: once, then on its own times")
            << QList<int>{1500} << QList<qint64>{1500, 7000} << QStringList{"0", "0"} << qint64(7500);
        QTest::newRow("woken before anything is due: nothing")
            << QList<int>{1500} << QList<qint64>{1000} << QStringList{""} << qint64(1500);
    }
    void schedule()
    {
        QFETCH(QList<int>, intervals);
        QFETCH(QList<qint64>, wakes);
        QFETCH(QStringList, ran);
        QFETCH(qint64, nextDue);

        TickSchedule schedule;
        for (int interval : intervals)
            schedule.add(interval, 0);
        for (int i = 0; i < wakes.size(); ++i) {
            QStringList jobs;
            for (int job : schedule.take(wakes.at(i)))
                jobs << QString::number(job);
            QCOMPARE(jobs.join(QLatin1Char(' ')), ran.at(i));
        }
        QCOMPARE(schedule.nextDueMs(), nextDue);
    }

    // The gauge refreshes on the panel's own ticker, so that the ring and the speeds are
    // painted together where their times meet.
    void panelOnOneTicker()
    {
        Widget panel;
        auto *ticker = panel.findChild<Ticker *>(QStringLiteral("ticker"), Qt::FindDirectChildrenOnly);
        auto *gauge = panel.findChild<Temperature *>();
        QVERIFY(ticker && gauge);
        QVERIFY(ticker->isActive());
        QCOMPARE(ticker->interval(&panel), Widget::tickMs);
        QCOMPARE(ticker->interval(gauge), Temperature::refreshMs);
        QCOMPARE(gauge->findChildren<Ticker *>().size(), 0);
    }

    // A job whose receiver is gone never runs again, and a ticker with no job left sleeps.
    void receiverGone()
    {
        Ticker ticker;
        int runs = 0;
        auto *receiver = new QObject;
        ticker.every(1, receiver, [&runs] { ++runs; });
        QVERIFY(ticker.isActive());
        delete receiver;
        QVERIFY(!ticker.isActive());
        QTest::qWait(20);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestTicker)
#include "tst_ticker.moc"
