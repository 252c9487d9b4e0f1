/*
 * Runs periodic jobs from one single-shot timer. TickSchedule holds the due times and Ticker the
 * receivers and callables; both lists share their indexes, so a removed job is blanked in place,
 * not erased. Adding, changing or ending a job, and each run, finishes in wakeForNext(), which
 * arms the timer for the earliest due time.
 */
#include "ticker.h"

#include <QTimer>

#include <algorithm>

namespace {
// The first of a job's times after `nowMs`: the multiples of its interval.
qint64 firstTimeAfter(int intervalMs, qint64 nowMs)
{
    // Strictly after nowMs: with an interval of 1500, both 3000 and 4499 give 4500.
    return (nowMs / intervalMs + 1) * intervalMs;
}

// A job runs at most once a millisecond.
int usable(int intervalMs)
{
    // This also keeps out 0, which marks a removed job and would be a zero divisor in
    // firstTimeAfter().
    return qMax(1, intervalMs);
}
}

int TickSchedule::add(int intervalMs, qint64 nowMs)
{
    intervalMs = usable(intervalMs);
    jobs.append({intervalMs, firstTimeAfter(intervalMs, nowMs)});
    return jobs.size() - 1;
}

void TickSchedule::remove(int job)
{
    jobs[job].intervalMs = 0;
}

void TickSchedule::setInterval(int job, int intervalMs, qint64 nowMs)
{
    intervalMs = usable(intervalMs);
    jobs[job] = {intervalMs, firstTimeAfter(intervalMs, nowMs)};
}

QVector<int> TickSchedule::take(qint64 nowMs)
{
    QVector<int> due;
    for (int i = 0; i < jobs.size(); ++i) {
        Job &job = jobs[i];
        if (job.intervalMs <= 0 || job.dueMs > nowMs + slackMs)
            continue;
        due.append(i);
        // A 1500 ms job due at 3000 but taken at 2996 moves to 4500, where firstTimeAfter() alone
        // would give 3000 again. Held up until 7000, it moves to 7500, past the times it missed.
        job.dueMs = qMax(job.dueMs + job.intervalMs, firstTimeAfter(job.intervalMs, nowMs));
    }
    return due;
}

qint64 TickSchedule::nextDueMs() const
{
    qint64 next = -1;
    for (const Job &job : jobs) {
        if (job.intervalMs > 0 && (next < 0 || job.dueMs < next))
            next = job.dueMs;
    }
    return next;
}

Ticker::Ticker(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    // On time to the millisecond: a coarse timer may wake a job up to 5% early, and then
    // once more for it.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &Ticker::runDue);
    clock.start();
}

void Ticker::every(int intervalMs, QObject *receiver, std::function<void()> job)
{
    const int number = schedule.add(intervalMs, clock.elapsed());
    jobs.append({receiver, std::move(job)});
    connect(receiver, &QObject::destroyed, this, [this, number] {
        schedule.remove(number);
        // The null receiver makes runDue() skip this job if it was already taken in the pass under
        // way.
        jobs[number] = {};
        wakeForNext();
    });
    wakeForNext();
}

int Ticker::jobOf(const QObject *receiver) const
{
    const auto found = std::find_if(jobs.cbegin(), jobs.cend(), [receiver](const Job &job) {
        return job.receiver == receiver;
    });
    return found == jobs.cend() ? -1 : int(found - jobs.cbegin());
}

int Ticker::interval(const QObject *receiver) const
{
    const int job = jobOf(receiver);
    return job < 0 ? 0 : schedule.interval(job);
}

void Ticker::setInterval(const QObject *receiver, int intervalMs)
{
    const int job = jobOf(receiver);
    if (job < 0)
        return;
    schedule.setInterval(job, intervalMs, clock.elapsed());
    wakeForNext();
}

bool Ticker::isActive() const
{
    return timer->isActive();
}

void Ticker::runDue()
{
    for (int job : schedule.take(clock.elapsed())) {
        // A copy: the job may add a job, or end its receiver.
        const Job due = jobs.at(job);
        if (due.receiver)
            due.run();
    }
    wakeForNext();
}

void Ticker::wakeForNext()
{
    const qint64 next = schedule.nextDueMs();
    if (next < 0) {
        timer->stop();
        return;
    }
    // A due time already past would give a negative wait; 0 fires as soon as the event loop
    // allows.
    timer->start(int(qMax<qint64>(0, next - clock.elapsed())));
}
