#include "backoff.h"
#include "changcity.h"
#include "weather.h"
#include "weatheranswer.h"
#include "weatherpicture.h"
#include "widget.h"

#include "httpsstub.h"
#include "menus.h"
#include "messagelog.h"
#include "pictures.h"
#include "testhome.h"
#include "weatherdisplay.h"
#include "weatherservice.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

// Lets an Answer travel in a QVariant, which the data table of noRetryAfterAnAnswer needs for its
// column. The macro has to stand outside every namespace and before that use.
Q_DECLARE_METATYPE(HttpsStub::Answer)

namespace {
const QByteArray sampleAnswer = R"({"wea":"A","air_level":"B","tem":"25","city":"C","wea_img":"qing"})";
const QString loading1 = QStringLiteral("加载中1");
const QString loading2 = QStringLiteral("加载中2");

// Lines this high leave half of a 31 px block to the picture beside them.
constexpr int smallFontPixels = 8;

// Takes the font by value, so the caller's font keeps its size.
QFont withPixelSize(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

// Makes the directory first, since opening a file for writing does not create it. True means that
// all the bytes were accepted; the file is closed when the function returns, before a block reads
// it.
bool writeSettings(const TestHome &home, const QByteArray &content)
{
    QDir().mkpath(home.configDir());
    QFile file(home.settingsFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Whether libcurl is loaded in this process.
bool curlLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
}

// The requests in flight: each request goes out at once, so the count right after a trigger
// tells how many requests it sent.
int replies(Weather &block)
{
    return client(block)->requestsInFlight();
}
}

class TestWeatherClient : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    QScopedPointer<WeatherService> service;
    HttpsStub *stub = nullptr;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply *>();
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
        stub = &service->server();
    }
    void init()
    {
        stub->targets.clear();
        stub->setAnswer({200, sampleAnswer, 0, false, {}});
        QFile::remove(home.settingsFile());
    }

    void requestForTheDefaultCity()
    {
        const bool loadedBefore = curlLoaded();
        Weather block;
        askV6(block, stub->host());
        // Sent from the event loop, after the panel's first paint, and not before: until then
        // no transport is made, nor its library loaded.
        QVERIFY(!block.client()->hasNetwork());
        QCOMPARE(curlLoaded(), loadedBefore);
        QTRY_COMPARE(stub->targets.size(), 1);
        QVERIFY(curlLoaded());
        QCOMPARE(stub->targets.first(), QByteArray("/api/?version=v6&cityid=101260201"));
        // The body as it is: nothing is inflated, and the size cap counts what is held.
        QVERIFY2(stub->lastRequest.toLower().contains("\r\naccept-encoding: identity"), stub->lastRequest.constData());
        QCOMPARE(block.getAPIUrl(QStringLiteral("遵义")),
                 QStringLiteral("https://%1/api/?version=v6&cityid=101260201").arg(stub->host()));
    }

    // Qt's bearer plugins would track whether the machine is online, which the block has no
    // use for; the plugins of every other kind are found as before.
    void noBearerPlugins()
    {
        const QStringList paths = QCoreApplication::libraryPaths();
        Weather block;
        askV6(block, stub->host());
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(display(block).weather->text(), QStringLiteral("A | B"));
        QCOMPARE(QCoreApplication::libraryPaths(), paths);
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QByteArrayList bearers;
        for (const QByteArray &line : maps.readAll().split('\n'))
            if (line.contains("/bearer/"))
                bearers.append(line.mid(line.lastIndexOf(' ') + 1));
        QVERIFY2(bearers.isEmpty(), bearers.join(", ").constData());
    }

