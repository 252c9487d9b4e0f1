/*
 * Checks the way from an Open-Meteo answer to the texts on show: JSON is read into optional
 * values, pollutants become an index and a category, the weather code and dust become a word and a
 * picture, and all of it is put together into two lines. The times for asking again and the
 * request URLs are checked beside it. Most tests are tables whose _data slot feeds the slot of the
 * same name, with parsed answers flattened to one line of text so that a row can state its result
 * as a string. No row depends on another and nothing is sent over the network.
 */
#include "airquality.h"
#include "openmeteoanswer.h"
#include "weatheranswer.h"
#include "weathercode.h"

#include "openmeteofixtures.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// Test columns are stored in QVariant, which takes these types only once they are declared to the
// meta-type system.
Q_DECLARE_METATYPE(Pollutant)
Q_DECLARE_METATYPE(Pollutants)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// What individualIndex and airQualityIndex give when they give nothing.
constexpr int noIndex = -1;
// Comparisons with it are false, so a plain "below zero" test lets it through; the rows using it
// check that it is turned away on its own account.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();


// An answer for China's time zone with that "current" object (or any other member text).
QByteArray chinaAnswer(const QByteArray &current, const QByteArray &root = R"("utc_offset_seconds":28800,"timezone":"Asia/Shanghai")")
{
    // The text is pasted in unchecked, so a row can put null, an array or broken JSON where the
    // object belongs. With "{}" the answer is
    // {"utc_offset_seconds":28800,"timezone":"Asia/Shanghai","current":{}}.
    return "{" + root + R"(,"current":)" + current + "}";
}

QString text(std::optional<double> value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

QString text(const QDateTime &time)
{
    // Going through UTC makes the text name the instant, whatever offset the time was read with.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QStringLiteral("-");
}

// Each member of the parse, in one line: the time in UTC, then the numbers ("-" for absent).
QString summary(const std::optional<CurrentWeather> &weather)
{
    // An answer that could not be used reads "nothing", while a usable one with no known member
    // reads as a row of dashes. The tables rely on that difference.
    if (!weather)
        return QStringLiteral("nothing");
    return QStringList{text(weather->time), text(weather->interval), text(weather->temperature),
                       text(weather->weatherCode)}.join(QLatin1Char(' '));
}

QString summary(const std::optional<CurrentAir> &air)
{
    if (!air)
        return QStringLiteral("nothing");
    const Pollutants &p = air->pollutants;
    return QStringList{text(air->time), text(air->interval), text(p.pm2_5), text(p.pm10), text(p.ozone),
                       text(p.nitrogenDioxide), text(p.sulphurDioxide), text(p.carbonMonoxide), text(p.dust)}
        .join(QLatin1Char(' '));
}

QDateTime utc(const char *iso)
{
    // The text must come without a zone: the Z added here is what makes it UTC.
    return QDateTime::fromString(QLatin1String(iso) + QLatin1Char('Z'), Qt::ISODate);
}
}

class TestOpenMeteo : public QObject
{
    Q_OBJECT

private slots:
    void weatherCodes_data()
    {
        QTest::addColumn<std::optional<int>>("code");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("picture");
        // Codes that share a word and a picture stand in one row and are spread over separate test
        // rows below, so a failure names the code itself.
        const struct {
            std::vector<int> codes;
            const char *word;
            const char *picture;
        } rows[] = {
            {{0, 1}, "晴", "qing"},       {{2}, "多云", "yun"},         {{3}, "阴", "yin"},
            {{45, 48}, "雾", "wu"},       {{51, 53, 55}, "小雨", "yu"}, {{56, 57, 66, 67}, "冻雨", "yu"},
            {{61}, "小雨", "yu"},         {{63}, "中雨", "yu"},         {{65}, "大雨", "yu"},
            {{71, 77}, "小雪", "xue"},    {{73}, "中雪", "xue"},        {{75}, "大雪", "xue"},
            {{80, 81}, "阵雨", "yu"},     {{82}, "大雨", "yu"},         {{85}, "阵雪", "xue"},
            {{86}, "大雪", "xue"},        {{95}, "雷阵雨", "lei"},      {{96, 99}, "冰雹", "bingbao"},
            // Codes the service does not send, and none: the error picture.
            {{-1, 4, 50, 52, 60, 94, 97, 100}, "", ""},
        };
        for (const auto &row : rows)
            for (int code : row.codes)
                QTest::newRow(qPrintable(QString::number(code)))
                    << std::optional<int>(code) << QString::fromUtf8(row.word) << QString::fromUtf8(row.picture);
        QTest::newRow("none") << std::optional<int>() << QString() << QString();
    }
    void weatherCodes()
    {
        QFETCH(std::optional<int>, code);
        QFETCH(QString, word);
        QFETCH(QString, picture);
        // The same expectation goes through both functions, which ties describeWeather to
        // describeWeatherCode when there is no dust to report.
        QCOMPARE(describeWeatherCode(code), (Sky{word, picture}));
        // No dust in the air changes nothing.
        QCOMPARE(describeWeather(code, 0.0), (Sky{word, picture}));
    }

