// Input: the text of /proc/net/dev, parsed as on every throughput tick.
#include "netdev.h"
#include "widget.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const NetDevTable table = parseNetDev(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    // The tick compares two tables of any shape, here the input with itself reversed, and
    // turns the growth into speed texts.
    NetDevTable reversed(table.crbegin(), table.crend());
    const Traffic moved = growth(reversed, table);
    Widget::getFormatSpeed(bytesPerSecond(moved.received, Widget::tickMs));
    Widget::getFormatSpeed(bytesPerSecond(totals(table).transmitted, int(size % 4000) + 1));
    return 0;
}
