// The weather block with the keyless default source, against the test's own HTTPS server
// standing for both of its services: what a fresh home asks and shows, what a city change
// asks, when the refresh timer asks again, and what the block does with answers that are
// no weather.

#include "openmeteosource.h"
#include "weather.h"

#include "httpsstub.h"
#include "messagelog.h"
#include "openmeteofixtures.h"
#include "pictures.h"
#include "testhome.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <QTcpServer>
#include <QTimeZone>
#include <QtTest>

Q_DECLARE_METATYPE(HttpsStub::Answer)

namespace {
const QByteArray forecastPath = "/v1/forecast";
const QByteArray airQualityPath = "/v1/air-quality";
// 遵义, the default city, and 北京, as the city list places them, to four decimals.
const QByteArray zunyi = "latitude=27.7066&longitude=106.9373";
const QByteArray beijing = "latitude=39.9050&longitude=116.4053";
const QString loading1 = QStringLiteral("加载中1");

QByteArray forecastTarget(const QByteArray &place)
{
    return forecastPath + '?' + place
        + "&current=temperature_2m,weather_code&timezone=Asia/Shanghai&forecast_days=1";
}

QByteArray airQualityTarget(const QByteArray &place)
{
    return airQualityPath + '?' + place
        + "&current=pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide,dust&timezone=Asia/Shanghai";
}

// A forecast whose values stand for the quarter of an hour that is under way now.
QByteArray currentForecast(int code, double temperature)
{
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Shanghai")));
    const QTime quarter(now.time().hour(), now.time().minute() / 15 * 15);
    return QStringLiteral(R"({"utc_offset_seconds":28800,"timezone":"Asia/Shanghai","current":)"
                          R"({"time":"%1T%2","interval":900,"temperature_2m":%3,"weather_code":%4}})")
        .arg(now.date().toString(Qt::ISODate), quarter.toString(QStringLiteral("HH:mm")))
        .arg(temperature)
        .arg(code)
        .toUtf8();
}

QStringList targetsStartingWith(const QList<QByteArray> &targets, const QByteArray &path)
{
    QStringList found;
    for (const QByteArray &target : targets)
        if (target.startsWith(path))
            found << QString::fromUtf8(target);
    return found;
}
}

class TestDefaultSource : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    WeatherService service;
    HttpsStub::Answer forecast;
    HttpsStub::Answer airQuality;

    HttpsStub &stub() { return service.server(); }
    // Both services of the block at the stub.
    Weather &serve(Weather &block) { return askKeyless(block, stub().host(), stub().host()); }

