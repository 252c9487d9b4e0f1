#pragma once

// The kernel's per-interface byte counters (/proc/net/dev) and the rate they give over one
// tick. Plain data and arithmetic: the panel reads the file, these only look at its bytes.

#include <QByteArray>
#include <QVector>

struct InterfaceCounters
{
    QByteArray name;
    unsigned long long received = 0;
    unsigned long long transmitted = 0;
};

// Every interface but the loopback, in the file's order; lines that are not an
// interface's are left out.
using NetDevTable = QVector<InterfaceCounters>;
NetDevTable parseNetDev(const QByteArray &text);

struct Traffic
{
    unsigned long long received = 0;
    unsigned long long transmitted = 0;
};

Traffic totals(const NetDevTable &table);

// The sum of each interface's growth from `previous` to `latest`. An interface that is new
// in `latest`, or whose counter went down (reset, or a device handed back with counters of
// its own), adds 0 for that tick; one that left adds nothing.
Traffic growth(const NetDevTable &previous, const NetDevTable &latest);

// Whole bytes per second for `bytes` over `intervalMs`, the fraction dropped; the largest
// value instead of a wrap-around for an interval short enough to overflow.
unsigned long long bytesPerSecond(unsigned long long bytes, int intervalMs);
