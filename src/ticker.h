#pragma once

// The row's periodic jobs on one timer. Each job runs at its own interval, counted from the
// ticker's start, and the jobs that fall due within a few milliseconds of each other run in
// one go, so that what they change is painted in one pass of the row rather than one pass
// each (the speeds every 1.5 s and the ring every 2 s meet every 6 s).

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <functional>

class QTimer;

// When each job is due, and which run at a given moment: plain arithmetic, in milliseconds
// since the start.
class TickSchedule
{
public:
    // Jobs due this close after the moment run with those due at it.
    static constexpr int slackMs = 5;

    // A job of that interval, first due at the first of its times after `nowMs`; its number.
    int add(int intervalMs, qint64 nowMs);
    // The job keeps its number and is never due again.
    void remove(int job);
    void setInterval(int job, int intervalMs, qint64 nowMs);
    int interval(int job) const { return jobs.at(job).intervalMs; }

    // The jobs that run at `nowMs`, in the order they were added, each then due at its next
    // time after it; a job that missed some of its times (the panel was held up) runs once
    // and takes up its times from there.
    QVector<int> take(qint64 nowMs);
    // When the first job is due; -1 with none.
    qint64 nextDueMs() const;

private:
    struct Job {
        int intervalMs; // 0 once removed
        qint64 dueMs;
    };
    QVector<Job> jobs;
};

class Ticker : public QObject
{
    Q_OBJECT

public:
    explicit Ticker(QObject *parent = nullptr);

    // Runs `job` every `intervalMs` for as long as `receiver` lives; one job a receiver.
    void every(int intervalMs, QObject *receiver, std::function<void()> job);
    // The interval of the receiver's job, 0 for none.
    int interval(const QObject *receiver) const;
    void setInterval(const QObject *receiver, int intervalMs);
    bool isActive() const;

private:
    void runDue();
    void wakeForNext();
    int jobOf(const QObject *receiver) const;

    struct Job {
        const QObject *receiver; // null once it is gone
        std::function<void()> run;
    };
    QTimer *timer;
    QElapsedTimer clock;
    TickSchedule schedule;
    QVector<Job> jobs; // by the schedule's numbers
};