    // Dust replaces the sky under two conditions: the code is one of the dry ones (clear, cloudy,
    // overcast, fog) and the dust reaches the threshold. The rows break one condition at a time
    // and expect the word of the code to stay.
    void floatingDust_data()
    {
        QTest::addColumn<std::optional<int>>("code");
        QTest::addColumn<std::optional<double>>("dust");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("picture");
        const QString dust = QStringLiteral("浮尘");
        const QString shachen = QStringLiteral("shachen");
        // The threshold itself already counts as dust, so the comparison has to include it.
        for (int dry : {0, 1, 2, 3, 45, 48})
            QTest::newRow(qPrintable(QStringLiteral("dry %1, at the threshold").arg(dry)))
                << std::optional<int>(dry) << std::optional<double>(floatingDustThreshold) << dust << shachen;
        QTest::newRow("just below") << std::optional<int>(0) << std::optional<double>(249.9) << QStringLiteral("晴") << QStringLiteral("qing");
        QTest::newRow("no dust member") << std::optional<int>(3) << std::optional<double>() << QStringLiteral("阴") << QStringLiteral("yin");
        // A dust value that is no number must act like a missing one and leave the overcast sky
        // alone.
        QTest::newRow("not a number") << std::optional<int>(3) << std::optional<double>(notANumber) << QStringLiteral("阴") << QStringLiteral("yin");
        // Rain, snow, thunder and hail keep their own word however much dust there is. The
        // expected texts come from describeWeatherCode, whose words the weatherCodes table pins
        // down.
        for (int wet : {51, 61, 71, 80, 95, 96})
            QTest::newRow(qPrintable(QStringLiteral("wet %1").arg(wet)))
                << std::optional<int>(wet) << std::optional<double>(5000) << describeWeatherCode(wet).word
                << describeWeatherCode(wet).picture;
        // Dust alone does not make up a sky: without a known code both word and picture stay
        // empty, even at 5000.
        QTest::newRow("unknown code") << std::optional<int>(4) << std::optional<double>(5000) << QString() << QString();
        QTest::newRow("no code") << std::optional<int>() << std::optional<double>(5000) << QString() << QString();
    }
    void floatingDust()
    {
        QFETCH(std::optional<int>, code);
        QFETCH(std::optional<double>, dust);
        QFETCH(QString, word);
        QFETCH(QString, picture);
        QCOMPARE(describeWeather(code, dust), (Sky{word, picture}));
    }

