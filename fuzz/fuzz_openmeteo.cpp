// Input: the body of an answer of the keyless source's forecast or air-quality service
// (the first byte says which), through the parsers the source reads them with, then the
// five texts, the clock and the picture path the block would take from them.
#include "fuzzsupport.h"

#include "openmeteoanswer.h"
#include "weatherpicture.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool isForecast = data[0] & 1;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QDateTime received = QDateTime::fromSecsSinceEpoch(1797652800, Qt::UTC);
    std::optional<CurrentWeather> weather;
    std::optional<CurrentAir> air;
    if (isForecast)
        weather = readForecast(body, received).current;
    else
        air = readAirQuality(body, received).current;
    if (isForecast && !weather)
        return 0;
    if (weather) {
        // Never later than an interval of at most an hour after the answer came.
        const QDateTime next = nextForecastAt(*weather, received);
        if (next.isValid() && next > received.addSecs(3600))
            std::abort();
    }
    const WeatherAnswer answer = openMeteoTexts(weather.value_or(CurrentWeather()), air, QStringLiteral("遵义"));
    const QString lines = weatherLine(answer) + temperatureCityLine(answer);
    if (!lines.endsWith(QStringLiteral("遵义")) || !weatherPicturePath(answer.pictureCode).startsWith(QStringLiteral(":/weather/image/")))
        std::abort();
    return 0;
}
