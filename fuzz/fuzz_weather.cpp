// Input: the body of the weather service's answer, through the parser the weather block
// reads its replies with, then the two lines and the picture path it would show.
#include "fuzzsupport.h"

#include "weatheranswer.h"
#include "weatherpicture.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    if (const std::optional<WeatherAnswer> answer = parseWeatherAnswer(body)) {
        const QString lines = weatherLine(*answer) + temperatureCityLine(*answer);
        const QString path = weatherPicturePath(answer->pictureCode);
        if (lines.size() < 5 || !path.startsWith(QStringLiteral(":/weather/image/")))
            std::abort();
    }
    return 0;
}
