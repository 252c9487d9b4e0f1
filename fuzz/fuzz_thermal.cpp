// Input: the text of a temperature file (thermal zone temp, hwmon tempN_input). Parsed, and
// read and drawn by the gauge as its first thermal zone.
#include "fuzzsupport.h"

#include "temperature.h"
#include "thermal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QWidget panel; // the gauge is always a child in the panel
    parseThermal(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    static const QString root = [] {
        QDir().mkpath(FuzzSupport::scratch().filePath(QStringLiteral("sys/class/thermal/thermal_zone0")));
        return FuzzSupport::scratch().filePath(QStringLiteral("sys"));
    }();
    FuzzSupport::writeInput("sys/class/thermal/thermal_zone0/temp", data, size);
    // The gauge reads the file as it is made; grab() paints the ring with that value.
    Temperature gauge(&panel, root);
    gauge.grab();
    return 0;
}
