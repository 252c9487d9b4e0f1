#include "settingsfile.h"
#include "weather.h"

#include "fifo.h"
#include "fixturefile.h"
#include "messagelog.h"
#include "testhome.h"
#include "weatherservice.h"

#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

namespace {
const QByteArray requestFor = "/api/?version=v6&cityid=";
const QByteArray defaultCityId = "101260201";
const QByteArray beijingId = "101010100";

// Every key and value of the file, as the panel reads it at its start. Read from a copy: Qt
// keeps what it parsed of a file for the whole process, and would hand the panel's own reader
// what the test parsed, or the other way round.
QVariantMap storedValues(const QString &path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    // The copy gets a new path on every call, so a second call sees the file as it is now and not
    // a parse kept from the first.
    if (!QFile::copy(path, copy))
        return {};
    QSettings settings(copy, QSettings::IniFormat);
    // Has to come before the first read. Qt 5 otherwise takes the bytes of an INI file as Latin-1,
    // and a 顶 written in UTF-8 would come out as three characters.
    settings.setIniCodec("UTF-8");
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}
}

class TestSetting : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<WeatherService> service;
    HttpsStub *stub = nullptr;

    // Makes the configuration directory too, so it works on a fresh TestHome. A QVERIFY that fails
    // here leaves just this helper: the test is marked as failed, yet its caller carries on.
    static void writeSettings(const TestHome &home, const QByteArray &content)
    {
        QDir().mkpath(home.configDir());
        QFile file(home.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readSettings(const TestHome &home) { return readFile(home.settingsFile()); }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here skips them all, so no test meets
    // a null stub.
    void initTestCase()
    {
        service.reset(new WeatherService);
        QVERIFY(service->isReady());
        stub = &service->server();
    }
    // Qt Test calls this before each test function and before each data row, so the counts of
    // targets start from 0 every time.
    void init() { stub->targets.clear(); }

    // With no file the stored value is empty, which is what the log line shows between its quotes,
    // while getCity() already gives the default. The start makes the configuration directory but
    // leaves the file to the first change of city.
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

    // The message has the value as stored, the city the value in use. They differ just where the
    // stored value is empty or absent: there the message shows "" and the city is 遵义.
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
        service->serve(weather);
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
        service->serve(weather);
        QTRY_COMPARE(stub->targets.size(), 1);
        QCOMPARE(stub->targets.first(), "/api/?version=v6&cityid=" + cityId);
    }

    // A city set without a pick drops a stored place and keeps every other key.
    void changeWithoutPickDropsThePlace()
    {
        TestHome home;
        writeSettings(home, "[weather]\nCurrentCity=\\x671d\\x9633\nCurrentCityId=101010300\nUnknown=x\n[other]\nkeep=1\n");
        Weather weather;
        service->serve(weather);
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
        service->serve(weather);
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

    // Only a regular file, or a link to one, is read. Anything else in its place is looked at,
    // never opened (a FIFO would hold the start until something wrote to it, a device might
    // never end): the panel starts at once with the default city, and one line says why.
    void notASettingsFile_data()
    {
        QTest::addColumn<QString>("standing"); // what stands where the settings file goes
        QTest::addColumn<QByteArray>("cityId");

        QTest::newRow("a FIFO") << "fifo" << defaultCityId;
        QTest::newRow("a directory") << "directory" << defaultCityId;
        QTest::newRow("a dangling symlink") << "dangling link" << defaultCityId;
        QTest::newRow("a symlink to a FIFO") << "link to fifo" << defaultCityId;
        QTest::newRow("a symlink to a device") << "link to device" << defaultCityId;
        QTest::newRow("a file too large") << "large file" << defaultCityId;
        QTest::newRow("a symlink to a file: read") << "link to file" << beijingId;
    }
    void notASettingsFile()
    {
        QFETCH(QString, standing);
        QFETCH(QByteArray, cityId);

        TestHome home;
        QVERIFY(QDir().mkpath(home.configDir()));
        const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
        const QByteArray beijing = "[weather]\nCurrentCity=\\x5317\\x4eac\n";
        QScopedPointer<Fifo> fifo;
        if (standing == QLatin1String("fifo"))
            fifo.reset(new Fifo(home.settingsFile()));
        if (standing == QLatin1String("link to fifo"))
            fifo.reset(new Fifo(elsewhere));
        if (fifo)
            QVERIFY(fifo->isMade());
        if (standing == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(home.settingsFile()));
        if (standing == QLatin1String("link to file"))
            writeFile(elsewhere, beijing);
        if (standing == QLatin1String("link to fifo") || standing == QLatin1String("link to file")
            || standing == QLatin1String("dangling link"))
            QVERIFY(QFile::link(elsewhere, home.settingsFile()));
        if (standing == QLatin1String("link to device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), home.settingsFile()));
        if (standing == QLatin1String("large file")) {
            writeSettings(home, beijing);
            QVERIFY(QFile::resize(home.settingsFile(), SettingsFile::maxBytes + 1));
        }

        MessageLog log;
        {
            Weather weather;
            service->serve(weather);
            QTRY_COMPARE(stub->targets.size(), 1);
            QCOMPARE(stub->targets.first(), requestFor + cityId);
        }
        const QStringList said = log.lines().filter(QStringLiteral("settings file"));
        QCOMPARE(said.size(), cityId == defaultCityId ? 1 : 0);
        QVERIFY2(!log.lines().filter(QStringLiteral("------------------")).isEmpty(), qPrintable(log.lines().join('\n')));
        if (fifo)
            QVERIFY(!fifo->wasOpened());
        // Nor is anything written in its place.
        QCOMPARE(QFileInfo(home.settingsFile()).isDir(), standing == QLatin1String("directory"));
    }

    // Values written by hand in UTF-8 read as written: the city's id is found, and the
    // service's items are encoded once.
    void handWrittenUtf8_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("target");

        QTest::newRow("city") << QByteArray("[weather]\nCurrentCity=北京\n") << requestFor + beijingId;
        QTest::newRow("city, quoted") << QByteArray("[weather]\nCurrentCity=\"北京\"\n") << requestFor + beijingId;
        QTest::newRow("city beside escaped values")
            << QByteArray("[weather]\nCurrentCity=朝阳\nCurrentCityId=101010300\nOther=\\x5317\n") << requestFor + "101010300";
        QTest::newRow("query items") << QByteArray("[weather]\nQuery=k=中文&v=é\n")
                                     << requestFor + defaultCityId + "&k=%E4%B8%AD%E6%96%87&v=%C3%A9";
        QTest::newRow("query items with a comma") << QByteArray("[weather]\nCurrentCity=北京\nQuery=\"k=北京,上海\"\n")
                                                  << requestFor + beijingId + "&k=%E5%8C%97%E4%BA%AC,%E4%B8%8A%E6%B5%B7";
    }
    void handWrittenUtf8()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, target);

        TestHome home;
        writeSettings(home, content);
        Weather weather;
        service->serve(weather);
        QTRY_COMPARE(stub->targets.size(), 1);
        QCOMPARE(stub->targets.first(), target);
    }

    // A change of city keeps every other key as the file means it, values written by hand in
    // UTF-8 included, which come out escaped like the panel's own. Through a link the file
    // linked to is written, and the link stays.
    void writeKeepsEveryOtherKey_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("a file") << false;
        QTest::newRow("a symlink to a file") << true;
    }
    void writeKeepsEveryOtherKey()
    {
        QFETCH(bool, throughLink);

        TestHome home;
        QVERIFY(QDir().mkpath(home.configDir()));
        const QString written = throughLink ? home.path() + QStringLiteral("/elsewhere.ini") : home.settingsFile();
        writeFile(written, "[General]\ntop=顶\n"
                           "[weather]\nCurrentCity=上海\nQuery=\"k=中,1\"\nList=a, b\nQuoted=\"x,y\"\n"
                           "Escaped=\\x5317\\x4eac\n"
                           "[panel]\nPosition=@Point(10 20)\nNote=北京\n");
        if (throughLink)
            QVERIFY(QFile::link(written, home.settingsFile()));
        QVariantMap expected = storedValues(home.settingsFile());
        QCOMPARE(expected.value(QStringLiteral("top")), QVariant(QStringLiteral("顶")));
        QCOMPARE(expected.value(QStringLiteral("weather/List")), QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(expected.value(QStringLiteral("weather/Quoted")), QVariant(QStringLiteral("x,y")));
        QCOMPARE(expected.value(QStringLiteral("panel/Position")), QVariant(QPoint(10, 20)));

        Weather weather;
        service->serve(weather);
        QTRY_COMPARE(stub->targets.size(), 1);
        weather.setCurrentCity(QStringLiteral("北京"));
        expected.insert(QStringLiteral("weather/CurrentCity"), QStringLiteral("北京"));
        QCOMPARE(storedValues(home.settingsFile()), expected);
        const QByteArray stored = readFile(written);
        for (const QByteArray &line : {QByteArray("top=\\x9876\n"), QByteArray("CurrentCity=\\x5317\\x4eac\n"),
                                       QByteArray("Note=\\x5317\\x4eac\n"), QByteArray("List=a, b\n"),
                                       QByteArray("Quoted=\"x,y\"\n")})
            QVERIFY2(stored.contains(line), stored.constData());
        QVERIFY2(std::all_of(stored.begin(), stored.end(), [](char c) { return uchar(c) < 0x80; }), stored.constData());
        QCOMPARE(QFileInfo(home.settingsFile()).isSymLink(), throughLink);

        // The items go out as before the write, encoded once.
        QTRY_COMPARE(stub->targets.size(), 2);
        QCOMPARE(stub->targets.last(), requestFor + beijingId + "&k=%E4%B8%AD,1");
        Weather next;
        service->serve(next);
        QTRY_COMPARE(stub->targets.size(), 3);
        QCOMPARE(stub->targets.last(), requestFor + beijingId + "&k=%E4%B8%AD,1");
    }

    // A write waits while another panel writes, and then changes its own keys in the file as
    // the other left it, not as it was when the write began.
    void writeTakesItsTurn()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(home.configDir()));
        writeFile(home.settingsFile(), "[weather]\nCurrentCity=\\x5317\\x4eac\n");
        QLockFile other(home.settingsFile() + QStringLiteral(".lock"));
        QVERIFY(other.lock());
        QProcess writer;
        writer.start(QStringLiteral(QUORVELDESK_SETTINGSWRITER),
                     {home.settingsFile(), QStringLiteral("panel/Other"), QStringLiteral("1")});
        QVERIFY(writer.waitForReadyRead(10000));
        // By now the write has begun, unless the machine is very busy: then it begins after the
        // other's, and what is checked below holds all the same.
        QTest::qWait(200);
        QVERIFY(replaceFile(home.settingsFile(), "[weather]\nCurrentCity=\\x4e0a\\x6d77\n"));
        other.unlock();
        QVERIFY(writer.waitForFinished(10000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAllStandardError().constData());
        const QVariantMap stored = storedValues(home.settingsFile());
        QCOMPARE(stored.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("上海"));
        QCOMPARE(stored.value(QStringLiteral("panel/Other")).toInt(), 1);
    }

    // Two panels on one home write the file at once, each its own key, again and again: no
    // write fails, and neither loses what the other wrote. (Each writer checks after every
    // write that its own value stands.)
    void twoWritersAtOnce()
    {
        TestHome home;
        QVERIFY(QDir().mkpath(home.configDir()));
        writeFile(home.settingsFile(), "[weather]\nCurrentCity=\\x5317\\x4eac\n");
        constexpr int writes = 100;
        QProcess first;
        QProcess second;
        first.start(QStringLiteral(QUORVELDESK_SETTINGSWRITER),
                    {home.settingsFile(), QStringLiteral("panel/Position"), QString::number(writes)});
        second.start(QStringLiteral(QUORVELDESK_SETTINGSWRITER),
                     {home.settingsFile(), QStringLiteral("weather/Other"), QString::number(writes)});
        for (QProcess *writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(60000));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     writer->readAllStandardError().constData());
        }
        const QVariantMap stored = storedValues(home.settingsFile());
        QCOMPARE(stored.value(QStringLiteral("panel/Position")).toInt(), writes);
        QCOMPARE(stored.value(QStringLiteral("weather/Other")).toInt(), writes);
        QCOMPARE(stored.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("北京"));
    }

    // A writer killed at any moment leaves the file whole, as it was or as it was to be, and
    // whatever it left beside the file goes at the next write. Files of the user's own there stay.
    void killedWriter()
    {
        TestHome home;
        const QDir dir(home.configDir());
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        writeFile(home.settingsFile(), "[weather]\nCurrentCity=\\x5317\\x4eac\n");
        writeFile(dir.filePath(QStringLiteral("setting.ini.backup")), "[weather]\n");
        for (int kill = 0; kill < 20; ++kill) {
            QProcess writer;
            writer.start(QStringLiteral(QUORVELDESK_SETTINGSWRITER),
                         {home.settingsFile(), QStringLiteral("panel/Other"), QStringLiteral("100000")});
            QVERIFY(writer.waitForReadyRead(10000));
            // Anywhere in a write or between two.
            QTest::qWait(QRandomGenerator::global()->bounded(1, 15));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(storedValues(home.settingsFile()).value(QStringLiteral("weather/CurrentCity")).toString(),
                     QStringLiteral("北京"));
        }

        // As a writer killed in its draft leaves it, and writers killed while they broke a stale
        // lock before they wrote who they were, whatever the kills above left.
        QVERIFY(dir.mkpath(QStringLiteral("setting.ini.draft-AbCdEf")));
        writeFile(dir.filePath(QStringLiteral("setting.ini.draft-AbCdEf/setting.ini")), "[panel]\n");
        const QString lock = home.settingsFile() + QStringLiteral(".lock");
        for (const QString &left : {lock, lock + QStringLiteral(".rmlock"), lock + QStringLiteral(".rmlock.rmlock")}) {
            QFile file(left); // made empty where the kills above left none
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        }
        SettingsFile settings;
        QVERIFY(settings.write({{QStringLiteral("panel/Other"), QStringLiteral("last")}}));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("setting.ini"), QStringLiteral("setting.ini.backup")}));
        const QVariantMap stored = storedValues(home.settingsFile());
        QCOMPARE(stored.value(QStringLiteral("panel/Other")).toString(), QStringLiteral("last"));
        QCOMPARE(stored.value(QStringLiteral("weather/CurrentCity")).toString(), QStringLiteral("北京"));
    }
};

QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
