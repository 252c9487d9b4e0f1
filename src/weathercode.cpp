/*
 * Turns a numeric weather code, and the dust in the air where it is known, into the word and
 * picture name to show. describeWeather() tests for dust under a dry sky first and otherwise
 * leaves the code to describeWeatherCode(), which searches a constant table. Nothing is kept
 * between calls, and words are translated at each call, so they follow the translators installed
 * then.
 */
#include "weathercode.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace {
struct CodeRow {
    int code;
    const char *word; // UTF-8
    // Must match a name in weatherpicture.cpp's list exactly, or the error picture is shown.
    const char *picture;
};

// Every code the forecast sends (WMO 4677, as reduced by the service), with the word and
// picture the panel shows for it.
constexpr CodeRow codeTable[] = {
    {0, QT_TRANSLATE_NOOP("WeatherCode", "晴"), "qing"}, {1, QT_TRANSLATE_NOOP("WeatherCode", "晴"), "qing"},
    {2, QT_TRANSLATE_NOOP("WeatherCode", "多云"), "yun"}, {3, QT_TRANSLATE_NOOP("WeatherCode", "阴"), "yin"},
    {45, QT_TRANSLATE_NOOP("WeatherCode", "雾"), "wu"}, {48, QT_TRANSLATE_NOOP("WeatherCode", "雾"), "wu"},
    {51, QT_TRANSLATE_NOOP("WeatherCode", "小雨"), "yu"}, {53, QT_TRANSLATE_NOOP("WeatherCode", "小雨"), "yu"},
    {55, QT_TRANSLATE_NOOP("WeatherCode", "小雨"), "yu"}, {56, QT_TRANSLATE_NOOP("WeatherCode", "冻雨"), "yu"},
    {57, QT_TRANSLATE_NOOP("WeatherCode", "冻雨"), "yu"}, {66, QT_TRANSLATE_NOOP("WeatherCode", "冻雨"), "yu"},
    {67, QT_TRANSLATE_NOOP("WeatherCode", "冻雨"), "yu"}, {61, QT_TRANSLATE_NOOP("WeatherCode", "小雨"), "yu"},
    {63, QT_TRANSLATE_NOOP("WeatherCode", "中雨"), "yu"}, {65, QT_TRANSLATE_NOOP("WeatherCode", "大雨"), "yu"},
    {71, QT_TRANSLATE_NOOP("WeatherCode", "小雪"), "xue"}, {73, QT_TRANSLATE_NOOP("WeatherCode", "中雪"), "xue"},
    {75, QT_TRANSLATE_NOOP("WeatherCode", "大雪"), "xue"}, {77, QT_TRANSLATE_NOOP("WeatherCode", "小雪"), "xue"},
    {80, QT_TRANSLATE_NOOP("WeatherCode", "阵雨"), "yu"}, {81, QT_TRANSLATE_NOOP("WeatherCode", "阵雨"), "yu"},
    {82, QT_TRANSLATE_NOOP("WeatherCode", "大雨"), "yu"}, {85, QT_TRANSLATE_NOOP("WeatherCode", "阵雪"), "xue"},
    {86, QT_TRANSLATE_NOOP("WeatherCode", "大雪"), "xue"}, {95, QT_TRANSLATE_NOOP("WeatherCode", "雷阵雨"), "lei"},
    {96, QT_TRANSLATE_NOOP("WeatherCode", "冰雹"), "bingbao"}, {99, QT_TRANSLATE_NOOP("WeatherCode", "冰雹"), "bingbao"},
};

// Skies with nothing falling, under which dust in the air is what one sees.
constexpr int dryCodes[] = {0, 1, 2, 3, 45, 48};
}

Sky describeWeatherCode(std::optional<int> code)
{
    if (!code)
        return {};
    // A linear search, so rows need no order (66 and 67 stand before 61); of duplicates the first
    // would win.
    const auto row = std::find_if(std::begin(codeTable), std::end(codeTable),
                                  [&](const CodeRow &r) { return r.code == *code; });
    if (row == std::end(codeTable))
        return {};
    // The context must equal the table's QT_TRANSLATE_NOOP one; without a translation the Chinese
    // word itself comes back.
    return {QCoreApplication::translate("WeatherCode", row->word), QString::fromLatin1(row->picture)};
}

Sky describeWeather(std::optional<int> code, std::optional<double> dust)
{
    // Tests that a code is present, not its value: code 0 counts as dry.
    const bool dry = code && std::find(std::begin(dryCodes), std::end(dryCodes), *code) != std::end(dryCodes);
    // Code 3 with dust 250.0 gives shachen, with 249.9 yin; code 61 stays yu at any dust.
    if (dry && dust && *dust >= floatingDustThreshold)
        return {QCoreApplication::translate("WeatherCode", "浮尘"), QStringLiteral("shachen")};
    return describeWeatherCode(code);
}
