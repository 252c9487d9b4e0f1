#include "netdev.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace {
constexpr unsigned long long largest = std::numeric_limits<unsigned long long>::max();

// One line from begin to end (the text need not end in a NUL): the interface name, a colon, then the counters, of which the
// first is the received bytes and the ninth the transmitted bytes. Read in place, as it runs
// on every tick for every interface. False for the loopback and for a line that is not an
// interface's.
bool readInterfaceLine(const char *begin, const char *end, InterfaceCounters &counters)
{
    const char *colon = static_cast<const char *>(memchr(begin, ':', end - begin));
    if (!colon)
        return false;
    const char *nameStart = begin;
    const char *nameEnd = colon;
    while (nameStart < nameEnd && isspace(static_cast<unsigned char>(*nameStart)))
        ++nameStart;
    while (nameEnd > nameStart && isspace(static_cast<unsigned char>(nameEnd[-1])))
        --nameEnd;
    const int nameLength = int(nameEnd - nameStart);
    if (nameLength == 0 || (nameLength == 2 && memcmp(nameStart, "lo", 2) == 0))
        return false;

    unsigned long long values[9];
    const char *cursor = colon + 1;
    for (unsigned long long &value : values) {
        while (cursor < end && *cursor == ' ')
            ++cursor;
        if (cursor == end || !isdigit(static_cast<unsigned char>(*cursor)))
            return false;
        value = 0;
        for (; cursor < end && isdigit(static_cast<unsigned char>(*cursor)); ++cursor) {
            const unsigned digit = unsigned(*cursor - '0');
            if (value > (largest - digit) / 10)
                return false; // past 64 bits
            value = value * 10 + digit;
        }
        if (cursor < end && !isspace(static_cast<unsigned char>(*cursor)))
            return false;
    }
    counters.name = QByteArray(nameStart, nameLength);
    counters.received = values[0];
    counters.transmitted = values[8];
    return true;
}

// The previous counters of the interface at `index` of the latest table. The kernel keeps
// its order, so the same place is tried first; a search only follows a change in the set.
const InterfaceCounters *previousOf(const NetDevTable &previous, const InterfaceCounters &latest, int index)
{
    if (index < previous.size() && previous.at(index).name == latest.name)
        return &previous.at(index);
    for (const InterfaceCounters &counters : previous) {
        if (counters.name == latest.name)
            return &counters;
    }
    return nullptr;
}

unsigned long long increase(unsigned long long previous, unsigned long long latest)
{
    return latest < previous ? 0 : latest - previous;
}
}

NetDevTable parseNetDev(const QByteArray &text)
{
    NetDevTable table;
    // The first two lines are the table's header.
    int lineStart = text.indexOf('\n', text.indexOf('\n') + 1) + 1;
    while (lineStart > 0 && lineStart < text.size()) {
        int lineEnd = text.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        InterfaceCounters counters;
        if (readInterfaceLine(text.constData() + lineStart, text.constData() + lineEnd, counters))
            table.append(counters);
        lineStart = lineEnd + 1;
    }
    return table;
}

Traffic totals(const NetDevTable &table)
{
    Traffic sum;
    for (const InterfaceCounters &counters : table) {
        sum.received += counters.received;
        sum.transmitted += counters.transmitted;
    }
    return sum;
}

Traffic growth(const NetDevTable &previous, const NetDevTable &latest)
{
    Traffic sum;
    for (int i = 0; i < latest.size(); ++i) {
        const InterfaceCounters &now = latest.at(i);
        const InterfaceCounters *before = previousOf(previous, now, i);
        if (!before)
            continue;
        sum.received += increase(before->received, now.received);
        sum.transmitted += increase(before->transmitted, now.transmitted);
    }
    return sum;
}

unsigned long long bytesPerSecond(unsigned long long bytes, int intervalMs)
{
    if (intervalMs <= 0)
        return 0;
    // bytes * 1000 / interval, split so that no step needs more than 64 bits.
    const auto interval = static_cast<unsigned long long>(intervalMs);
    const unsigned long long whole = bytes / interval;
    const unsigned long long rest = bytes % interval;
    constexpr unsigned long long msPerSecond = 1000;
    if (whole > (largest - rest * msPerSecond / interval) / msPerSecond)
        return largest;
    return whole * msPerSecond + rest * msPerSecond / interval;
}
