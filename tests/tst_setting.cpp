#include "weather.h"

#include "httpsstub.h"
#include "messagelog.h"
#include "testhome.h"

#include <QSettings>
#include <QtTest>

class TestSetting : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir certificates;
    QScopedPointer<HttpsStub> stub;

    static void writeSettings(const TestHome &home, const QByteArray &content)
    {
        QDir().mkpath(home.configDir());
        QFile file(home.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readSettings(const TestHome &home)
    {
        QFile file(home.settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(HttpsStub::makeCertificate(certificates.path()));
        HttpsStub::trustCertificate(certificates.path());
        stub.reset(new HttpsStub(certificates.path()));
        QVERIFY(stub->start());
        qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());
    }
    void init() { stub->targets.clear(); }

    void firstStart()
    {
        TestHome home;
        MessageLog log;
        Weather weather;
        QCOMPARE(weather.getCity(), QStringLiteral("遵义"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("\"\" ------------------")});
        QVERIFY(QFileInfo(home.configDir()).isDir());
        QVERIFY(!QFile::exists(home.settingsFile()));
    }

    void storedValue_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty value") << QByteArray("[weather]\nCurrentCity=\n")
                                     << QStringLiteral("遵义") << QStringLiteral("\"\" ------------------");
        QTest::newRow("spaces are a value") << QByteArray("[weather]\nCurrentCity=\"   \"\n")
                                            << QStringLiteral("   ") << QStringLiteral("\"   \" ------------------");
        QTest::newRow("escaped name") << QByteArray("[weather]\nCurrentCity=\\x5317\\x4eac\n")
                                      << QStringLiteral("北京") << QStringLiteral("\"北京\" ------------------");
        QTest::newRow("key in another group") << QByteArray("[other]\nCurrentCity=\\x5317\\x4eac\n")
                                              << QStringLiteral("遵义") << QStringLiteral("\"\" ------------------");
    }
    void storedValue()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, city);
        QFETCH(QString, message);

        TestHome home;
        writeSettings(home, content);
        MessageLog log;
        Weather weather;
        QCOMPARE(weather.getCity(), city);
        QVERIFY2(log.lines().contains(message), qPrintable(log.lines().join('\n')));
    }

    void changeIsStoredAndFetched()
    {
        TestHome home;
        Weather weather;
        QTRY_COMPARE(stub->targets.size(), 1);

        MessageLog log;
        weather.setCurrentCity(QStringLiteral("北京"));
        QCOMPARE(weather.getCity(), QStringLiteral("北京"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("QVariant(QString, \"北京\") ++++++++++")});
        QVERIFY(readSettings(home).contains("[weather]\nCurrentCity=\\x5317\\x4eac\n"));
        QTRY_COMPARE(stub->targets.size(), 2);
        QVERIFY(stub->targets.last().endsWith("cityid=101010100"));

        // The next start takes the stored city.
        MessageLog nextLog;
        Weather next;
        QCOMPARE(next.getCity(), QStringLiteral("北京"));
        QCOMPARE(nextLog.lines(), QStringList{QStringLiteral("\"北京\" ------------------")});
    }

    void twoChangesInARow()
    {
        TestHome home;
        writeSettings(home, "[other]\nkeep=1\n");
        Weather weather;
        QTRY_COMPARE(stub->targets.size(), 1);
        weather.setCurrentCity(QStringLiteral("北京"));
        weather.setCurrentCity(QStringLiteral("云林"));
        QTRY_COMPARE(stub->targets.size(), 3);
        // The two requests travel on connections of their own and may arrive in either order.
        QList<QByteArray> changes = stub->targets.mid(1);
        std::sort(changes.begin(), changes.end());
        QCOMPARE(changes, QList<QByteArray>({"/api/?version=v6&cityid=101010100",
                                             "/api/?version=v6&cityid=101340406"}));

        QSettings settings(home.settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value("weather/CurrentCity").toString(), QStringLiteral("云林"));
        QCOMPARE(settings.value("other/keep").toString(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
