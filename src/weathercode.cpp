#include "weathercode.h"

#include <algorithm>
#include <iterator>

namespace {
struct CodeRow {
    int code;
    const char *word; // UTF-8
    const char *picture;
};

// Every code the forecast sends (WMO 4677, as reduced by the service), with the word and
// picture the panel shows for it.
constexpr CodeRow codeTable[] = {
    {0, "晴", "qing"},      {1, "晴", "qing"},      {2, "多云", "yun"},     {3, "阴", "yin"},
    {45, "雾", "wu"},       {48, "雾", "wu"},
    {51, "小雨", "yu"},     {53, "小雨", "yu"},     {55, "小雨", "yu"},
    {56, "冻雨", "yu"},     {57, "冻雨", "yu"},     {66, "冻雨", "yu"},     {67, "冻雨", "yu"},
    {61, "小雨", "yu"},     {63, "中雨", "yu"},     {65, "大雨", "yu"},
    {71, "小雪", "xue"},    {73, "中雪", "xue"},    {75, "大雪", "xue"},    {77, "小雪", "xue"},
    {80, "阵雨", "yu"},     {81, "阵雨", "yu"},     {82, "大雨", "yu"},
    {85, "阵雪", "xue"},    {86, "大雪", "xue"},
    {95, "雷阵雨", "lei"},  {96, "冰雹", "bingbao"}, {99, "冰雹", "bingbao"},
};

// Skies with nothing falling, under which dust in the air is what one sees.
constexpr int dryCodes[] = {0, 1, 2, 3, 45, 48};
}

Sky describeWeatherCode(std::optional<int> code)
{
    if (!code)
        return {};
    const auto row = std::find_if(std::begin(codeTable), std::end(codeTable),
                                  [&](const CodeRow &r) { return r.code == *code; });
    if (row == std::end(codeTable))
        return {};
    return {QString::fromUtf8(row->word), QString::fromLatin1(row->picture)};
}

Sky describeWeather(std::optional<int> code, std::optional<double> dust)
{
    const bool dry = code && std::find(std::begin(dryCodes), std::end(dryCodes), *code) != std::end(dryCodes);
    if (dry && dust && *dust >= floatingDustThreshold)
        return {QStringLiteral("浮尘"), QStringLiteral("shachen")};
    return describeWeatherCode(code);
}