private slots:
    void initTestCase()
    {
        QVERIFY(service.isReady());
        stub().setAnswerFor([this](const QByteArray &target) {
            return target.startsWith(forecastPath) ? forecast : airQuality;
        });
    }
    void init()
    {
        QFile::remove(home.settingsFile());
        stub().targets.clear();
        forecast = {200, openMeteoAnswer("forecast-beijing.json"), 0, false, {}};
        airQuality = {200, openMeteoAnswer("air-quality-beijing.json"), 0, false, {}};
    }

    // No settings file, no account: both services are asked for 遵义, and the block shows
    // what they answered, with the credit the data's licence asks for.
    void freshHomeShowsTheWeather()
    {
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(targetsStartingWith(stub().targets, forecastPath), QStringList{QString::fromUtf8(forecastTarget(zunyi))});
        QCOMPARE(targetsStartingWith(stub().targets, airQualityPath),
                 QStringList{QString::fromUtf8(airQualityTarget(zunyi))});
        const Display labels = display(block);
        // Overcast at 26.5 °C; PM2.5 at 53.8 μg/m³ is an index of 88.
        QCOMPARE(labels.weather->text(), QStringLiteral("阴 | 良"));
        QCOMPARE(labels.temperatureAndCity->text(), QStringLiteral("27℃  遵义"));
        QCOMPARE(shown(labels.icon), picture(QStringLiteral("yin")));
        QVERIFY(block.toolTip().contains(QStringLiteral("Weather data by Open-Meteo.com")));
        QVERIFY(block.toolTip().contains(QStringLiteral("CAMS")));
    }

    // What the block shows for pairs of answers; an answer that is no weather leaves what was
    // shown before (the placeholders here), with a line on the debug output.
    void answers_data()
    {
        QTest::addColumn<HttpsStub::Answer>("forecastAnswer");
        QTest::addColumn<HttpsStub::Answer>("airAnswer");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("said"); // a line of the debug output; empty for none

        const HttpsStub::Answer hangzhou{200, openMeteoAnswer("forecast-hangzhou.json"), 0, false, {}};
        const HttpsStub::Answer cleanAir{200, openMeteoAnswer("air-quality-netherlands.json"), 0, false, {}};
        const HttpsStub::Answer badRequest{400, openMeteoAnswer("error-400.json"), 0, false, {}};
        QTest::newRow("clear, clean air") << hangzhou << cleanAir << "晴 | 优" << "29℃  遵义" << "";
        QTest::newRow("no air answer: the weather alone")
            << hangzhou << badRequest << "晴" << "29℃  遵义" << "answered HTTP 400 with no weather";
        QTest::newRow("an error object with 200: no weather")
            << HttpsStub::Answer{200, openMeteoAnswer("error-400.json"), 0, false, {}} << cleanAir << loading1
            << "加载中2" << "forecast is no weather";
        QTest::newRow("an error status: no weather")
            << badRequest << cleanAir << loading1 << "加载中2" << "Latitude must be in range";
        QTest::newRow("a number as text, an unknown code")
            << HttpsStub::Answer{200, R"({"current":{"time":"2026-12-19T10:00","interval":900,"temperature_2m":"26.5","weather_code":4}})",
                                 0, false, {}}
            << cleanAir << " | 优" << "℃  遵义" << "";
    }
    void answers()
    {
        QFETCH(HttpsStub::Answer, forecastAnswer);
        QFETCH(HttpsStub::Answer, airAnswer);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        QFETCH(QString, said);
        forecast = forecastAnswer;
        airQuality = airAnswer;
        MessageLog log;
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 2));
        const Display labels = display(block);
        QCOMPARE(labels.weather->text(), line1);
        QCOMPARE(labels.temperatureAndCity->text(), line2);
        if (!said.isEmpty())
            QVERIFY2(log.lines().filter(said).size() == 1, qPrintable(log.lines().join('\n')));
    }

    // Without an air-quality service the first line holds the weather alone, and nothing is
    // asked of a service that is not there.
    void noAirQualityService()
    {
        Weather block;
        askKeyless(block, stub().host(), QString());
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(display(block).weather->text(), QStringLiteral("阴"));
        QVERIFY(targetsStartingWith(stub().targets, airQualityPath).isEmpty());
        QCOMPARE(finished.size(), 1);
        QVERIFY(!block.findChild<QTimer *>(QStringLiteral("retryTimer"))->isActive());
    }

    // The refresh timer asks only for what may have changed: the forecast at the end of the
    // quarter its values stand for (a quarter from its coming where it gives no time), the air
    // once an hour; a refresh from the menu asks both.
    void asksOnlyWhenItCanHaveChanged_data()
    {
        QTest::addColumn<QByteArray>("forecastBody");
        QTest::newRow("the quarter under way") << currentForecast(0, 20);
        QTest::newRow("no time") << QByteArray(R"({"utc_offset_seconds":28800,"timezone":"Asia/Shanghai",)"
                                               R"("current":{"interval":900,"temperature_2m":20,"weather_code":0}})");
    }
    void asksOnlyWhenItCanHaveChanged()
    {
        QFETCH(QByteArray, forecastBody);
        forecast.body = forecastBody;
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(display(block).weather->text(), QStringLiteral("晴 | 良"));

        // The timer's next tick, now rather than in three minutes.
        auto *timer = block.findChild<QTimer *>(QStringLiteral("refreshTimer"));
        QSignalSpy ticked(timer, &QTimer::timeout);
        timer->setSingleShot(true);
        timer->start(0);
        QVERIFY(ticked.wait());
        QCOMPARE(client(block)->requestsInFlight(), 0);
        QCOMPARE(stub().targets.size(), 2);

        block.reflashWeather();
        QVERIFY(handled(block, finished, 4));
        QCOMPARE(stub().targets.size(), 4);
    }

    // An answer from a quarter that has passed is asked for again at the next refresh; the
    // air, answered within the hour, is not.
    void staleForecastAskedAgain()
    {
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 2));
        block.refreshIfDue();
        QVERIFY(handled(block, finished, 3));
        QCOMPARE(targetsStartingWith(stub().targets, forecastPath).size(), 2);
        QCOMPARE(targetsStartingWith(stub().targets, airQualityPath).size(), 1);
    }

    // A change of city asks both services for the new place at once, whatever is due, and
    // an answer still to come for the former place is not shown.
    void cityChangeAsksForTheNewPlace()
    {
        forecast.body = currentForecast(0, 20);
        forecast.held = true;
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QTRY_COMPARE(stub().targets.size(), 2);
        forecast.held = false;
        forecast.body = currentForecast(3, -5);
        block.setCurrentCity(QStringLiteral("北京"));
        QVERIFY(finished.wait(10000)); // the air for 遵义, then the two for 北京
        QTRY_COMPARE(stub().targets.size(), 4);
        QVERIFY(stub().targets.contains(forecastTarget(beijing)));
        QVERIFY(stub().targets.contains(airQualityTarget(beijing)));
        QTRY_COMPARE(display(block).temperatureAndCity->text(), QStringLiteral("-5℃  北京"));
        stub().releaseHeld();
        QVERIFY(handled(block, finished, 4));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("-5℃  北京"));
        QCOMPARE(display(block).weather->text(), QStringLiteral("阴 | 良"));
    }

    // A change of city forgets the former place's forecast: the new place's air alone shows
    // nothing, so until its forecast comes, or where that fails, the former place stays shown
    // as it was, never its weather under the new name.
    void cityChangeForgetsTheFormerForecast_data()
    {
        QTest::addColumn<HttpsStub::Answer>("newForecast");
        QTest::addColumn<QString>("line1"); // once the new place's forecast is in
        QTest::addColumn<QString>("line2");

        HttpsStub::Answer held{200, currentForecast(3, -5), 0, false, {}};
        held.held = true;
        QTest::newRow("the air first") << held << "阴 | 优" << "-5℃  北京";
        QTest::newRow("the forecast failing") << HttpsStub::Answer{500, openMeteoAnswer("error-400.json"), 0, false, {}}
                                              << "阴 | 良" << "27℃  遵义";
    }
    void cityChangeForgetsTheFormerForecast()
    {
        QFETCH(HttpsStub::Answer, newForecast);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        Weather block;
        serve(block);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 2));
        const Display labels = display(block);
        QCOMPARE(labels.weather->text(), QStringLiteral("阴 | 良"));
        QCOMPARE(labels.temperatureAndCity->text(), QStringLiteral("27℃  遵义"));

        forecast = newForecast;
        airQuality = {200, openMeteoAnswer("air-quality-netherlands.json"), 0, false, {}};
        block.setCurrentCity(QStringLiteral("北京"));
        if (newForecast.held)
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000); // the air
        else
            QVERIFY(handled(block, finished, 4));
        QCOMPARE(labels.weather->text(), QStringLiteral("阴 | 良"));
        QCOMPARE(labels.temperatureAndCity->text(), QStringLiteral("27℃  遵义"));
        stub().releaseHeld();
        QVERIFY(handled(block, finished, 4));
        QCOMPARE(labels.weather->text(), line1);
        QCOMPARE(labels.temperatureAndCity->text(), line2);
    }

    // Two places of one name (朝阳 in 北京 and in 辽宁): an answer asked for the one before is
    // not taken for the one after.
    void answerForTheFormerPlaceOfTheName()
    {
        const QString host = QStringLiteral("weather.test");
        OpenMeteoSource source(host, host);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const WeatherPlace inBeijing{QStringLiteral("朝阳"), QStringLiteral("101010300"), QStringLiteral("39.92"),
                                     QStringLiteral("116.44"), QString()};
        const WeatherPlace inLiaoning{QStringLiteral("朝阳"), QStringLiteral("101071201"), QStringLiteral("41.57"),
                                      QStringLiteral("120.45"), QString()};
        const QVector<WeatherRequest> former = source.requests(inBeijing, now, true);
        QCOMPARE(former.size(), 2);
        QCOMPARE(source.requests(inLiaoning, now, true).size(), 2);

        WeatherReply late;
        late.request = former.first();
        late.outcome = WeatherReply::Outcome::Answered;
        late.status = 200;
        late.body = openMeteoAnswer("forecast-beijing.json");
        QVERIFY(!source.take(late, now).shown);
    }

    // A busy service (429, 503) holds back the refresh timer for the back-off's wait, or for
    // as long as its answer asks when that is longer; a refresh from the menu asks at once.
    void busyServiceWaits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("airBusyToo");
        QTest::addColumn<int>("wait");

        QTest::newRow("overloaded") << 503 << QByteArray(R"({"error":true,"reason":"The service is overloaded"})")
                                    << QByteArray() << false << 500;
        QTest::newRow("past the minute's limit")
            << 429 << QByteArray(R"({"error":true,"reason":"Minutely API request limit exceeded. Please try again in one minute."})")
            << QByteArray() << false << 60000;
        QTest::newRow("past the day's limit")
            << 429 << QByteArray(R"({"error":true,"reason":"Daily API request limit exceeded. Please try again tomorrow."})")
            << QByteArray() << false << 3600000;
        QTest::newRow("a Retry-After") << 429 << QByteArray(R"({"error":true,"reason":"?"})")
                                       << QByteArray("Retry-After: 120\r\n") << false << 120000;
        QTest::newRow("a Retry-After past a day: a day")
            << 429 << QByteArray(R"({"error":true,"reason":"?"})") << QByteArray("Retry-After: 90000\r\n") << false
            << 24 * 3600 * 1000;
        QTest::newRow("a Retry-After shorter than the back-off")
            << 503 << QByteArray() << QByteArray("Retry-After: 0\r\n") << false << 500;
        // Both answers of one refresh busy: one wait for the two, not the second step of the back-off.
        QTest::newRow("both services overloaded")
            << 503 << QByteArray(R"({"error":true,"reason":"The service is overloaded"})") << QByteArray() << true << 500;
    }
    void busyServiceWaits()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, headers);
        QFETCH(bool, airBusyToo);
        QFETCH(int, wait);
        forecast = {status, body, 0, false, headers};
        if (airBusyToo)
            airQuality = forecast;
        // The busy forecast answers last, so that the wait starts only once the air is in:
        // a short wait must not end before the test has had its look.
        forecast.held = true;
        Weather block;
        serve(block);
        client(block)->setRetryDelays(500, 5000);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        stub().releaseHeld();
        QVERIFY(handled(block, finished, 2));
        auto *retry = block.findChild<QTimer *>(QStringLiteral("retryTimer"));
        QVERIFY(retry->isActive());
        QCOMPARE(retry->interval(), wait);
        QCOMPARE(display(block).weather->text(), loading1);

        // The timer keeps to the wait; the menu does not.
        block.refreshIfDue();
        QCOMPARE(client(block)->requestsInFlight(), 0);
        forecast = {200, openMeteoAnswer("forecast-beijing.json"), 0, false, {}};
        airQuality = {200, openMeteoAnswer("air-quality-beijing.json"), 0, false, {}};
        if (wait > 1000) {
            block.reflashWeather();
            QVERIFY(handled(block, finished, 4));
        } else {
            // The wait over, what is due is asked for: the forecast, and the air only if it
            // was busy too.
            QVERIFY(handled(block, finished, airBusyToo ? 4 : 3, 5000));
            QCOMPARE(targetsStartingWith(stub().targets, airQualityPath).size(), airBusyToo ? 2 : 1);
        }
        QCOMPARE(display(block).weather->text(), QStringLiteral("阴 | 良"));
        QVERIFY(!retry->isActive());
    }

    // Both services failing at once, again and again: one wait for the two each time, the
    // back-off's next, whether the service is busy and names no wait or the network fails
    // them on the way, and each wait ends in one request to each service. The refresh timer
    // keeps to the wait of a busy service, which is then asked some 8 times in its first 70 s.
    void waitsForWhatFailsTogether_data()
    {
        QTest::addColumn<bool>("listening"); // false: nothing listens where the block asks
        QTest::newRow("busy, no reason given") << true;
        QTest::newRow("nothing listening") << false;
    }
    void waitsForWhatFailsTogether()
    {
        QFETCH(bool, listening);
        forecast = {503, {}, 0, false, {}};
        airQuality = forecast;
        QString host = stub().host();
        if (!listening) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        }
        Weather block;
        askKeyless(block, host, host);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        auto *retry = block.findChild<QTimer *>(QStringLiteral("retryTimer"));
        int replies = 0;
        for (const int wait : {5000, 15000, 45000, 135000, 180000}) {
            QVERIFY(handled(block, finished, replies += 2));
            QVERIFY(retry->isActive());
            QCOMPARE(retry->interval(), wait);
            if (listening) {
                block.refreshIfDue();
                QCOMPARE(client(block)->requestsInFlight(), 0);
            }
            retry->start(0); // the wait is over
        }
        QVERIFY(handled(block, finished, replies += 2));
        QCOMPARE(finished.size(), 12);
        if (listening)
            QCOMPARE(stub().targets.size(), 12);
    }
};

QTEST_MAIN(TestDefaultSource)
#include "tst_defaultsource.moc"
