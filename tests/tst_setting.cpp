#include "weather.h"

#include "messagelog.h"
#include "testhome.h"
#include "weatherservice.h"

#include <QSettings>
#include <QtTest>

class TestSetting : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<WeatherService> service;
    HttpsStub *stub = nullptr;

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
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
        stub = &service->server();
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

    // The place picked in the dialog is stored beside the name; it counts only while the
    // list still has it under that name, and a file without it goes by the name alone.
    void storedPlace_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("cityId");

        const QByteArray chaoyang = "[weather]\nCurrentCity=\\x671d\\x9633\n";
        QTest::newRow("no place: the last row of the name") << chaoyang << QByteArray("101071201");
        QTest::newRow("a place of the name") << chaoyang + "CurrentCityId=101010300\n" << QByteArray("101010300");
        QTest::newRow("another place of the name") << chaoyang + "CurrentCityId=101060110\n" << QByteArray("101060110");
        QTest::newRow("a place of another name") << chaoyang + "CurrentCityId=101010100\n" << QByteArray("101071201");
        QTest::newRow("a place the list lacks") << chaoyang + "CurrentCityId=101999999\n" << QByteArray("101071201");
        QTest::newRow("no usable id") << chaoyang + "CurrentCityId=abc\n" << QByteArray("101071201");
        QTest::newRow("a place but no name") << QByteArray("[weather]\nCurrentCityId=101010300\n") << QByteArray("101260201");
    }
    void storedPlace()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, cityId);

        TestHome home;
        writeSettings(home, content);
        Weather weather;
        QTRY_COMPARE(stub->targets.size(), 1);
        QCOMPARE(stub->targets.first(), "/api/?version=v6&cityid=" + cityId);
    }

    // A city set without a pick drops a stored place and keeps every other key.
    void changeWithoutPickDropsThePlace()
    {
        TestHome home;
        writeSettings(home, "[weather]\nCurrentCity=\\x671d\\x9633\nCurrentCityId=101010300\nUnknown=x\n[other]\nkeep=1\n");
        Weather weather;
        QTRY_COMPARE(stub->targets.size(), 1);
        weather.setCurrentCity(QStringLiteral("朝阳"));
        QTRY_COMPARE(stub->targets.size(), 2);
        QVERIFY(stub->targets.last().endsWith("cityid=101071201"));
        QSettings settings(home.settingsFile(), QSettings::IniFormat);
        QVERIFY(!settings.contains("weather/CurrentCityId"));
        QCOMPARE(settings.value("weather/Unknown").toString(), QStringLiteral("x"));
        QCOMPARE(settings.value("other/keep").toString(), QStringLiteral("1"));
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
