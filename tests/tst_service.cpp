#include "servicesettings.h"
#include "weather.h"

#include "httpsstub.h"
#include "messagelog.h"
#include "openmeteofixtures.h"
#include "testhome.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(HttpsStub::Answer)
Q_DECLARE_METATYPE(std::optional<ServiceSettings::Source>)

namespace {
const QByteArray sampleAnswer = R"({"wea":"A","air_level":"B","tem":"25","city":"C","wea_img":"qing"})";
const QByteArray defaultCityTarget = "/api/?version=v6&cityid=101260201";
// A key the output must never show.
const QByteArray secret = "s3cr3t-KEY-7f3a";
constexpr int ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr int shared = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QTimer *retryTimer(Weather &block)
{
    return block.findChild<QTimer *>(QStringLiteral("retryTimer"));
}

// The owner's, the group's and the others' bits, as the file has them.
int mode(const QString &path)
{
    return int(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
}

// A port on 127.0.0.1 where nothing listens: taken by a server that then closes.
quint16 closedPort(HttpsStub &server)
{
    server.start();
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
}

class TestService : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    QScopedPointer<WeatherService> service;
    HttpsStub *stub = nullptr; // the service's

    void writeSettings(const QByteArray &content, int permissions = shared)
    {
        QDir().mkpath(home.configDir());
        QFile file(home.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::Permissions(permissions)));
    }
    // Points the settings file at a port where `late` is not listening yet, for the test to
    // start it there once the block has met the refusal; returns that port.
    quint16 serviceComingLater(HttpsStub &late)
    {
        const quint16 port = closedPort(late);
        writeSettings("[weather]\nHost=127.0.0.1:" + QByteArray::number(port) + "\n");
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        return port;
    }
    QByteArray stubSettings(const QByteArray &more = QByteArray()) const
    {
        return "[weather]\nHost=" + stub->host().toLatin1() + "\n" + more;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply *>();
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
        stub = &service->server();
    }
    // No service unless a test takes the host from the file (qunsetenv): a build with a host
    // compiled in is then never asked.
    void init()
    {
        qputenv("QUORVELDESK_WEATHER_HOST", "");
        stub->targets.clear();
        stub->setAnswer({200, sampleAnswer, 0, false, {}});
        QFile::remove(home.settingsFile());
    }
    void cleanupTestCase() { qputenv("QUORVELDESK_WEATHER_HOST", ""); }

    void plainHost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");

