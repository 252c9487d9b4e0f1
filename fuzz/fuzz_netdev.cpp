// Input: the text of /proc/net/dev. Sampled the way the panel's throughput tick does.
#include "fuzzsupport.h"

#include "widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::writeInput("dev", data, size);
    unsigned long long received = 1;
    unsigned long long transmitted = 1;
    Widget::getNetworkBandWidth(received, transmitted, path);
    // The tick turns any two samples into a speed text.
    Widget::getFormatSpeed(Widget::tickRate(transmitted, received));
    return 0;
}