    void unknownCitySendsTheErrorText()
    {
        Weather block;
        askV6(block, stub->host());
        QTRY_COMPARE(stub->targets.size(), 1);
        block.setCurrentCity(QStringLiteral("火星"));
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.last(), QByteArray("/api/?version=v6&cityid=%E9%94%99%E8%AF%AF"));
    }

    void parser_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");

        QTest::newRow("sample answer") << sampleAnswer << true << "qing" << "A | B" << "25℃  C";
        // The parser passes the code on in its own letter case. What to do with an unknown
        // spelling is left to the choice of picture.
        QTest::newRow("code in other letter case")
            << QByteArray(R"({"wea":"A","wea_img":"Qing"})") << true << "Qing" << "A | " << "℃  ";
        // A missing member gives an empty text and not a refusal, so the separator and the unit
        // stand alone.
        QTest::newRow("none of the five members") << QByteArray(R"({"other":1,"more":"x"})") << true << "" << " | " << "℃  ";
        // Only strings are taken: the number 25 is not turned into text, and the second line
        // begins with the bare unit.
        QTest::newRow("temperature as a number")
            << QByteArray(R"({"tem":25,"city":"C","wea_img":"wu"})") << true << "wu" << " | " << "℃  C";
        QTest::newRow("members of other types")
            << QByteArray(R"({"wea":null,"air_level":[],"tem":{},"city":true,"wea_img":1})") << true << "" << " | " << "℃  ";
        QTest::newRow("markup stays as it is") << QByteArray(R"({"wea":"<b>x</b>"})") << true << "" << "<b>x</b> | " << "℃  ";
        QTest::newRow("empty object") << QByteArray("{}") << true << "" << " | " << "℃  ";
        QTest::newRow("array") << QByteArray(R"([{"wea":"A"}])") << false << "" << "" << "";
        QTest::newRow("plain text") << QByteArray("Service Unavailable") << false << "" << "" << "";
        // The first 30 bytes end inside the third member's name, so there is no complete object.
        QTest::newRow("truncated") << sampleAnswer.left(30) << false << "" << "" << "";
        QTest::newRow("empty body") << QByteArray() << false << "" << "" << "";
        QTest::newRow("whitespace") << QByteArray(" \n ") << false << "" << "" << "";
        QTest::newRow("error page") << QByteArray("<html>Not Found</html>") << false << "" << "" << "";
        // Anything but blanks after the object makes the whole body invalid, even though its
        // beginning could be read.
        QTest::newRow("an object, then more") << QByteArray("{} {}") << false << "" << "" << "";
    }
    void parser()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, code);
        QFETCH(QString, line1);
        QFETCH(QString, line2);

        const std::optional<WeatherAnswer> answer = parseWeatherAnswer(body);
        // Compared before the answer is used. Refused rows end at the return below, so their empty
        // text columns are never looked at.
        QCOMPARE(answer.has_value(), accepted);
        if (!answer)
            return;
        QCOMPARE(answer->pictureCode, code);
        QCOMPARE(weatherLine(*answer), line1);
        QCOMPARE(temperatureCityLine(*answer), line2);
    }

    void pictureForCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        for (const char *code : {"xue", "lei", "shachen", "wu", "bingbao", "yun", "yu", "yin", "qing"})
            QTest::newRow(code) << code << QStringLiteral(":/weather/image/%1.png").arg(QLatin1String(code));
        // Near misses: another letter case, a trailing blank, a known code cut short or made
        // longer, and texts shaped like paths. They all have to lead to the error picture, which
        // rules out matching by prefix or putting the received code into the path unchecked.
        for (const char *other : {"Qing", "", "qing ", "yunn", "y", "error", "../qing", ":/weather/image/qing.png"})
            QTest::newRow(qPrintable(QStringLiteral("other: \"%1\"").arg(QLatin1String(other))))
                << other << QStringLiteral(":/weather/image/error.png");
    }
    void pictureForCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, path);
        QCOMPARE(weatherPicturePath(code), path);
        // The path must also name a picture that is really in the program's resources; a misspelt
        // entry would otherwise pass.
        QVERIFY(QFile::exists(path));
    }

    // The picture is a square of half the block's height, whatever that height is, where the
    // font leaves that much room beside the second line; with a larger font, the most it leaves.
    void iconFollowsTheBlock_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<int>("side"); // 0: less than half the height
        QTest::newRow("the panel's height") << 46 << smallFontPixels << 23;
        QTest::newRow("taller") << 64 << smallFontPixels << 32;
        QTest::newRow("odd") << 31 << smallFontPixels << 15;
        QTest::newRow("a font that leaves less than half") << 46 << 15 << 0;
    }
    void iconFollowsTheBlock()
    {
        QFETCH(int, height);
        QFETCH(int, fontPixels);
        QFETCH(int, side);
        Weather block;
        askV6(block, stub->host());
        block.setFont(withPixelSize(block.font(), fontPixels));
        block.resize(80, height);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        const QSize icon = display(block).icon->size();
        QCOMPARE(icon.width(), icon.height());
        if (side > 0) {
            QCOMPARE(icon, QSize(side, side));
        } else {
            const int line = display(block).temperatureAndCity->sizeHint().height();
            QVERIFY2(2 * line + block.layout()->spacing() <= height && height / 2 + block.layout()->spacing() + line > height,
                     "the font does not make the case of this row");
            QVERIFY(icon.height() < height / 2);
            // Never taller than the block has room for: the picture alone would make it grow.
            QVERIFY(block.layout()->minimumSize().height() <= height);
            QVERIFY(block.layout()->minimumSize().height() > height - 3);
        }
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("image"); // empty: the display keeps its loading state
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");

        // What each body gives is the parser's table; these follow it through the block.
        QTest::newRow("sample answer") << 200 << sampleAnswer << "qing" << "A | B" << "25℃  C";
        QTest::newRow("code in other letter case")
            << 200 << QByteArray(R"({"wea":"A","wea_img":"Qing"})") << "error" << "A | " << "℃  ";
        QTest::newRow("rain") << 200 << QByteArray(R"({"wea_img":"yu"})") << "yu" << " | " << "℃  ";
        QTest::newRow("cloudy is not rain") << 200 << QByteArray(R"({"wea_img":"yun"})") << "yun" << " | " << "℃  ";
        QTest::newRow("none of the five members")
            << 200 << QByteArray(R"({"other":1,"more":"x"})") << "error" << " | " << "℃  ";
        QTest::newRow("error status with an object") << 500 << sampleAnswer << "qing" << "A | B" << "25℃  C";
        QTest::newRow("array") << 200 << QByteArray(R"([{"wea":"A"}])") << "" << loading1 << loading2;
        QTest::newRow("empty body") << 200 << QByteArray() << "" << loading1 << loading2;
        QTest::newRow("error page") << 404 << QByteArray("<html>Not Found</html>") << "" << loading1 << loading2;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, image);
        QFETCH(QString, line1);
        QFETCH(QString, line2);

        stub->setAnswer({status, body, 0, false, {}});
        Weather block;
        askV6(block, stub->host());
        block.setFont(withPixelSize(block.font(), smallFontPixels));
        block.resize(80, 46);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        const Display labels = display(block);
        QCOMPARE(labels.weather->text(), loading1);
        QCOMPARE(labels.temperatureAndCity->text(), loading2);

        QVERIFY(handled(block, finished, 1));
        QCOMPARE(labels.weather->text(), line1);
        QCOMPARE(labels.temperatureAndCity->text(), line2);
        if (image.isEmpty()) {
            QVERIFY(labels.icon->pixmap(Qt::ReturnByValue).isNull());
        } else {
            QCOMPARE(shown(labels.icon), picture(image));
            QCOMPARE(labels.icon->size(), QSize(23, 23));
            QVERIFY(labels.icon->hasScaledContents());
        }
    }

    void rejectedAnswerKeepsTheLastOne()
    {
        Weather block;
        askV6(block, stub->host());
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        stub->setAnswer({200, "not json", 0, false, {}});
        block.reflashWeather();
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(display(block).weather->text(), QStringLiteral("A | B"));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("25℃  C"));
    }

    void untrustedServerChangesNothing()
    {
        HttpsStub untrusted(service->untrustedCertificateDir());
        QVERIFY(untrusted.start());
        untrusted.setAnswer({200, sampleAnswer, 0, false, {}});
        Weather block;
        askV6(block, untrusted.host());
        QSignalSpy finished(asking(block), &WeatherClient::finished);

        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        connect(client(block), &WeatherClient::finished, this,
                [&error](const WeatherReply &reply) { error = reply.networkError; });
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(untrusted.targets.isEmpty());
        QCOMPARE(display(block).weather->text(), loading1);

        // A client trusts what its transport is handed, and nothing else.
        Weather trustingBlock;
        askV6(trustingBlock, untrusted.host());
        client(trustingBlock)->setTransportFactory(trusting(service->untrustedCertificateDir()));
        QSignalSpy trustingFinished(asking(trustingBlock), &WeatherClient::finished);
        QVERIFY(handled(trustingBlock, trustingFinished, 1));
        QCOMPARE(display(trustingBlock).weather->text(), QStringLiteral("A | B"));
        QCOMPARE(untrusted.targets.size(), 1);
    }

    // No service to ask: nothing is sent, by the first request or by a refresh, and no
    // transport is made (nor, with it, libcurl and TLS loaded) for nothing. One line says why.
    void nothingToAsk_data()
    {
        QTest::addColumn<QByteArray>("source"); // empty: not set
        QTest::addColumn<QByteArray>("host");   // the v6 host; STUB: the test's server
        QTest::addColumn<QString>("said");

        QTest::newRow("v6 with no host") << QByteArray("v6") << QByteArray() << "weather service host is not set";
        // The keyless source's hosts are set empty for every test.
        QTest::newRow("the keyless source with no hosts") << QByteArray() << QByteArray() << "forecast host is not set";
        QTest::newRow("none, with a v6 host") << QByteArray("none") << QByteArray("STUB") << "the weather source is none";
        QTest::newRow("a name that is no source") << QByteArray("v7") << QByteArray("STUB")
                                                  << "the weather source is none of open-meteo, v6 and none";
    }
    void nothingToAsk()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, host);
        QFETCH(QString, said);
        const auto restore = qScopeGuard([] {
            qputenv("QUORVELDESK_WEATHER_HOST", "");
            qunsetenv("QUORVELDESK_WEATHER_SOURCE");
        });
        qputenv("QUORVELDESK_WEATHER_HOST", host.replace("STUB", stub->host().toLatin1()));
        if (!source.isEmpty())
            qputenv("QUORVELDESK_WEATHER_SOURCE", source);
        MessageLog log;
        Weather block;
        QVERIFY(!asking(block)->hasNetwork());
        QVERIFY2(log.lines().filter(said).size() == 1, qPrintable(log.lines().join('\n')));
        block.reflashWeather();
        QVERIFY(!asking(block)->hasNetwork());
        QVERIFY(stub->targets.isEmpty());
        QCOMPARE(display(block).weather->text(), loading1);
    }

    void blockMenu()
    {
        Weather block;
        askV6(block, stub->host());
        QTRY_COMPARE(stub->targets.size(), 1);
        QMenu *menu = nullptr;
        for (int i = 0; i < 3; ++i)
            menu = openMenu(&block);
        QVERIFY(menu);
        QCOMPARE(block.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("&刷新"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("&更改城市"));

        int before = replies(block);
        action(menu, QStringLiteral("&刷新"))->trigger();
        QCOMPARE(replies(block), before + 1); // one request, however the menu is connected
        QTRY_COMPARE(stub->targets.size(), 2);

        // The dialog is made when it is first asked for.
        QVERIFY(!block.findChild<ChangCity *>());
        before = replies(block);
        action(menu, QStringLiteral("&更改城市"))->trigger();
        QCOMPARE(replies(block), before); // and no request
        auto *dialog = block.findChild<ChangCity *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("遵义"));
        dialog->close();
        menu->hide();
    }

    void panelRefreshReachesTheBlock()
    {
        Widget panel;
        askV6(weatherOf(panel), stub->host());
        QTRY_COMPARE(stub->targets.size(), 1);
        QMenu *menu = openMenu(&panel);
        QVERIFY(menu);
        Weather *block = panel.findChild<Weather *>();
        const int before = replies(*block);
        action(menu, QStringLiteral("&刷新"))->trigger();
        QCOMPARE(replies(*block), before + 1);
        QTRY_COMPARE(stub->targets.size(), 2);
        QVERIFY(stub->targets.last().endsWith("cityid=101260201"));
        menu->hide();
    }

    void timerSendsWhileAnotherIsOutstanding()
    {
        stub->setAnswer({200, {}, 0, true, {}});
        Weather block;
        askV6(block, stub->host());
        QTRY_COMPARE(stub->targets.size(), 1);
        auto *timer = block.findChild<QTimer *>(QStringLiteral("refreshTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), Weather::refreshMs);
        // Its next tick, now rather than in three minutes.
        timer->setSingleShot(true);
        timer->start(0);
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.at(1), stub->targets.at(0));
    }

    // A late answer for the former city must not replace the new city's weather: the old
    // answer is held back until the new one has been shown.
    void replyForAFormerCityIsDropped()
    {
        stub->setAnswerFor([](const QByteArray &target) {
            if (target.endsWith("cityid=101260201")) {
                HttpsStub::Answer old{200, R"({"wea":"old","city":"遵义","wea_img":"yu"})", 0, false, {}};
                old.held = true;
                return old;
            }
            return HttpsStub::Answer{200, R"({"wea":"new","city":"北京","wea_img":"qing"})", 0, false, {}};
        });
        Weather block;
        askV6(block, stub->host());
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QTRY_COMPARE(stub->targets.size(), 1);
        block.setCurrentCity(QStringLiteral("北京"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(display(block).weather->text(), QStringLiteral("new | "));
        stub->releaseHeld();
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(display(block).weather->text(), QStringLiteral("new | "));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("℃  北京"));
    }

    // The host: the environment first, then the settings file, then what the build says
    // (nothing, in a test build).
    void serviceHostPrecedence_data()
    {
        QTest::addColumn<bool>("inEnvironment");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("host");

        const QByteArray withHost = "[weather]\nCurrentCity=x\nHost=file.example:8443\n";
        QTest::newRow("environment over file") << true << QByteArray("env.example:1") << withHost << "env.example:1";
        QTest::newRow("an empty environment still wins") << true << QByteArray() << withHost << "";
        QTest::newRow("file") << false << QByteArray() << withHost << "file.example:8443";
        QTest::newRow("file, blanks around") << false << QByteArray() << QByteArray("[weather]\nHost=\"  h:1 \"\n") << "h:1";
        QTest::newRow("neither") << false << QByteArray() << QByteArray("[weather]\nCurrentCity=somewhere\n") << "";
        QTest::newRow("no file") << false << QByteArray() << QByteArray() << "";
    }
    void serviceHostPrecedence()
    {
        QFETCH(bool, inEnvironment);
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, file);
        QFETCH(QString, host);
        if (!file.isEmpty())
            QVERIFY(writeSettings(home, file));
        if (inEnvironment)
            qputenv("QUORVELDESK_WEATHER_HOST", environment);
        else
            qunsetenv("QUORVELDESK_WEATHER_HOST");
        const QString found = Weather().service().host; // the file as the block read it at start
        qputenv("QUORVELDESK_WEATHER_HOST", "");
        QCOMPARE(found, host);
    }

    // A file with the service's key is its owner's alone, at start and after a change of
    // city, and a change of city keeps every other key; the key never shows in the output.
    void settingsFileWithAKey()
    {
        const QByteArray secret = "S3cr3tK3y";
        QVERIFY(writeSettings(home, "[other]\nkeep=1\n\n[weather]\nCurrentCity=\\x5317\\x4eac\nQuery=appid=7&appsecret="
                                        + secret + "\nUnknown=u\n"));
        QVERIFY(QFile::setPermissions(home.settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        MessageLog log;
        {
            Weather block;
            askV6(block, stub->host());
            QCOMPARE(QFile::permissions(home.settingsFile()), own);
            QTRY_COMPARE(stub->targets.size(), 1);
            QVERIFY(stub->targets.first().endsWith("&appid=7&appsecret=" + secret));
            block.setCurrentCity(QStringLiteral("云林"));
            QTRY_COMPARE(stub->targets.size(), 2);
            QCOMPARE(QFile::permissions(home.settingsFile()), own);
        }
        QSettings settings(home.settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("云林"));
        QCOMPARE(settings.value(QStringLiteral("weather/Query")).toString(), QStringLiteral("appid=7&appsecret=") + QLatin1String(secret));
        QCOMPARE(settings.value(QStringLiteral("weather/Unknown")).toString(), QStringLiteral("u"));
        QCOMPARE(settings.value(QStringLiteral("other/keep")).toString(), QStringLiteral("1"));
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QLatin1String(secret)));
    }

    void retrySchedule_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("seconds");
        const int expected[] = {5, 15, 45, 135, 180, 180, 180};
        for (int attempt = 0; attempt < 7; ++attempt)
            QTest::newRow(qPrintable(QString::number(attempt))) << attempt << expected[attempt];
        QTest::newRow("far on") << 1000 << 180;
    }
    void retrySchedule()
    {
        QFETCH(int, attempt);
        QFETCH(int, seconds);
        QCOMPARE(BackOff::delay(attempt), seconds * 1000);
    }

    // No server at first: the block tries again after a short wait, longer each time, and
    // shows the answer as soon as the server is there.
    void retriesUntilTheServerAnswers()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Weather block;
        askV6(block, QStringLiteral("127.0.0.1:%1").arg(port));
        client(block)->setRetryDelays(40, 400);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> failedAt;
        connect(client(block), &WeatherClient::finished, this, [&](const WeatherReply &reply) {
            if (reply.networkError == QNetworkReply::ConnectionRefusedError)
                failedAt.append(clock.elapsed());
        });
        QTRY_VERIFY_WITH_TIMEOUT(failedAt.size() >= 3, 5000);
        HttpsStub late(service->certificateDir());
        late.setAnswer({200, sampleAnswer, 0, false, {}});
        QVERIFY(late.start(port));
        QTRY_COMPARE_WITH_TIMEOUT(display(block).weather->text(), QStringLiteral("A | B"), 5000);
        QCOMPARE(late.targets.size(), 1);
        // Three times the wait each time: 40 ms, then 120 ms.
        QVERIFY2(failedAt.at(1) - failedAt.at(0) >= 40, qPrintable(QString::number(failedAt.at(1) - failedAt.at(0))));
        QVERIFY2(failedAt.at(2) - failedAt.at(1) >= 120, qPrintable(QString::number(failedAt.at(2) - failedAt.at(1))));
        // With the answer the waits start again from the first.
        QCOMPARE(BackOff::delay(0, 40, 400), 40);
    }

    // Two requests that fail together (the forecast and the air, say) wait the first wait
    // once: neither failure makes it longer, and each is said with that same wait.
    void failuresTogetherWaitTheFirstWait()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QUrl nobody(QStringLiteral("https://127.0.0.1:%1/").arg(probe.serverPort()));
        probe.close();
        MessageLog log;
        WeatherClient weatherClient;
        QSignalSpy finished(&weatherClient, &WeatherClient::finished);
        weatherClient.fetch({{nobody, 1, QStringLiteral("遵义"), true}, {nobody, 2, QStringLiteral("遵义"), true}});
        QTRY_COMPARE(finished.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(replyAt(finished, i).outcome, WeatherReply::Outcome::NetworkFailure);
        auto *retry = weatherClient.findChild<QTimer *>(QStringLiteral("retryTimer"));
        QVERIFY(retry && retry->isActive());
        QCOMPARE(retry->interval(), BackOff::firstDefaultMs);
        const QString said = QStringLiteral("asked again in %1 ms").arg(BackOff::firstDefaultMs);
        QVERIFY2(log.lines().filter(said).size() == 2, qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    // An answer that came whole, but was no use, is not asked for again before the next refresh.
    void noRetryAfterAnAnswer_data()
    {
        QTest::addColumn<HttpsStub::Answer>("answer");
        QTest::newRow("not JSON") << HttpsStub::Answer{200, "not json", 0, false, {}};
        QTest::newRow("an error page") << HttpsStub::Answer{503, "<html>busy</html>", 0, false, {}};
        QTest::newRow("compressed unasked") << HttpsStub::Answer{200, "x", 0, false, "Content-Encoding: gzip\r\n"};
        QTest::newRow("too large") << HttpsStub::Answer{200, QByteArray(2 * 1024 * 1024, ' '), 0, false, {}};
    }
    void noRetryAfterAnAnswer()
    {
        QFETCH(HttpsStub::Answer, answer);
        stub->setAnswer(answer);
        Weather block;
        askV6(block, stub->host());
        client(block)->setRetryDelays(20, 20);
        QSignalSpy finished(asking(block), &WeatherClient::finished);
        QVERIFY(handled(block, finished, 1));
        QVERIFY(!block.findChild<QTimer *>(QStringLiteral("retryTimer"))->isActive());
        QVERIFY(!finished.wait(150)); // several retry waits
        QCOMPARE(stub->targets.size(), 1);
        QCOMPARE(finished.size(), 1);
    }

    // Far on, the wait is the cap: no step on the way wraps around, however many failures
    // came before, with the panel's own waits or with a cap at the top of an int.
    void retryDelayHeldAtTheCap_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("capMs");
        const int largest = std::numeric_limits<int>::max();
        for (const int attempt : {20, 32, 36, 40, 64, 1000, largest}) {
            QTest::addRow("as built, attempt %d", attempt) << attempt << int(BackOff::firstDefaultMs)
                                                            << int(Weather::refreshMs);
            QTest::addRow("capped at the largest int, attempt %d", attempt) << attempt << 1 << largest;
        }
    }
    void retryDelayHeldAtTheCap()
    {
        QFETCH(int, attempt);
        QFETCH(int, firstMs);
        QFETCH(int, capMs);
        QCOMPARE(BackOff::delay(attempt, firstMs, capMs), capMs);
    }

    // Which failures are worth the short wait: those of a network that is not there yet
    // or went away, not an answer from the server.
    void retriedFailures_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<bool>("cancelledForTime");
        QTest::addColumn<bool>("retried");
        QTest::newRow("no name service yet, at login") << QNetworkReply::HostNotFoundError << false << true;
        QTest::newRow("nothing listening yet") << QNetworkReply::ConnectionRefusedError << false << true;
        QTest::newRow("the server went away") << QNetworkReply::RemoteHostClosedError << false << true;
        QTest::newRow("silent for too long") << QNetworkReply::TimeoutError << false << true;
        QTest::newRow("the handshake broke off") << QNetworkReply::SslHandshakeFailedError << false << true;
        QTest::newRow("the network went down") << QNetworkReply::TemporaryNetworkFailureError << false << true;
        QTest::newRow("the proxy is not there yet") << QNetworkReply::ProxyNotFoundError << false << true;
        // The error code of a cancelled request does not tell why it was cancelled. The flag does:
        // the time limit is worth a retry, while an answer given up for its content, or a replaced
        // request, is not.
        QTest::newRow("given up for its time") << QNetworkReply::OperationCanceledError << true << true;
        QTest::newRow("given up for what it sent, or replaced")
            << QNetworkReply::OperationCanceledError << false << false;
        QTest::newRow("no such page") << QNetworkReply::ContentNotFoundError << false << false;
        QTest::newRow("an error page") << QNetworkReply::ServiceUnavailableError << false << false;
        QTest::newRow("a refused key") << QNetworkReply::AuthenticationRequiredError << false << false;
    }
    void retriedFailures()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(bool, cancelledForTime);
        QFETCH(bool, retried);
        QCOMPARE(BackOff::isNetworkFailure(error, cancelledForTime), retried);
    }

    // A name that does not resolve (no name service yet at login) is asked again after the
    // first wait, not at the refresh 3 minutes on. A .invalid name never resolves; where the
    // resolver does not say so at once, the test is skipped rather than waiting on it.
    void retriesWhileTheNameDoesNotResolve()
    {
        const QString host = QStringLiteral("quorveldesk.invalid");
        QObject lookupContext;
        std::optional<QHostInfo::HostInfoError> lookup;
        QHostInfo::lookupHost(host, &lookupContext, [&lookup](const QHostInfo &info) { lookup = info.error(); });
        if (!QTest::qWaitFor([&lookup] { return lookup.has_value(); }, 2000) || lookup != QHostInfo::HostNotFound)
            QSKIP("the resolver here does not tell at once that a .invalid name does not exist");

        Weather block;
        askV6(block, host);
        client(block)->setRetryDelays(40, 400);
        QList<QNetworkReply::NetworkError> errors;
        connect(client(block), &WeatherClient::finished, this,
                [&errors](const WeatherReply &reply) { errors.append(reply.networkError); });
        QTRY_VERIFY_WITH_TIMEOUT(errors.size() >= 2, 5000);
        QCOMPARE(errors.at(0), QNetworkReply::HostNotFoundError);
        QCOMPARE(errors.at(1), QNetworkReply::HostNotFoundError);
    }
};

QTEST_MAIN(TestWeatherClient)
#include "tst_weatherclient.moc"