        QTest::newRow("name") << "weather.example.org" << true;
        QTest::newRow("single label") << "localhost" << true;
        QTest::newRow("name and port") << "weather.example.org:8443" << true;
        QTest::newRow("address and port") << "127.0.0.1:4433" << true;
        QTest::newRow("IPv6 in brackets") << "[::1]" << true;
        QTest::newRow("IPv6 and port") << "[2001:db8::1]:8443" << true;
        QTest::newRow("hyphen inside a label") << "my-weather.example.org" << true;
        QTest::newRow("highest port") << "example.org:65535" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("scheme") << "https://example.org" << false;
        QTest::newRow("path") << "example.org/api" << false;
        QTest::newRow("query") << "example.org?appid=1" << false;
        QTest::newRow("fragment") << "example.org#x" << false;
        QTest::newRow("user") << "me@example.org" << false;
        QTest::newRow("user and password") << "me:pw@example.org" << false;
        QTest::newRow("empty port") << "example.org:" << false;
        QTest::newRow("port zero") << "example.org:0" << false;
        QTest::newRow("port too high") << "example.org:65536" << false;
        QTest::newRow("two ports") << "example.org:80:81" << false;
        QTest::newRow("port not a number") << "example.org:https" << false;
        QTest::newRow("port in other digits") << "example.org:８０" << false;
        QTest::newRow("space around") << " example.org" << false;
        QTest::newRow("space inside") << "weather example.org" << false;
        QTest::newRow("empty label") << "weather..org" << false;
        QTest::newRow("leading dot") << ".example.org" << false;
        QTest::newRow("trailing dot") << "example.org." << false;
        QTest::newRow("label begins with a hyphen") << "-weather.example.org" << false;
        QTest::newRow("label ends with a hyphen") << "weather-.example.org" << false;
        QTest::newRow("underscore") << "weather_1.example.org" << false;
        QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + QStringLiteral(".org") << false;
        QTest::newRow("label of 63") << QString(63, QLatin1Char('a')) + QStringLiteral(".org") << true;
        QTest::newRow("name of 254") << QStringLiteral("a.").repeated(127) << false;
        QTest::newRow("not ASCII") << "天气.example.org" << false;
        QTest::newRow("unclosed bracket") << "[::1:8443" << false;
        QTest::newRow("IPv4 in brackets") << "[127.0.0.1]" << false;
        QTest::newRow("after the bracket") << "[::1]x" << false;
        QTest::newRow("percent") << "exa%6Dple.org" << false;
    }
    void plainHost()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QCOMPARE(ServiceSettings::isPlainHost(text), plain);
    }

    void hostPrecedence_data()
    {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("fromFile");
        QTest::addColumn<QString>("compiledIn");
        QTest::addColumn<QString>("host");

        const std::optional<QString> unset;
        const QString env = QStringLiteral("env.example.org:1"), file = QStringLiteral("file.example.org:2"),
                      built = QStringLiteral("built.example.org");
        QTest::newRow("environment over all") << std::optional(env) << file << built << env;
        QTest::newRow("environment set empty: none") << std::optional(QString()) << file << built << QString();
        QTest::newRow("file over the compiled-in") << unset << file << built << file;
        QTest::newRow("compiled-in last") << unset << QString() << built << built;
        QTest::newRow("none at all") << unset << QString() << QString() << QString();
        // A mistaken value is not passed over for the next one: the panel would then ask a
        // server the user did not choose. The block then has no host.
        QTest::newRow("mistaken file value decides") << unset << "https://x" << built << "https://x";
    }
    void hostPrecedence()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, fromFile);
        QFETCH(QString, compiledIn);
        QFETCH(QString, host);
        QCOMPARE(ServiceSettings::chooseHost(environment, fromFile, compiledIn), host);
    }

    // The same order through the block, with the variable and the file as a user sets them.
    void blockHost_data()
    {
        QTest::addColumn<QByteArray>("environment"); // "unset" for none
        QTest::addColumn<QByteArray>("fileHost");
        QTest::addColumn<bool>("asksTheStub");

        QTest::newRow("the file's") << QByteArray("unset") << QByteArray("STUB") << true;
        QTest::newRow("the environment over the file") << QByteArray("STUB") << QByteArray("127.0.0.1:1") << true;
        QTest::newRow("an empty environment: none") << QByteArray("") << QByteArray("STUB") << false;
        QTest::newRow("a file host with a scheme: none") << QByteArray("unset") << QByteArray("https://STUB") << false;
        QTest::newRow("a file host with a path: none") << QByteArray("unset") << QByteArray("STUB/api") << false;
        QTest::newRow("an environment with a user: none") << QByteArray("me@STUB") << QByteArray("STUB") << false;
    }
    void blockHost()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, fileHost);
        QFETCH(bool, asksTheStub);

        const QByteArray host = stub->host().toLatin1();
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        if (environment != "unset")
            qputenv("QUORVELDESK_WEATHER_HOST", environment.replace("STUB", host));
        writeSettings("[weather]\nHost=" + fileHost.replace("STUB", host) + "\n");
        MessageLog log;
        Weather block;
        QCOMPARE(block.service().host, asksTheStub ? stub->host() : QString());
        QCOMPARE(asking(block)->hasNetwork(), asksTheStub);
        if (asksTheStub)
            QTRY_COMPARE(stub->targets, QList<QByteArray>{defaultCityTarget});
        QVERIFY(stub->targets.isEmpty() || asksTheStub);
        // A mistaken value may hold a user name: it is not written out.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("me@")), qPrintable(line));
    }

    void sourceChoice_data()
    {
        QTest::addColumn<std::optional<QString>>("environment");
        QTest::addColumn<QString>("fromFile");
        QTest::addColumn<bool>("v6HostSet");
        QTest::addColumn<std::optional<ServiceSettings::Source>>("source");

        using Source = ServiceSettings::Source;
        const std::optional<QString> unset;
        const std::optional<Source> mistaken;
        QTest::newRow("nothing set: the keyless one") << unset << QString() << false << std::optional(Source::OpenMeteo);
        QTest::newRow("a v6 host set: v6") << unset << QString() << true << std::optional(Source::V6);
        QTest::newRow("the file over the host") << unset << "open-meteo" << true << std::optional(Source::OpenMeteo);
        QTest::newRow("the environment over the file") << std::optional(QStringLiteral("v6")) << "none" << false
                                                       << std::optional(Source::V6);
        QTest::newRow("an empty environment counts as unset") << std::optional(QString()) << "none" << true
                                                              << std::optional(Source::None);
        QTest::newRow("any case, blanks around") << unset << " Open-Meteo " << true << std::optional(Source::OpenMeteo);
        // As with the host, a mistaken name asks no service rather than another one.
        QTest::newRow("a name that is no source") << unset << "openmeteo" << true << mistaken;
        QTest::newRow("a mistaken environment") << std::optional(QStringLiteral("yes")) << "v6" << true << mistaken;
    }
    void sourceChoice()
    {
        QFETCH(std::optional<QString>, environment);
        QFETCH(QString, fromFile);
        QFETCH(bool, v6HostSet);
        QFETCH(std::optional<ServiceSettings::Source>, source);
        QCOMPARE(ServiceSettings::chooseSource(environment, fromFile, v6HostSet), source);
    }

    // The same through the block: which service the test's server hears from, as the file
    // and the environment name them.
    void blockSource_data()
    {
        QTest::addColumn<QByteArray>("environment"); // "unset" for none
        QTest::addColumn<QByteArray>("file");        // STUB: the test's server
        QTest::addColumn<QByteArray>("asked");       // the start of the first target; empty for none

        const QByteArray v6 = "/api/?version=v6&cityid=101260201";
        const QByteArray forecast = "/v1/forecast?latitude=27.7066&longitude=106.9373";
        const QByteArray stubHosts = "ForecastHost=STUB\nAirQualityHost=STUB\n";
        QTest::newRow("a v6 host: v6") << QByteArray("unset") << "Host=STUB\n" + stubHosts << v6;
        QTest::newRow("no v6 host: the keyless one, its hosts from the file")
            << QByteArray("unset") << stubHosts << forecast;
        QTest::newRow("chosen in the file over a v6 host")
            << QByteArray("unset") << "Source=open-meteo\nHost=STUB\n" + stubHosts << forecast;
        QTest::newRow("chosen in the environment over the file")
            << QByteArray("v6") << "Source=open-meteo\nHost=STUB\n" + stubHosts << v6;
        QTest::newRow("none") << QByteArray("unset") << "Source=none\nHost=STUB\n" + stubHosts << QByteArray();
    }
    void blockSource()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, asked);
        const auto restore = qScopeGuard([] {
            qunsetenv("QUORVELDESK_WEATHER_SOURCE");
            qputenv("QUORVELDESK_FORECAST_HOST", "");
            qputenv("QUORVELDESK_AIR_QUALITY_HOST", "");
        });
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        qunsetenv("QUORVELDESK_FORECAST_HOST");
        qunsetenv("QUORVELDESK_AIR_QUALITY_HOST");
        if (environment != "unset")
            qputenv("QUORVELDESK_WEATHER_SOURCE", environment);
        writeSettings("[weather]\n" + file.replace("STUB", stub->host().toLatin1()));
        Weather block;
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        if (asked.isEmpty()) {
            QVERIFY(!client(block)->hasNetwork());
            return;
        }
        const auto wasAsked = [&] {
            return std::any_of(stub->targets.cbegin(), stub->targets.cend(),
                               [&](const QByteArray &target) { return target.startsWith(asked); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(wasAsked(), 10000);
    }

    // A keyless host that is more than a host and a port is said once, never written out. A
    // forecast host so gives no weather, and the air, which shows nothing alone, is not asked
    // either; an air-quality host so leaves the weather to show alone.
    void mistakenKeylessHost_data()
    {
        QTest::addColumn<QByteArray>("file"); // STUB: the test's server
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("forecastAsked");

        const QString forecast = QStringLiteral("the forecast host is no host name");
        QTest::newRow("a forecast host with a path") << QByteArray("ForecastHost=STUB/v1\nAirQualityHost=STUB\n")
                                                     << forecast << false;
        QTest::newRow("a forecast host with a user") << QByteArray("ForecastHost=me@STUB\nAirQualityHost=STUB\n")
                                                     << forecast << false;
        // (Of another length than the row before: Qt keeps a file it parsed while its size and
        // time stay the same.)
        QTest::newRow("an air-quality host with a password") << QByteArray("ForecastHost=STUB\nAirQualityHost=me:pw@STUB\n")
                                                             << "the air-quality host is no host name" << true;
    }
    void mistakenKeylessHost()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, said);
        QFETCH(bool, forecastAsked);
        const auto restore = qScopeGuard([] {
            qputenv("QUORVELDESK_FORECAST_HOST", "");
            qputenv("QUORVELDESK_AIR_QUALITY_HOST", "");
        });
        qunsetenv("QUORVELDESK_FORECAST_HOST");
        qunsetenv("QUORVELDESK_AIR_QUALITY_HOST");
        writeSettings("[weather]\n" + file.replace("STUB", stub->host().toLatin1()));
        stub->setAnswer({200, openMeteoAnswer("forecast-beijing.json"), 0, false, {}});
        MessageLog log;
        Weather block;
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY2(log.lines().filter(said).size() == 1, qPrintable(log.lines().join(QLatin1Char('\n'))));
        QCOMPARE(client(block)->hasNetwork(), forecastAsked);
        if (forecastAsked) {
            QVERIFY(handled(block, finished, 1));
            QCOMPARE(stub->targets.size(), 1);
            QVERIFY(stub->targets.first().startsWith("/v1/forecast?"));
            QCOMPARE(display(block).weather->text(), QStringLiteral("阴"));
        }
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1Char('@')) && !line.contains(QLatin1String("/v1")), qPrintable(line));
    }

    // The file is read at start, like the city: an edit while the panel runs counts from
    // the next start.
    void fileReadAtStart()
    {
        writeSettings(stubSettings("Query=a=1\n"));
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        Weather block;
        QTRY_COMPARE(stub->targets.size(), 1);
        writeSettings("[weather]\nHost=127.0.0.1:1\nQuery=b=2\n");
        block.reflashWeather();
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.last(), defaultCityTarget + "&a=1");
        Weather next;
        QCOMPARE(next.service().host, QStringLiteral("127.0.0.1:1"));
        QCOMPARE(next.service().query, QStringLiteral("b=2"));
    }

    // What the stub sees, for Query values as a user writes them in the file: the service's
    // items after the panel's, in their order, encoded once.
    void requestWithExtraItems_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("extra");

        QTest::newRow("no Query") << QByteArray() << QByteArray();
        QTest::newRow("empty Query") << QByteArray("Query=") << QByteArray();
        QTest::newRow("key and secret") << QByteArray("Query=appid=12&appsecret=Ab9") << QByteArray("&appid=12&appsecret=Ab9");
        QTest::newRow("in their order") << QByteArray("Query=z=1&a=2&m=3") << QByteArray("&z=1&a=2&m=3");
        QTest::newRow("a key twice") << QByteArray("Query=k=1&k=2") << QByteArray("&k=1&k=2");
        QTest::newRow("already encoded stays") << QByteArray("Query=k=a%2Bb%26c") << QByteArray("&k=a%2Bb%26c");
        QTest::newRow("a space is encoded") << QByteArray("Query=\"k=a b\"") << QByteArray("&k=a%20b");
        QTest::newRow("Chinese is encoded") << QByteArray("Query=k=\\x4e2d") << QByteArray("&k=%E4%B8%AD");
        QTest::newRow("a leading ampersand") << QByteArray("Query=&k=1") << QByteArray("&k=1");
        QTest::newRow("quoted") << QByteArray("Query=\"appid=1&appsecret=2\"") << QByteArray("&appid=1&appsecret=2");
        QTest::newRow("a lone percent") << QByteArray("Query=p=100%") << QByteArray("&p=100%25");
        QTest::newRow("percent before no hex") << QByteArray("Query=p=%zz") << QByteArray("&p=%25zz");
        QTest::newRow("a hash is no fragment") << QByteArray("Query=k=a#b") << QByteArray("&k=a%23b");
        QTest::newRow("brackets and quotes") << QByteArray("Query=\"k=[\\\"<>]\"") << QByteArray("&k=%5B%22%3C%3E%5D");
        QTest::newRow("plus and slash kept") << QByteArray("Query=k=a+b/c:d@e") << QByteArray("&k=a+b/c:d@e");
        QTest::newRow("comma, unquoted") << QByteArray("Query=k=a,b") << QByteArray("&k=a,b");
        QTest::newRow("commas, quoted") << QByteArray("Query=\"k=1,2\"") << QByteArray("&k=1,2");
        QTest::newRow("semicolon, quoted") << QByteArray("Query=\"k=a;b\"") << QByteArray("&k=a;b");
        QTest::newRow("empty items dropped") << QByteArray("Query=&a=1&&b=2&") << QByteArray("&a=1&b=2");
        QTest::newRow("leading question mark") << QByteArray("Query=?a=1") << QByteArray("&a=1");
        QTest::newRow("spaces around items") << QByteArray("Query=\" a=1 & b=2 \"") << QByteArray("&a=1&b=2");
        QTest::newRow("an item without a value") << QByteArray("Query=flag&a=1") << QByteArray("&flag&a=1");
    }
    void requestWithExtraItems()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, extra);

        writeSettings(stubSettings(line + "\n"));
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        Weather block;
        QTRY_COMPARE(stub->targets.size(), 1);
        QCOMPARE(stub->targets.first(), defaultCityTarget + extra);
    }

    // Nothing the panel writes shows the key when the request fails, refused or meeting a
    // certificate it does not trust.
    void keyNotInTheOutput_data()
    {
        QTest::addColumn<QString>("server"); // refused, untrusted
        QTest::newRow("refused") << "refused";
        QTest::newRow("untrusted certificate") << "untrusted";
    }
    void keyNotInTheOutput()
    {
        QFETCH(QString, server);

        HttpsStub untrusted(service->untrustedCertificateDir());
        QString host;
        if (server == QLatin1String("refused"))
            host = QStringLiteral("127.0.0.1:%1").arg(closedPort(untrusted));
        if (server == QLatin1String("untrusted")) {
            QVERIFY(untrusted.start());
            host = untrusted.host();
        }
        writeSettings("[weather]\nHost=" + host.toLatin1() + "\nQuery=appid=me&appsecret=" + secret + "\n", ownerOnly);
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        MessageLog log;
        {
            Weather block;
            QSignalSpy finished(asking(block), &WeatherClient::finished);
            QVERIFY(handled(block, finished, 1));
            QVERIFY(retryTimer(block)->isActive());
        }
        QVERIFY2(!log.lines().filter(QStringLiteral("request failed")).isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }

    void filePrivacy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("atStart");

        const QByteArray query = "[weather]\nQuery=appid=1\n";
        QTest::newRow("query items, readable by all: made private") << query << shared << ownerOnly;
        QTest::newRow("query items, group writable: made private")
            << query << (ownerOnly | int(QFileDevice::WriteGroup)) << ownerOnly;
        QTest::newRow("query items, private: kept") << query << ownerOnly << ownerOnly;
        QTest::newRow("no query items: left as it is") << QByteArray("[weather]\nUnknown=1\n") << shared << shared;
        QTest::newRow("empty Query: left as it is") << QByteArray("[weather]\nQuery=\n") << shared << shared;
        QTest::newRow("Query in another group: left as it is") << QByteArray("[other]\nQuery=appid=1\n") << shared << shared;
    }
    void filePrivacy()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, before);
        QFETCH(int, atStart);

        writeSettings(content, before);
        Weather block;
        QCOMPARE(mode(home.settingsFile()), atStart);

        // Loosened while the panel runs: the next write makes it private again; a file
        // without query items keeps the mode it was given.
        QVERIFY(QFile::setPermissions(home.settingsFile(), QFileDevice::Permissions(shared)));
        block.setCurrentCity(QStringLiteral("北京"));
        QCOMPARE(mode(home.settingsFile()), atStart == ownerOnly ? ownerOnly : shared);
    }

    // The panel writes the city; everything else in the file stays as it was.
    void keysKeptOnWrite()
    {
        writeSettings("[General]\ntop=1\n"
                      "[weather]\nCurrentCity=\\x671d\\x9633\nCurrentCityId=101010300\n"
                      "Host=" + stub->host().toLatin1() + "\n"
                      "Query=\"appid=1&appsecret=a;b,c%3D\"\nUnknown=\\x5317\\x4eac\nList=a, b\n"
                      "[other]\nkey=value\n", ownerOnly);
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        QMap<QString, QVariant> before;
        {
            const QSettings settings(home.settingsFile(), QSettings::IniFormat);
            for (const QString &key : settings.allKeys())
                before.insert(key, settings.value(key));
        }
        QCOMPARE(before.value(QStringLiteral("weather/Query")).toString(), QStringLiteral("appid=1&appsecret=a;b,c%3D"));

        {
            Weather block;
            QTRY_COMPARE(stub->targets.size(), 1);
            block.setCurrentCity(QStringLiteral("北京"));
            QTRY_COMPARE(stub->targets.size(), 2);
        }
        const QSettings settings(home.settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("北京"));
        before.insert(QStringLiteral("weather/CurrentCity"), QStringLiteral("北京"));
        before.remove(QStringLiteral("weather/CurrentCityId")); // typed, not picked: the name decides
        QStringList keys = settings.allKeys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(before.keyBegin(), before.keyEnd()));
        for (const QString &key : keys)
            QVERIFY2(settings.value(key) == before.value(key), qPrintable(key));
        QCOMPARE(mode(home.settingsFile()), ownerOnly);

        // The next start reads the same service and items back.
        Weather again;
        QTRY_COMPARE(stub->targets.size(), 3);
        const QByteArray items = "&appid=1&appsecret=a;b,c%3D";
        QCOMPARE(stub->targets.at(0), "/api/?version=v6&cityid=101010300" + items);
        QCOMPARE(stub->targets.at(1), "/api/?version=v6&cityid=101010100" + items);
        QCOMPARE(stub->targets.at(2), "/api/?version=v6&cityid=101010100" + items);
    }

    // Failures and whole answers as the block meets them: which ones it asks again after.
    void retryAfter_data()
    {
        QTest::addColumn<QString>("server"); // stub, refused, untrusted, mute (takes connections, never shakes hands)
        QTest::addColumn<HttpsStub::Answer>("answer");
        QTest::addColumn<bool>("retried");

        HttpsStub::Answer good{200, sampleAnswer, 0, false, {}};
        QTest::newRow("connection refused") << "refused" << good << true;
        QTest::newRow("certificate not trusted") << "untrusted" << good << true;
        // Silence before the handshake may be the network's; after it, the server's, as with a
        // header line that never ends (Qt counts no header bytes as data).
        QTest::newRow("no handshake in time") << "mute" << good << true;
        HttpsStub::Answer silent;
        silent.neverAnswer = true;
        QTest::newRow("no answer in time") << "stub" << silent << false;
        HttpsStub::Answer cut = good;
        cut.cutAfter = 10;
        QTest::newRow("cut off halfway") << "stub" << cut << true;

        QTest::newRow("a good answer") << "stub" << good << false;
        QTest::newRow("not an object") << "stub" << HttpsStub::Answer{200, "[1]", 0, false, {}} << false;
        QTest::newRow("not found") << "stub" << HttpsStub::Answer{404, "no such page", 0, false, {}} << false;
    }
    void retryAfter()
    {
        QFETCH(QString, server);
        QFETCH(HttpsStub::Answer, answer);
        QFETCH(bool, retried);

        HttpsStub other(service->untrustedCertificateDir());
        QString host = stub->host();
        if (server == QLatin1String("refused"))
            host = QStringLiteral("127.0.0.1:%1").arg(closedPort(other));
        if (server == QLatin1String("untrusted") || server == QLatin1String("mute")) {
            other.setHandshakes(server == QLatin1String("untrusted"));
            QVERIFY(other.start());
            host = other.host();
        }
        stub->setAnswer(answer);
        writeSettings("[weather]\nHost=" + host.toLatin1() + "\n");
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        Weather block;
        // Short limits only where the row is about them: elsewhere a slow handshake on a
        // loaded or sanitized machine would turn into a time-out, which is retried. A silent
        // server is only told from a slow network once the handshake is done, which on such
        // a machine can take more than 300 ms.
        if (server == QLatin1String("mute"))
            client(block)->setRequestTimeouts(300, 600);
        else if (answer.neverAnswer)
            client(block)->setRequestTimeouts(3000, 6000);
        else
            client(block)->setRequestTimeouts(20000, 40000);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(retryTimer(block)->isActive(), retried);
        if (retried)
            QCOMPARE(retryTimer(block)->interval(), BackOff::firstDefaultMs);
    }

    // The back-off as the block lives it, its clock moved on by the test: each failure in a
    // row waits longer, up to the refresh period; a success starts the count afresh, and a
    // refresh in between replaces the try that was to come, leaving one request in flight.
    void backOffSequence()
    {
        HttpsStub late(service->certificateDir());
        const quint16 port = serviceComingLater(late);
        Weather block;
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QTimer *retry = retryTimer(block);
        int failures = 0;
        for (int expected : {5000, 15000, 45000, 135000, 180000, 180000}) {
            QVERIFY(handled(block, finished, ++failures));
            QVERIFY(retry->isActive());
            QCOMPARE(retry->interval(), expected);
            retry->start(0); // the wait is over
        }
        QVERIFY(handled(block, finished, ++failures));
        QCOMPARE(retry->interval(), 180000);
        QCOMPARE(finished.size(), 7);

        // The service comes up; the refresh asks (here: the menu's), and once only.
        QVERIFY(late.start(port));
        late.setAnswer({200, sampleAnswer, 0, false, {}});
        block.reflashWeather();
        QVERIFY(handled(block, finished, 6));
        QCOMPARE(late.targets.size(), 1);
        QCOMPARE(display(block).weather->text(), QStringLiteral("A | B"));
        QVERIFY(!retry->isActive());

        // Down again: the count starts over, and a refresh while a try waits replaces it.
        late.close();
        block.reflashWeather();
        QVERIFY(handled(block, finished, 7));
        QVERIFY(retry->isActive());
        QCOMPARE(retry->interval(), 5000);
        QVERIFY(late.start(port));
        HttpsStub::Answer held{200, sampleAnswer, 0, false, {}};
        held.held = true;
        late.setAnswer(held);
        block.reflashWeather();
        QVERIFY(!retry->isActive());
        QTRY_COMPARE(late.targets.size(), 2);
        QCOMPARE(client(block)->requestsInFlight(), 1);
        late.releaseHeld();
        QVERIFY(handled(block, finished, 8));
        QVERIFY(!retry->isActive());
    }

    // A request for the city from before a change and back fails after the newest one was
    // answered: nothing is asked again for it.
    void lateFailureOfAnOlderRequest()
    {
        int count = 0;
        stub->setAnswerFor([&count](const QByteArray &) {
            HttpsStub::Answer answer{200, sampleAnswer, 0, false, {}};
            answer.neverAnswer = count++ == 0;
            return answer;
        });
        writeSettings(stubSettings());
        qunsetenv("QUORVELDESK_WEATHER_HOST");
        Weather block;
        // Long enough for the two later requests' handshakes on a slow machine, so that the
        // first request is the only one that can fail.
        client(block)->setRequestTimeouts(5000, 10000);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QTRY_COMPARE(stub->targets.size(), 1);
        block.setCurrentCity(QStringLiteral("北京"));
        block.setCurrentCity(QStringLiteral("遵义"));
        QVERIFY(handled(block, finished, 3));
        QCOMPARE(stub->targets.size(), 3);
        QCOMPARE(display(block).weather->text(), QStringLiteral("A | B"));
        QVERIFY(!retryTimer(block)->isActive());
    }

    // A try waiting for a city the user has since left is not made: the change asks.
    void cityChangeReplacesTheTry()
    {
        HttpsStub late(service->certificateDir());
        const quint16 port = serviceComingLater(late);
        Weather block;
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QVERIFY(retryTimer(block)->isActive());
        QVERIFY(late.start(port));
        block.setCurrentCity(QStringLiteral("北京"));
        QVERIFY(!retryTimer(block)->isActive());
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(late.targets, QList<QByteArray>{"/api/?version=v6&cityid=101010100"});
    }
};

QTEST_MAIN(TestService)
#include "tst_service.moc"