    // The index runs in a straight line between two steps and is rounded up. PM2.5 at 53.8 lies
    // between 35 (index 50) and 60 (index 100): 50 + 50 / 25 × 18.8 = 87.6, so 88. Past the last
    // step it stays at 500, and a negative, infinite or undefined concentration gives no index.
    void individualIndex_data()
    {
        QTest::addColumn<Pollutant>("pollutant");
        QTest::addColumn<double>("concentration");
        QTest::addColumn<int>("index");
        // For sulphur dioxide at 900 the line runs from 800 (200) to 1600 (300): 200 + 100 / 800 ×
        // 100 = 212.5, so 213. Carbon monoxide at 1100 comes to a hair over 11 in binary; rounding
        // that up as it stands would give 12, so the noise has to be removed first.
        const struct {
            Pollutant pollutant;
            const char *name;
            double concentration;
            int index;
        } rows[] = {
            {Pollutant::Pm2_5, "PM2.5", 0, 0},
            {Pollutant::Pm2_5, "PM2.5", 35, 50},
            {Pollutant::Pm2_5, "PM2.5", 35.1, 51},
            {Pollutant::Pm2_5, "PM2.5", 53.8, 88}, // Beijing's answer
            {Pollutant::Pm2_5, "PM2.5", 60, 100},
            {Pollutant::Pm2_5, "PM2.5", 60.1, 101},
            {Pollutant::Pm2_5, "PM2.5", 75, 114}, // 100 before 2026
            {Pollutant::Pm2_5, "PM2.5", 115, 150},
            {Pollutant::Pm2_5, "PM2.5", 150, 200},
            {Pollutant::Pm2_5, "PM2.5", 250, 300},
            {Pollutant::Pm2_5, "PM2.5", 350, 400},
            {Pollutant::Pm2_5, "PM2.5", 500, 500},
            {Pollutant::Pm2_5, "PM2.5", 500.1, 500},
            {Pollutant::Pm2_5, "PM2.5", 1e9, 500},
            {Pollutant::Pm10, "PM10", 50, 50},
            {Pollutant::Pm10, "PM10", 50.1, 51},
            {Pollutant::Pm10, "PM10", 120, 100},
            {Pollutant::Pm10, "PM10", 120.1, 101},
            {Pollutant::Pm10, "PM10", 150, 112}, // 100 before 2026
            {Pollutant::Pm10, "PM10", 250, 150},
            {Pollutant::Pm10, "PM10", 600, 500},
            {Pollutant::Pm10, "PM10", 601, 500},
            {Pollutant::SulphurDioxide, "SO2", 150, 50},
            {Pollutant::SulphurDioxide, "SO2", 500, 100},
            {Pollutant::SulphurDioxide, "SO2", 800, 200},
            // Past the 1 h steps, on the 24 h ones.
            {Pollutant::SulphurDioxide, "SO2", 800.1, 201},
            {Pollutant::SulphurDioxide, "SO2", 900, 213},
            {Pollutant::SulphurDioxide, "SO2", 2620, 500},
            {Pollutant::SulphurDioxide, "SO2", 2621, 500},
            {Pollutant::NitrogenDioxide, "NO2", 100, 50},
            {Pollutant::NitrogenDioxide, "NO2", 200.1, 101},
            {Pollutant::NitrogenDioxide, "NO2", 3840, 500},
            {Pollutant::NitrogenDioxide, "NO2", 3841, 500},
            // μg/m³ in, mg/m³ in the table.
            {Pollutant::CarbonMonoxide, "CO", 5000, 50},
            {Pollutant::CarbonMonoxide, "CO", 5001, 51},
            {Pollutant::CarbonMonoxide, "CO", 1100, 11}, // 11.000000000000002 in binary
            {Pollutant::CarbonMonoxide, "CO", 150000, 500},
            {Pollutant::CarbonMonoxide, "CO", 150001, 500},
            {Pollutant::Ozone, "O3", 160, 50},
            {Pollutant::Ozone, "O3", 200, 100},
            {Pollutant::Ozone, "O3", 800, 300},
            {Pollutant::Ozone, "O3", 1200, 500},
            {Pollutant::Ozone, "O3", 1200.1, 500},
            {Pollutant::Pm2_5, "PM2.5", -0.1, noIndex},
            {Pollutant::Ozone, "O3", notANumber, noIndex},
            {Pollutant::Pm10, "PM10", infinity, noIndex},
            {Pollutant::CarbonMonoxide, "CO", -infinity, noIndex},
        };
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(row.name)).arg(row.concentration)))
                << row.pollutant << row.concentration << row.index;
    }
    void individualIndex()
    {
        QFETCH(Pollutant, pollutant);
        QFETCH(double, concentration);
        QFETCH(int, index);
        // The leading :: reaches the function under test, as the slot of the same name hides it
        // here. An index is never below 0, so -1 cannot be mistaken for a real one.
        QCOMPARE(::individualIndex(pollutant, concentration).value_or(noIndex), index);
    }

    // Every step of every column the index is worked out on (HJ 633-2026, μg/m³, carbon
    // monoxide too as the service gives it), written out here once: at each step's
    // concentration its index, and just above it the next whole index. Sulphur dioxide goes on
    // to its 24 h steps past the end of its 1 h ones.
    void everyStep_data()
    {
        QTest::addColumn<Pollutant>("pollutant");
        QTest::addColumn<double>("concentration");
        QTest::addColumn<int>("index");
        // Goes by position with the steps of each column below: the fourth PM2.5 step, 115, has
        // the fourth index, 150. A step added to one side needs its partner on the other.
        const int indexes[] = {0, 50, 100, 150, 200, 300, 400, 500};
        const struct {
            Pollutant pollutant;
            const char *name;
            double steps[8];
        } columns[] = {
            {Pollutant::Pm2_5, "PM2.5", {0, 35, 60, 115, 150, 250, 350, 500}},
            {Pollutant::Pm10, "PM10", {0, 50, 120, 250, 350, 420, 500, 600}},
            {Pollutant::SulphurDioxide, "SO2", {0, 150, 500, 650, 800, 1600, 2100, 2620}},
            {Pollutant::NitrogenDioxide, "NO2", {0, 100, 200, 700, 1200, 2340, 3090, 3840}},
            {Pollutant::CarbonMonoxide, "CO", {0, 5000, 10000, 35000, 60000, 90000, 120000, 150000}},
            {Pollutant::Ozone, "O3", {0, 160, 200, 300, 400, 800, 1000, 1200}},
        };
        // Small enough to stay within one index on the steepest stretch, PM2.5 from 35 to 60,
        // where 0.1 adds 0.2. On the flattest, carbon monoxide from 10000 to 60000, it adds just
        // 0.0002 and must still round up, which limits how much binary noise the rounding may
        // forgive.
        const double justAbove = 0.1;
        for (const auto &column : columns) {
            for (int step = 0; step < 8; ++step) {
                const double at = column.steps[step];
                QTest::addRow("%s at %g", column.name, at) << column.pollutant << at << indexes[step];
                // The last step has no next index: above it the value stays at 500, which the
                // individualIndex table covers.
                if (step < 7)
                    QTest::addRow("%s at %g", column.name, at + justAbove) << column.pollutant << at + justAbove
                                                                           << indexes[step] + 1;
            }
        }
    }
    void everyStep()
    {
        QFETCH(Pollutant, pollutant);
        QFETCH(double, concentration);
        QFETCH(int, index);
        QCOMPARE(::individualIndex(pollutant, concentration).value_or(noIndex), index);
    }

    // The values stand in the order PM2.5, PM10, ozone, nitrogen dioxide, sulphur dioxide, carbon
    // monoxide, dust. The result is the largest of the individual indexes, not a sum or a mean.
    void airQualityIndex_data()
    {
        QTest::addColumn<Pollutants>("pollutants");
        QTest::addColumn<int>("aqi");
        // PM2.5 32, PM10 29, O3 14, NO2 6, SO2 1, CO 3.
        QTest::newRow("the Netherlands") << Pollutants{22.1, 28.2, 42.0, 11.2, 2.5, 229.0, 0.0} << 32;
        // Ozone at 250 lies halfway between 200 (100) and 300 (150), which gives 125; PM2.5 at 10
        // gives just 15.
        QTest::newRow("the largest wins") << Pollutants{10.0, 20.0, 250.0, 5.0, 5.0, 500.0, {}} << 125;
        QTest::newRow("one pollutant") << Pollutants{{}, {}, {}, 200.1, {}, {}, {}} << 101;
        // A value that is no number is passed over and does not spoil the rest: PM10 at 50 still
        // gives 50.
        QTest::newRow("a value that is none") << Pollutants{notANumber, 50.0, {}, {}, {}, {}, {}} << 50;
        // Dust is carried along for the choice of the sky and takes no part in the index, so with
        // nothing else there is none.
        QTest::newRow("dust is no index") << Pollutants{{}, {}, {}, {}, {}, {}, 5000.0} << noIndex;
        QTest::newRow("nothing present") << Pollutants{} << noIndex;
        QTest::newRow("nothing usable") << Pollutants{notANumber, -1.0, {}, {}, {}, {}, {}} << noIndex;
    }
    void airQualityIndex()
    {
        QFETCH(Pollutants, pollutants);
        QFETCH(int, aqi);
        // Qualified for the same reason as individualIndex: the slot's own name would be found
        // first.
        QCOMPARE(::airQualityIndex(pollutants).value_or(noIndex), aqi);
    }

    void categories_data()
    {
        QTest::addColumn<int>("aqi");
        QTest::addColumn<QString>("category");
        const struct {
            int low, high;
            const char *category;
        } rows[] = {
            {0, 50, "优"}, {51, 100, "良"}, {101, 150, "轻度污染"}, {151, 200, "中度污染"},
            {201, 300, "重度污染"}, {301, 500, "严重污染"},
        };
        // Both ends of a range are tried, so a limit shifted by one shows up, as at 50 and 51.
        // Below 0, the value that stands for no index, there is no category.
        for (const auto &row : rows)
            for (int aqi : {row.low, row.high})
                QTest::newRow(qPrintable(QString::number(aqi))) << aqi << QString::fromUtf8(row.category);
        QTest::newRow("-1") << -1 << QString();
    }
    void categories()
    {
        QFETCH(int, aqi);
        QFETCH(QString, category);
        QCOMPARE(airQualityCategory(aqi), category);
    }

    // Expected times are in UTC: 19:00 with an offset of 28800 seconds is 11:00. Two outcomes are
    // kept apart: an answer that is refused as a whole, and one that is accepted with single
    // members missing.
    void forecast_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("parsed"); // time interval temperature code
        QTest::newRow("Beijing") << openMeteoAnswer("forecast-beijing.json") << "2026-08-27T11:00:00Z 900 26.5 3";
        QTest::newRow("the Netherlands, UTC+2") << openMeteoAnswer("forecast-netherlands.json") << "2026-10-03T10:30:00Z 900 17.7 2";
        QTest::newRow("Xi'an") << openMeteoAnswer("forecast-xian.json") << "2025-07-22T17:00:00Z 900 25.5 3";
        QTest::newRow("Hangzhou") << openMeteoAnswer("forecast-hangzhou.json") << "2026-09-13T10:15:00Z 900 28.6 0";

        QTest::newRow("error answer") << openMeteoAnswer("error-400.json") << "nothing";
        const QByteArray current = R"({"time":"2026-08-27T19:00","interval":900,"temperature_2m":26.5,"weather_code":3})";
        const QString whole = QStringLiteral("2026-08-27T11:00:00Z 900 26.5 3");
        // An error member counts by its truth, not its type: an empty object or array is as much
        // an error as true. The weather beside it is complete, so the refusal can come from
        // nothing else.
        for (const char *error : {"true", "1", R"("yes")", "{}", "[]"})
            QTest::newRow(qPrintable(QStringLiteral("error %1, with weather").arg(QLatin1String(error))))
                << chinaAnswer(current, QByteArray(R"("utc_offset_seconds":28800,"error":)") + error) << "nothing";
        // The falsy values, null among them, mean no error, and the same weather is then read in
        // full.
        for (const char *noError : {"false", "0", R"("")", "null"})
            QTest::newRow(qPrintable(QStringLiteral("error %1").arg(QLatin1String(noError))))
                << chinaAnswer(current, QByteArray(R"("utc_offset_seconds":28800,"error":)") + noError) << whole;
        QTest::newRow("no current") << QByteArray(R"({"utc_offset_seconds":28800,"current_units":{}})") << "nothing";
        for (const char *notObject : {"null", "[]", R"("x")", "1"})
            QTest::newRow(qPrintable(QStringLiteral("current %1").arg(QLatin1String(notObject))))
                << chinaAnswer(notObject) << "nothing";
        QTest::newRow("array") << QByteArray("[") + current + "]" << "nothing";
        // Cutting the closing brace leaves the weather itself whole, yet an incomplete document
        // must not be read in part.
        QTest::newRow("truncated") << chinaAnswer(current).chopped(1) << "nothing";
        QTest::newRow("empty body") << QByteArray() << "nothing";
        QTest::newRow("error page") << QByteArray("<html>Service Unavailable</html>") << "nothing";

        // An object without members is still an answer, so this gives four missing values and not
        // "nothing".
        QTest::newRow("current empty") << chinaAnswer("{}") << "- - - -";
        QTest::newRow("nulls") << chinaAnswer(R"({"time":null,"interval":null,"temperature_2m":null,"weather_code":null})") << "- - - -";
        // Numbers sent as text are not converted; a member of the wrong type counts as missing and
        // does not refuse the answer.
        QTest::newRow("texts for numbers") << chinaAnswer(R"({"interval":"900","temperature_2m":"26.5","weather_code":"3"})") << "- - - -";
        QTest::newRow("booleans and arrays") << chinaAnswer(R"({"time":true,"interval":[900],"temperature_2m":true,"weather_code":{}})") << "- - - -";
        // JSON does not tell 61.0 from 61, so a whole value is taken however it is written. One
        // with a fraction is dropped, not rounded.
        QTest::newRow("whole numbers as decimals") << chinaAnswer(R"({"interval":900.0,"weather_code":61.0})") << "- 900 - 61";
        QTest::newRow("fractions for whole numbers") << chinaAnswer(R"({"interval":900.5,"weather_code":2.5})") << "- - - -";
        // This is 2^32 + 3: narrowed to 32 bits it would become 3, a known code, so the range has
        // to be checked before the conversion.
        QTest::newRow("a code past int") << chinaAnswer(R"({"weather_code":4294967299})") << "- - - -";
        // The parse passes on a whole number that is no known weather code; turning it away is
        // left to describeWeatherCode.
        QTest::newRow("below zero") << chinaAnswer(R"({"temperature_2m":-3.2,"weather_code":-1})") << "- - -3.2 -1";

        // A number is already an instant in UTC, so the offset of 28800 in the same answer must
        // not be applied to it.
        QTest::newRow("unix time") << chinaAnswer(R"({"time":1787828400})") << "2026-08-27T11:00:00Z - - -";
        QTest::newRow("unix time, a fraction") << chinaAnswer(R"({"time":1787828400.5})") << "- - - -";
        // Just one form of text is accepted, date, T, hours and minutes. Seconds, a blank, a zone
        // letter, a day or hour that does not exist, another order of the date and an empty text
        // leave the time missing.
        for (const char *time : {"2026-08-27T19:00:00", "2026-08-27 19:00", "2026-08-27T19:00Z", "2026-02-30T19:00",
                                 "2026-08-27T24:00", "27.08.2026 19:00", ""})
            QTest::newRow(qPrintable(QStringLiteral("time \"%1\"").arg(QLatin1String(time))))
                << chinaAnswer(QByteArray(R"({"time":")") + time + "\"}") << "- - - -";
        const QByteArray seven = R"({"time":"2026-08-27T19:00"})";
        // Without an offset the zone name can still settle the time, but for China's zone alone:
        // 19:00 there is 11:00 UTC.
        QTest::newRow("no offset, China's zone") << chinaAnswer(seven, R"("timezone":"Asia/Shanghai")") << "2026-08-27T11:00:00Z - - -";
        // An offset of the wrong type counts as absent, so the zone decides. Had the text been
        // read as 0, the time would be 19:00 UTC.
        QTest::newRow("an offset as text, China's zone") << chinaAnswer(seven, R"("utc_offset_seconds":"0","timezone":"Asia/Shanghai")") << "2026-08-27T11:00:00Z - - -";
        // A local time that cannot be placed is dropped; taking it for UTC or for China's time
        // would shift it without a sign.
        QTest::newRow("no offset, another zone") << chinaAnswer(seven, R"("timezone":"Europe/Berlin")") << "- - - -";
        QTest::newRow("an offset past any zone") << chinaAnswer(seven, R"("utc_offset_seconds":86400,"timezone":"GMT")") << "- - - -";
        // 0 is a real offset and must not be confused with a missing one.
        QTest::newRow("offset 0") << chinaAnswer(seven, R"("utc_offset_seconds":0,"timezone":"GMT")") << "2026-08-27T19:00:00Z - - -";
        // West of Greenwich the offset is negative and taken away all the same: 19:00 plus ten
        // hours is 05:00 on the next day.
        QTest::newRow("offset west") << chinaAnswer(seven, R"("utc_offset_seconds":-36000)") << "2026-08-28T05:00:00Z - - -";
    }
    void forecast()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, parsed);
        // The present will do as the time of receipt, because the expected values are fixed and
        // just the current part is compared.
        QCOMPARE(summary(readForecast(body, QDateTime::currentDateTimeUtc()).current), parsed);
    }

    void airQuality_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("parsed"); // time interval pm2_5 pm10 ozone no2 so2 co dust
        // A concentration of 0, like the dust here, is a reading and shows as 0; a missing one
        // shows as a dash.
        QTest::newRow("the Netherlands") << openMeteoAnswer("air-quality-netherlands.json")
                                         << "2026-10-03T10:00:00Z 3600 22.1 28.2 42 11.2 2.5 229 0";
        QTest::newRow("Berlin, unix time") << openMeteoAnswer("air-quality-berlin-unixtime.json")
                                           << "2026-10-26T16:00:00Z 3600 8.6 15.6 47 21.6 2 238 0";
        // Members the answer leaves out stay missing one by one and do not take the PM2.5 value
        // with them.
        QTest::newRow("Beijing, GMT") << openMeteoAnswer("air-quality-beijing.json") << "2026-10-22T05:00:00Z 3600 53.8 - - - - - -";
        QTest::newRow("Kuala Lumpur") << openMeteoAnswer("air-quality-kualalumpur.json") << "2026-11-24T23:00:00Z 3600 17.4 17.8 - - - - -";
        QTest::newRow("error answer") << openMeteoAnswer("error-400.json") << "nothing";
        QTest::newRow("null and texts") << chinaAnswer(R"({"pm2_5":null,"pm10":"28.2","ozone":true,"dust":"0"})")
                                        << "- - - - - - - - -";
    }
    void airQuality()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, parsed);
        QCOMPARE(summary(readAirQuality(body, QDateTime::currentDateTimeUtc()).current), parsed);
    }

    // What the reading of an answer gives beside the values: the service's reason for giving
    // none, cut short, and when the values given may next have changed.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QDateTime>("due"); // invalid: none given

        const QDateTime received = utc("2026-08-27T11:05:00");
        QTest::newRow("an error") << openMeteoAnswer("error-400.json")
                                  << "Latitude must be in range of -90 to 90°. Given: 152.52." << QDateTime();
        // The reason is text from outside of no known length; the first 120 characters are kept.
        // The shorter ones around this row come through whole.
        QTest::newRow("a reason of 200 characters") << "{\"error\":true,\"reason\":\"" + QByteArray(200, 'r') + "\"}"
                                                    << QString(120, QLatin1Char('r')) << QDateTime();
        QTest::newRow("a busy service")
            << QByteArray(R"({"error":true,"reason":"Minutely API request limit exceeded. Please try again in one minute."})")
            << "Minutely API request limit exceeded. Please try again in one minute." << QDateTime();
        QTest::newRow("no reason") << QByteArray(R"({"error":true})") << QString() << QDateTime();
        QTest::newRow("no JSON") << QByteArray("Service Unavailable") << QString() << QDateTime();
        // Here the column just says that values are expected: any valid time would do, as reading
        // works out the exact moment itself.
        QTest::newRow("an answer") << openMeteoAnswer("forecast-beijing.json") << QString() << received;
    }
    void reading()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        QFETCH(QDateTime, due);
        const QDateTime received = utc("2026-08-27T11:05:00");
        // The same body goes through both readers, since error and reason are handled alike for
        // weather and air.
        const Reading<CurrentWeather> forecast = readForecast(body, received);
        QCOMPARE(forecast.reason, reason);
        QCOMPARE(forecast.current.has_value(), due.isValid());
        // The moment follows from the values read, so there is one to compare only when the answer
        // gave some.
        if (forecast.current)
            QCOMPARE(forecast.due, nextForecastAt(*forecast.current, received));
        // The forecast answer has a current object, which is enough for the air reader to accept
        // it and give a due time, though it is no air answer.
        const Reading<CurrentAir> air = readAirQuality(body, received);
        QCOMPARE(air.reason, reason);
        // Without values the due time must be invalid, and two invalid times compare equal.
        QCOMPARE(air.due, due.isValid() ? nextAirQualityAt(received) : QDateTime());
    }

    // The due time is the answer's time plus its interval, with a time later than the receipt
    // replaced by the receipt. The interval is held between a minute and an hour, and one that is
    // missing, zero or negative counts as 900 seconds. Example: time 11:00 and interval 900 give
    // 11:15.
    void forecastClock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<std::optional<qint64>>("interval");
        QTest::addColumn<QDateTime>("due");
        // Received at 11:05 (UTC) in each row.
        QTest::newRow("the interval's end") << utc("2026-08-27T11:00:00") << std::optional<qint64>(900) << utc("2026-08-27T11:15:00");
        QTest::newRow("the air's hour") << utc("2026-08-27T11:00:00") << std::optional<qint64>(3600) << utc("2026-08-27T12:00:00");
        QTest::newRow("an offset time") << QDateTime(QDate(2026, 8, 27), QTime(19, 0), Qt::OffsetFromUTC, 28800)
                                        << std::optional<qint64>(900) << utc("2026-08-27T11:15:00");
        // 14:00 lies after the receipt at 11:05, so the count starts at 11:05 and ends at 11:20.
        // Otherwise a wrong clock on the server could put off the next request for hours.
        QTest::newRow("a server ahead: one interval from now") << utc("2026-08-27T14:00:00") << std::optional<qint64>(900) << utc("2026-08-27T11:20:00");
        QTest::newRow("a time at the end of time") << QDateTime::fromSecsSinceEpoch(9007199254740992, Qt::UTC)
                                                   << std::optional<qint64>(3600) << utc("2026-08-27T12:05:00");
        // The due time may lie in the past: it is not lifted to the receipt, and a caller has to
        // take it as due already.
        QTest::newRow("an old answer: at once") << utc("2026-08-26T11:00:00") << std::optional<qint64>(900) << utc("2026-08-26T11:15:00");
        // One second is raised to sixty, which keeps a tiny interval from causing a stream of
        // requests.
        QTest::newRow("a short interval: a minute") << utc("2026-08-27T11:05:00") << std::optional<qint64>(1) << utc("2026-08-27T11:06:00");
        // A day is cut to an hour, counted from the answer's time: 11:00 gives 12:00, not 12:05.
        QTest::newRow("a long interval: an hour") << utc("2026-08-27T11:00:00") << std::optional<qint64>(86400) << utc("2026-08-27T12:00:00");
        // Without a time, an interval from receipt; without an interval, a quarter of an hour.
        QTest::newRow("no time") << QDateTime() << std::optional<qint64>(900) << utc("2026-08-27T11:20:00");
        QTest::newRow("no time, an hour's interval") << QDateTime() << std::optional<qint64>(3600) << utc("2026-08-27T12:05:00");
        QTest::newRow("no interval") << utc("2026-08-27T11:00:00") << std::optional<qint64>() << utc("2026-08-27T11:15:00");
        QTest::newRow("interval 0") << utc("2026-08-27T11:00:00") << std::optional<qint64>(0) << utc("2026-08-27T11:15:00");
        QTest::newRow("interval below 0") << utc("2026-08-27T11:00:00") << std::optional<qint64>(-900) << utc("2026-08-27T11:15:00");
        QTest::newRow("neither") << QDateTime() << std::optional<qint64>() << utc("2026-08-27T11:20:00");
    }
    void forecastClock()
    {
        QFETCH(QDateTime, time);
        QFETCH(std::optional<qint64>, interval);
        QFETCH(QDateTime, due);
        // Temperature and code stay unset, as the due time has to follow from the time and
        // interval alone.
        CurrentWeather answer;
        answer.time = time;
        answer.interval = interval;
        QCOMPARE(nextForecastAt(answer, utc("2026-08-27T11:05:00")), due);
    }
    void airQualityClock()
    {
        // For air the hour is counted from the receipt and no answer is passed in, so its own time
        // and interval have no say.
        QCOMPARE(nextAirQualityAt(utc("2026-08-27T11:05:00")), utc("2026-08-27T12:05:00"));
    }

    // The whole way is run here, from the two bodies to the two lines and the picture. For Beijing
    // 26.5 becomes 27, code 3 gives the overcast word, and PM2.5 at 53.8 gives index 88, which
    // falls in the second category.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("forecast");
        QTest::addColumn<QByteArray>("air"); // empty for no air answer
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("picture");
        const QByteArray beijing = openMeteoAnswer("forecast-beijing.json");
        QTest::newRow("Beijing") << beijing << openMeteoAnswer("air-quality-beijing.json") << QStringLiteral("北京")
                                 << QStringLiteral("阴 | 良") << QStringLiteral("27℃  北京") << QStringLiteral("yin");
        // Without a category the separator goes too, so the line is the weather word alone. The
        // next two rows reach the same result through a refused answer and through one without a
        // usable pollutant.
        QTest::newRow("Beijing, no air answer") << beijing << QByteArray() << QStringLiteral("北京")
                                                << QStringLiteral("阴") << QStringLiteral("27℃  北京") << QStringLiteral("yin");
        QTest::newRow("Beijing, an air error") << beijing << openMeteoAnswer("error-400.json") << QStringLiteral("北京")
                                               << QStringLiteral("阴") << QStringLiteral("27℃  北京") << QStringLiteral("yin");
        QTest::newRow("Beijing, no pollutant") << beijing << chinaAnswer(R"({"time":"2026-08-27T19:00","dust":3.0})")
                                               << QStringLiteral("北京") << QStringLiteral("阴") << QStringLiteral("27℃  北京")
                                               << QStringLiteral("yin");
        QTest::newRow("the Netherlands") << openMeteoAnswer("forecast-netherlands.json") << openMeteoAnswer("air-quality-netherlands.json")
                                         << QStringLiteral("恩斯赫德") << QStringLiteral("多云 | 优")
                                         << QStringLiteral("18℃  恩斯赫德") << QStringLiteral("yun");
        QTest::newRow("Xi'an") << openMeteoAnswer("forecast-xian.json") << openMeteoAnswer("air-quality-berlin-unixtime.json") << QStringLiteral("西安")
                               << QStringLiteral("阴 | 优") << QStringLiteral("26℃  西安") << QStringLiteral("yin");
        QTest::newRow("Hangzhou") << openMeteoAnswer("forecast-hangzhou.json") << openMeteoAnswer("air-quality-kualalumpur.json")
                                  << QStringLiteral("杭州") << QStringLiteral("晴 | 优") << QStringLiteral("29℃  杭州")
                                  << QStringLiteral("qing");
        // Code 0 is a dry sky and the dust is past the threshold, so word and picture change
        // together. PM10 at 320 lies between 250 (150) and 350 (200): 150 + 50 / 100 × 70 = 185,
        // the fourth category.
        QTest::newRow("floating dust") << openMeteoAnswer("forecast-hangzhou.json") << chinaAnswer(R"({"pm10":320.0,"dust":300.0})")
                                       << QStringLiteral("杭州") << QStringLiteral("浮尘 | 中度污染")
                                       << QStringLiteral("29℃  杭州") << QStringLiteral("shachen");
        // The other way round the separator stays: a missing word leaves its place empty before
        // the category. The degree sign and the two blanks after it also stay when temperature and
        // place are empty.
        QTest::newRow("nothing known") << chinaAnswer("{}") << openMeteoAnswer("air-quality-beijing.json") << QString()
                                       << QStringLiteral(" | 良") << QStringLiteral("℃  ") << QString();
    }
    void texts()
    {
        QFETCH(QByteArray, forecast);
        QFETCH(QByteArray, air);
        QFETCH(QString, place);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QString, picture);
        const QDateTime received = QDateTime::currentDateTimeUtc();
        const std::optional<CurrentWeather> weather = readForecast(forecast, received).current;
        // Must come before the value is used below: a failed check leaves the function at once.
        QVERIFY(weather);
        const WeatherAnswer texts = openMeteoTexts(*weather, air.isEmpty() ? std::nullopt : readAirQuality(air, received).current,
                                                   place);
        QCOMPARE(weatherLine(texts), line1);
        QCOMPARE(temperatureCityLine(texts), line2);
        QCOMPARE(texts.pictureCode, picture);
    }

    // Halves go up towards the warmer degree, also below zero: 26.5 gives 27, but -2.5 gives -2
    // and -3.5 gives -3. A result of zero carries no minus sign, so -0.4 shows as 0.
    void temperature_data()
    {
        QTest::addColumn<std::optional<double>>("celsius");
        QTest::addColumn<QString>("shown");
        // A value far out of range gives an empty text. It has to be sorted out before the
        // conversion to a whole number, as one like -1e300 fits into no integer type.
        const struct {
            double celsius;
            const char *shown;
        } rows[] = {
            {26.5, "27"}, {26.49, "26"}, {0, "0"}, {-0.4, "0"}, {-0.5, "0"}, {-0.6, "-1"},
            {-2.5, "-2"}, {-3, "-3"}, {-3.5, "-3"}, {-40.2, "-40"}, {99.6, "100"},
            // No temperature on Earth: no reading.
            {1000, ""}, {-1e300, ""},
        };
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QString::number(row.celsius))) << std::optional<double>(row.celsius) << QString::fromLatin1(row.shown);
        QTest::newRow("absent") << std::optional<double>() << QString();
    }
    void temperature()
    {
        QFETCH(std::optional<double>, celsius);
        QFETCH(QString, shown);
        CurrentWeather weather;
        weather.temperature = celsius;
        // With no air and an empty place the temperature text is still worked out, as it depends
        // on this one member.
        QCOMPARE(openMeteoTexts(weather, std::nullopt, QString()).temperature, shown);
    }

    // Coordinates arrive as text, are checked as numbers and written back with four decimals, so
    // the URL holds the program's own form: 106.937265 becomes 106.9373. The order of the query
    // items is part of the expectation.
    void urls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QString>("forecast"); // empty for an invalid URL, the air's too
        QTest::addColumn<QString>("air");
        QTest::newRow("遵义") << "api.example" << "27.706626" << "106.937265"
                            << "https://api.example/v1/forecast?latitude=27.7066&longitude=106.9373"
                               "&current=temperature_2m,weather_code&timezone=Asia/Shanghai&forecast_days=1"
                            << "https://api.example/v1/air-quality?latitude=27.7066&longitude=106.9373"
                               "&current=pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide,dust"
                               "&timezone=Asia/Shanghai";
        // The limits themselves are valid. Short numbers are filled up to four decimals, and a
        // port given with the host is kept.
        QTest::newRow("a port, few decimals, the bounds") << "127.0.0.1:4433" << "-90" << "180.0"
                            << "https://127.0.0.1:4433/v1/forecast?latitude=-90.0000&longitude=180.0000"
                               "&current=temperature_2m,weather_code&timezone=Asia/Shanghai&forecast_days=1"
                            << "https://127.0.0.1:4433/v1/air-quality?latitude=-90.0000&longitude=180.0000"
                               "&current=pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide,dust"
                               "&timezone=Asia/Shanghai";
        // The whole text has to be one finite number within its range, 90 for latitude and 180 for
        // longitude. Anything after the number refuses it, so no text can add items to the query.
        // One bad coordinate is enough to make both URLs invalid.
        const struct {
            const char *name, *latitude, *longitude;
        } rejected[] = {
            {"no latitude", "", "106.9"}, {"no longitude", "27.7", ""},   {"text", "north", "106.9"},
            {"two numbers", "27.7,1", "106.9"}, {"latitude past 90", "90.0001", "106.9"},
            {"longitude past -180", "27.7", "-180.5"}, {"not a number", "nan", "106.9"},
            {"infinite", "27.7", "inf"}, {"an injection", "27.7&current=x", "106.9"},
        };
        for (const auto &row : rejected)
            QTest::newRow(row.name) << "api.example" << row.latitude << row.longitude << QString() << QString();
    }
    void urls()
    {
        QFETCH(QString, host);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QString, forecast);
        QFETCH(QString, air);
        const QUrl forecastRequest = forecastUrl(host, latitude, longitude);
        const QUrl airRequest = airQualityUrl(host, latitude, longitude);
        // Validity is compared in both directions, so a URL built from a refused coordinate fails
        // here as surely as a missing one.
        QCOMPARE(forecastRequest.isValid(), !forecast.isEmpty());
        QCOMPARE(airRequest.isValid(), !air.isEmpty());
        if (!forecast.isEmpty()) {
            // The encoded form is compared because it is what goes over the wire: the commas and
            // the slash in the time zone stay unescaped.
            QCOMPARE(QString::fromLatin1(forecastRequest.toEncoded()), forecast);
            QCOMPARE(QString::fromLatin1(airRequest.toEncoded()), air);
        }
    }
};

// Nothing here draws or measures text, so a core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestOpenMeteo)
#include "tst_openmeteo.moc"
