#include "changcity.h"
#include "weather.h"
#include "widget.h"

#include "httpsstub.h"
#include "menus.h"
#include "messagelog.h"
#include "pictures.h"
#include "testhome.h"
#include "weatherdisplay.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

namespace {
const QByteArray sampleAnswer = R"({"wea":"A","air_level":"B","tem":"25","city":"C","wea_img":"qing"})";
const QString loading1 = QStringLiteral("加载中1");
const QString loading2 = QStringLiteral("加载中2");
}

class TestWeatherClient : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    QTemporaryDir certificates;
    QScopedPointer<HttpsStub> stub;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QNetworkReply *>();
        QVERIFY(HttpsStub::makeCertificate(certificates.path()));
        HttpsStub::trustCertificate(certificates.path());
        stub.reset(new HttpsStub(certificates.path()));
        QVERIFY(stub->start());
        qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());
    }
    void init()
    {
        stub->targets.clear();
        stub->setAnswer({200, sampleAnswer, 0, false, {}});
        QFile::remove(home.settingsFile());
    }

    void requestForTheDefaultCity()
    {
        Weather block;
        // Sent from the event loop, after the panel's first paint, and not before.
        QVERIFY(!block.findChild<QNetworkAccessManager *>());
        QTRY_COMPARE(stub->targets.size(), 1);
        QCOMPARE(stub->targets.first(), QByteArray("/api/?version=v6&cityid=101260201"));
        QCOMPARE(block.getAPIUrl(QStringLiteral("遵义")),
                 QStringLiteral("https://%1/api/?version=v6&cityid=101260201").arg(stub->host()));
    }

    void unknownCitySendsTheErrorText()
    {
        Weather block;
        QTRY_COMPARE(stub->targets.size(), 1);
        block.setCurrentCity(QStringLiteral("火星"));
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.last(), QByteArray("/api/?version=v6&cityid=%E9%94%99%E8%AF%AF"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("image"); // empty: the display keeps its loading state
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");

        QTest::newRow("sample answer") << 200 << sampleAnswer << "qing" << "A | B" << "25℃  C";
        QTest::newRow("code in other letter case")
            << 200 << QByteArray(R"({"wea":"A","wea_img":"Qing"})") << "error" << "A | " << "℃  ";
        QTest::newRow("rain") << 200 << QByteArray(R"({"wea_img":"yu"})") << "yu" << " | " << "℃  ";
        QTest::newRow("cloudy is not rain") << 200 << QByteArray(R"({"wea_img":"yun"})") << "yun" << " | " << "℃  ";
        QTest::newRow("none of the five members")
            << 200 << QByteArray(R"({"other":1,"more":"x"})") << "error" << " | " << "℃  ";
        QTest::newRow("temperature as a number")
            << 200 << QByteArray(R"({"tem":25,"city":"C","wea_img":"wu"})") << "wu" << " | " << "℃  C";
        QTest::newRow("error status with an object") << 500 << sampleAnswer << "qing" << "A | B" << "25℃  C";
        QTest::newRow("array") << 200 << QByteArray(R"([{"wea":"A"}])") << "" << loading1 << loading2;
        QTest::newRow("plain text") << 200 << QByteArray("Service Unavailable") << "" << loading1 << loading2;
        QTest::newRow("truncated") << 200 << sampleAnswer.left(30) << "" << loading1 << loading2;
        QTest::newRow("empty body") << 200 << QByteArray() << "" << loading1 << loading2;
        QTest::newRow("empty object") << 200 << QByteArray("{}") << "error" << " | " << "℃  ";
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
        block.resize(80, 46);
        QSignalSpy finished(manager(block), &QNetworkAccessManager::finished);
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
        QSignalSpy finished(manager(block), &QNetworkAccessManager::finished);
        QVERIFY(handled(block, finished, 1));
        stub->setAnswer({200, "not json", 0, false, {}});
        block.reflashWeather();
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(display(block).weather->text(), QStringLiteral("A | B"));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("25℃  C"));
    }

    void untrustedServerChangesNothing()
    {
        QTemporaryDir otherCertificates;
        QVERIFY(HttpsStub::makeCertificate(otherCertificates.path()));
        HttpsStub untrusted(otherCertificates.path());
        QVERIFY(untrusted.start());
        untrusted.setAnswer({200, sampleAnswer, 0, false, {}});
        qputenv("QUORVELDESK_WEATHER_HOST", untrusted.host().toLatin1());
        Weather block;
        QSignalSpy finished(manager(block), &QNetworkAccessManager::finished);
        qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());

        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        connect(manager(block), &QNetworkAccessManager::finished, this,
                [&error](QNetworkReply *reply) { error = reply->error(); });
        QVERIFY(handled(block, finished, 1));
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(untrusted.targets.isEmpty());
        QCOMPARE(display(block).weather->text(), loading1);
    }

    void hostNotSet()
    {
        qputenv("QUORVELDESK_WEATHER_HOST", "");
        MessageLog log;
        Weather block;
        QVERIFY2(log.lines().filter(QStringLiteral("weather service host is not set")).size() == 1,
                 qPrintable(log.lines().join('\n')));
        // Nothing is sent, by the first request or by a refresh, and no network manager is
        // made (nor, with it, TLS loaded) for nothing.
        QVERIFY(!manager(block));
        block.reflashWeather();
        QTest::qWait(200);
        qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());
        QVERIFY(!manager(block));
        QVERIFY(stub->targets.isEmpty());
        QCOMPARE(display(block).weather->text(), loading1);
    }

    void blockMenu()
    {
        Weather block;
        QTRY_COMPARE(stub->targets.size(), 1);
        QMenu *menu = nullptr;
        for (int i = 0; i < 3; ++i)
            menu = openMenu(&block);
        QVERIFY(menu);
        QCOMPARE(block.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("&刷新"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("&更改城市"));

        action(menu, QStringLiteral("&刷新"))->trigger();
        QTRY_COMPARE(stub->targets.size(), 2);

        // The dialog is made when it is first asked for.
        QVERIFY(!block.findChild<ChangCity *>());
        action(menu, QStringLiteral("&更改城市"))->trigger();
        auto *dialog = block.findChild<ChangCity *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("遵义"));
        dialog->close();
        menu->hide();

        QTest::qWait(300); // a duplicated connection would have sent more by now
        QCOMPARE(stub->targets.size(), 2);
    }

    void panelRefreshReachesTheBlock()
    {
        Widget panel;
        QTRY_COMPARE(stub->targets.size(), 1);
        QMenu *menu = openMenu(&panel);
        QVERIFY(menu);
        action(menu, QStringLiteral("&刷新"))->trigger();
        QTRY_COMPARE(stub->targets.size(), 2);
        QTest::qWait(300);
        QCOMPARE(stub->targets.size(), 2);
        QVERIFY(stub->targets.last().endsWith("cityid=101260201"));
        menu->hide();
    }

    void timerSendsWhileAnotherIsOutstanding()
    {
        stub->setAnswer({200, {}, 0, true, {}});
        Weather block;
        QTRY_COMPARE(stub->targets.size(), 1);
        QTimer *timer = nullptr;
        for (QTimer *candidate : block.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
            if (candidate->interval() == Weather::refreshMs)
                timer = candidate;
        QVERIFY(timer && timer->isActive());
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.at(1), stub->targets.at(0));
    }

    // A slow answer for the former city must not replace the new city's weather.
    void replyForAFormerCityIsDropped()
    {
        stub->setAnswerFor([](const QByteArray &target) {
            if (target.endsWith("cityid=101260201"))
                return HttpsStub::Answer{200, R"({"wea":"old","city":"遵义","wea_img":"yu"})", 600, false, {}};
            return HttpsStub::Answer{200, R"({"wea":"new","city":"北京","wea_img":"qing"})", 0, false, {}};
        });
        Weather block;
        QSignalSpy finished(manager(block), &QNetworkAccessManager::finished);
        QTRY_COMPARE(stub->targets.size(), 1);
        block.setCurrentCity(QStringLiteral("北京"));
        QVERIFY(handled(block, finished, 2));
        QCOMPARE(display(block).weather->text(), QStringLiteral("new | "));
        QCOMPARE(display(block).temperatureAndCity->text(), QStringLiteral("℃  北京"));
    }
};

QTEST_MAIN(TestWeatherClient)
#include "tst_weatherclient.moc"
