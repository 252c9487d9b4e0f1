#include "weathersource.h"

#include "openmeteosource.h"
#include "v6source.h"

std::unique_ptr<WeatherSource> makeSource(const ServiceSettings::Choice &choice)
{
    if (choice.source == ServiceSettings::Source::V6 && !choice.host.isEmpty())
        return std::make_unique<V6Source>(choice.host, choice.query);
    // The air alone makes nothing to show: without the forecast nothing is asked.
    if (choice.source == ServiceSettings::Source::OpenMeteo && !choice.forecastHost.isEmpty())
        return std::make_unique<OpenMeteoSource>(choice.forecastHost, choice.airQualityHost);
    return nullptr;
}
