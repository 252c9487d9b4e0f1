// Input: the text of the thermal zone's temp file. Read by the gauge and drawn in its ring.
#include "fuzzsupport.h"

#include "temperature.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QWidget panel; // the gauge is always a child in the panel
    const QString path = FuzzSupport::writeInput("temp", data, size);
    Temperature::getCpuTemperature(path);
    // The gauge reads the file as it is made; grab() paints the ring with that value.
    Temperature gauge(&panel, path);
    gauge.grab();
    return 0;
}
