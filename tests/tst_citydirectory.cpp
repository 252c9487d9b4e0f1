/*
 * Checks how a JSON list of cities turns into a lookup from name to id, into suggestions for typed
 * text and into the labels shown for a place. Some tests ask through Weather::getCityId, others
 * call the CityList functions directly, from read and walk up to the shared load. The data is
 * either the compiled-in list at :/json/city or a small list a test writes to one path in a
 * temporary directory. That path is the state the tests share, and it is cleared between them.
 */
#include "citylist.h"
#include "weather.h"

#include "fixturefile.h"
#include "messagelog.h"
#include "testhome.h"

#include <QtTest>

namespace {
// What getCityId answers when a name has no usable id.
const QString noId = QStringLiteral("错误");
// Compared with the logged line character for character, so both texts have to change together.
const QString cannotOpen = QStringLiteral("could't open projects json");
}

class TestCityDirectory : public QObject
{
    Q_OBJECT

private:
    TestHome home;
    QTemporaryDir dir;
    QString listPath() const { return dir.filePath(QStringLiteral("city")); }
    // Replaces the whole file, so a second call within a test plays the part of a list that
    // changes on disk.
    void writeList(const QByteArray &json) { QVERIFY(replaceFile(listPath(), json)); }

private slots:
    // QtTest runs this after every test function and every data row, so a test that writes nothing
    // starts with no file at the path. The result of the removal is ignored because many tests
    // never create the file.
    void cleanup() { QFile::remove(listPath()); }

    void compiledInList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");

        QTest::newRow("first row") << QStringLiteral("北京") << QStringLiteral("101010100");
        QTest::newRow("default city") << QStringLiteral("遵义") << QStringLiteral("101260201");
        QTest::newRow("last row") << QStringLiteral("云林") << QStringLiteral("101340406");
        // The lookup holds one id per name and a later row overwrites an earlier one: 朝阳 stands at
        // 101010300, 101060110 and 101071201, and the last is the answer.
        QTest::newRow("three rows, the last wins") << QStringLiteral("朝阳") << QStringLiteral("101071201");
        QTest::newRow("another shared name") << QStringLiteral("西安") << QStringLiteral("101110101");
        // The lookup takes the name exactly as given, whereas suggestions() ignores spaces around
        // the typed text.
        QTest::newRow("leading space") << QStringLiteral(" 北京") << noId;
        QTest::newRow("trailing space") << QStringLiteral("北京 ") << noId;
        QTest::newRow("pinyin") << QStringLiteral("beijing") << noId;
        QTest::newRow("after every name") << QStringLiteral("龥") << noId;
        QTest::newRow("empty") << QString() << noId;
    }
    void compiledInList()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        Weather weather;
        QCOMPARE(weather.getCityId(name), id);
    }

    // Each bad row has a name of its own, so a failure tells which kind of id was let through. An
    // id counts only as a string holding a non-zero number.
    void unusableRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");

        QTest::newRow("usable row") << QStringLiteral("好") << QStringLiteral("101000003");
        QTest::newRow("row after the bad ones") << QStringLiteral("后") << QStringLiteral("101000004");
        QTest::newRow("numeric id") << QStringLiteral("数") << noId;
        QTest::newRow("id zero") << QStringLiteral("零") << noId;
        QTest::newRow("id not a number") << QStringLiteral("字") << noId;
        QTest::newRow("empty id") << QStringLiteral("空") << noId;
    }
    void unusableRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        // All rows share one list, with the bad ones between 好 and 后. Entries that are no objects,
        // or that lack a string name, cannot be looked up; they are there to show that reading
        // goes on past them.
        writeList(R"([{"cityZh":"好","id":"101000003"}, 7, "row", {"cityZh":5,"id":"101000001"},
                      {"cityZh":"数","id":101000002}, {"cityZh":"零","id":"0"},
                      {"cityZh":"字","id":"abc"}, {"cityZh":"空","id":""}, {"id":"101000005"},
                      {"cityZh":"后","id":"101000004"}])");
        Weather weather(nullptr, listPath());
        QCOMPARE(weather.getCityId(name), id);
    }

    // After a successful lookup a Weather keeps its list: the file then says 101999999, but the
    // answer stays 101000003.
    void loadedOnce()
    {
        writeList(R"([{"cityZh":"好","id":"101000003"}])");
        Weather weather(nullptr, listPath());
        QCOMPARE(weather.getCityId(QStringLiteral("好")), QStringLiteral("101000003"));
        writeList(R"([{"cityZh":"好","id":"101999999"}])");
        QCOMPARE(weather.getCityId(QStringLiteral("好")), QStringLiteral("101000003"));
    }

    void unreadableListIsTriedAgain()
    {
        MessageLog log;
        Weather weather(nullptr, listPath());
        // Drops whatever was logged during construction, so that the next check sees only the
        // lines of the lookup.
        log.clear();
        QCOMPARE(weather.getCityId(QStringLiteral("好")), noId);
        QCOMPARE(log.lines(), QStringList{cannotOpen});

        writeList(R"([{"cityZh":"好","id":"101000003"}])");
        QCOMPARE(weather.getCityId(QStringLiteral("好")), QStringLiteral("101000003"));
        // The log still holds the line from the first attempt, so a count of 1 means the second
        // lookup opened the file without complaint.
        QCOMPARE(log.count(cannotOpen), 1);
    }

    // The one walk over the rows gives the directory, the names a user may type and the
    // places with everything a suggestion shows.
    void walk()
    {
        writeList(R"([{"cityZh":"好","id":"101000003","cityEn":"hao","provinceZh":"省","leaderZh":"市",
                       "provinceEn":"sheng","leaderEn":"shi"},
                      7, {"cityZh":5,"id":"101000001"}, {"cityZh":"无","id":5}, {"id":"101000005"},
                      {"cityZh":"好","id":"101000004"}])");
        const CityList::Directory directory = CityList::walk(CityList::read(listPath()));
        // 好 occurs twice and the later id replaces 101000003. 无 is missing because its id is a
        // number, not a string.
        QCOMPARE(directory.ids, (QMap<QString, QString>{{QStringLiteral("好"), QStringLiteral("101000004")}}));
        // A name needs no usable id to be listed here, which is why 无 appears although ids lacks
        // it.
        QCOMPARE(directory.names.keys(), (QStringList{QStringLiteral("好"), QStringLiteral("无")}));
        // Places are kept per row, not per name, so both 好 rows remain, in list order.
        QCOMPARE(directory.places.size(), 2);
        const CityList::Place first = directory.places.first();
        QCOMPARE(first.id, QStringLiteral("101000003"));
        QCOMPARE(first.name, QStringLiteral("好"));
        QCOMPARE(first.pinyin, QStringLiteral("hao"));
        QCOMPARE(first.province, QStringLiteral("省"));
        QCOMPARE(first.leader, QStringLiteral("市"));
        QCOMPARE(first.provincePinyin, QStringLiteral("sheng"));
        QCOMPARE(first.leaderPinyin, QStringLiteral("shi"));
        QCOMPARE(directory.places.last().id, QStringLiteral("101000004"));
        // The last row gives only a name and an id; the other fields are optional and stay empty.
        QVERIFY(directory.places.last().pinyin.isEmpty());
    }

    void compiledInListWalked()
    {
        const CityList::Directory directory = CityList::walk(CityList::read(QStringLiteral(":/json/city")));
        // 3181 places under 3093 names leave 88 rows that repeat a name. These counts have to
        // follow any change to the compiled-in list.
        QCOMPARE(directory.places.size(), 3181);
        QCOMPARE(directory.names.size(), 3093);
        QCOMPARE(directory.ids.size(), 3093);
        // Strictly ascending ids also prove that no id occurs twice.
        for (int i = 1; i < directory.places.size(); ++i)
            QVERIFY(directory.places.at(i - 1).id < directory.places.at(i).id);
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");

        const QStringList beijing = {QStringLiteral("101010100")};
        QTest::newRow("pinyin start") << QStringLiteral("beij") << beijing;
        QTest::newRow("pinyin in capitals") << QStringLiteral("BeiJ") << beijing;
        QTest::newRow("spaces around it") << QStringLiteral("  beij ") << beijing;
        QTest::newRow("whole Chinese name") << QStringLiteral("北京") << beijing;
        // All three places come back, unlike in getCityId, which knows only the last of them.
        QTest::newRow("shared name, list order") << QStringLiteral("朝阳")
                                                 << QStringList{QStringLiteral("101010300"), QStringLiteral("101060110"),
                                                                QStringLiteral("101071201")};
        QTest::newRow("initials are no pinyin") << QStringLiteral("bj") << QStringList();
        // Blank input suggests nothing rather than the whole list.
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList();
    }
    void suggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        const QSharedPointer<const CityList::Directory> cities = CityList::load(QStringLiteral(":/json/city"));
        QStringList found;
        // Suggestions are indexes into places, so they mean something only together with the
        // directory they came from.
        for (int i : CityList::suggestions(*cities, typed))
            found << cities->places.at(i).id;
        QCOMPARE(found, ids);
    }

    // Beside English texts a place is named by its pinyin, each word capitalised.
    void shownNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("pinyin");
        QTest::newRow("a name of its own") << QStringLiteral("101260201") << QStringLiteral("遵义 · 贵州")
                                           << QStringLiteral("Zunyi · Guizhou");
        QTest::newRow("shared, in its province's capital") << QStringLiteral("101010300") << QStringLiteral("朝阳 · 北京")
                                                           << QStringLiteral("Chaoyang · Beijing");
        // The city follows the province here, which keeps this 朝阳 apart from the one labelled with
        // 北京 alone.
        QTest::newRow("shared, under a city") << QStringLiteral("101060110") << QStringLiteral("朝阳 · 吉林 长春")
                                              << QStringLiteral("Chaoyang · Jilin Changchun");
    }
    void shownNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, chinese);
        QFETCH(QString, pinyin);
        const QSharedPointer<const CityList::Directory> cities = CityList::load(QStringLiteral(":/json/city"));
        const std::optional<CityList::Place> place = CityList::placeOf(*cities, id);
        // Has to come before the label checks, which dereference the optional.
        QVERIFY(place);
        QCOMPARE(CityList::label(*place), chinese);
        QCOMPARE(CityList::label(*place, CityList::Names::Pinyin), pinyin);
        // The part before the first separator is the bare name, so "Chaoyang · Jilin Changchun"
        // gives "Chaoyang".
        QCOMPARE(CityList::shownName(*cities, place->name, CityList::Names::Pinyin), pinyin.section(QStringLiteral(" · "), 0, 0));
        QCOMPARE(CityList::shownName(*cities, place->name, CityList::Names::Chinese), place->name);
    }

    // A name that is not in the list comes back unchanged, even when pinyin is asked for.
    void shownNameOfNoPlace()
    {
        const QSharedPointer<const CityList::Directory> cities = CityList::load(QStringLiteral(":/json/city"));
        QCOMPARE(CityList::shownName(*cities, QStringLiteral("火星"), CityList::Names::Pinyin), QStringLiteral("火星"));
    }

    // Each of the places can be found by its name and by its pinyin, is told apart from the
    // others of its name by its label, and is what a request then asks for.
    void everyPlaceReachable()
    {
        const QSharedPointer<const CityList::Directory> cities = CityList::load(QStringLiteral(":/json/city"));
        for (int i = 0; i < cities->places.size(); ++i) {
            const CityList::Place &place = cities->places.at(i);
            const QVector<int> byName = CityList::suggestions(*cities, place.name);
            // The loop has no data rows to name a failure, so the message carries the id of the
            // place.
            QVERIFY2(byName.contains(i), qPrintable(place.id));
            QVERIFY2(CityList::suggestions(*cities, place.pinyin).contains(i), qPrintable(place.id));
            QSet<QString> labels;
            QSet<QString> pinyinLabels;
            for (int other : byName) {
                labels.insert(CityList::label(cities->places.at(other)));
                pinyinLabels.insert(CityList::label(cities->places.at(other), CityList::Names::Pinyin));
            }
            // A set drops repeats, so equal sizes mean that no two suggestions for this name look
            // alike.
            QVERIFY2(labels.size() == byName.size(), qPrintable(place.id));
            QVERIFY2(pinyinLabels.size() == byName.size(), qPrintable(place.id));
            // Asks for the pair of name and id, because ids alone would confirm only the last
            // place of a shared name.
            QVERIFY2(CityList::holds(*cities, place.name, place.id), qPrintable(place.id));
        }
    }

    // The block and its dialog share one parse while either holds it; an unusable list is
    // read again on every call.
    void sharedLoad()
    {
        writeList(R"([{"cityZh":"好","id":"101000003"}])");
        QSharedPointer<const CityList::Directory> held = CityList::load(listPath());
        writeList(R"([{"cityZh":"好","id":"101999999"}])");
        // Compares the pointers, not the contents: while held is alive, the changed file is not
        // read.
        QCOMPARE(CityList::load(listPath()), held);
        // Lets go of the last reference, so the next load parses the file anew and finds
        // 101999999.
        held.reset();
        QCOMPARE(CityList::load(listPath())->ids.value(QStringLiteral("好")), QStringLiteral("101999999"));

        // An empty array parses but offers no city. Even with held still pointing at that result,
        // the next load reads the file again.
        writeList("[]");
        held = CityList::load(listPath());
        writeList(R"([{"cityZh":"好","id":"101000003"}])");
        QCOMPARE(CityList::load(listPath())->ids.value(QStringLiteral("好")), QStringLiteral("101000003"));
    }

    void notAnArray_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("top-level object") << QByteArray(R"({"cityZh":"好","id":"101000003"})");
        QTest::newRow("does not parse") << QByteArray(R"([{"cityZh":"好","id":"101000003")");
        QTest::newRow("empty") << QByteArray();
    }
    // The file exists and opens in each case, so the lookup fails without the message that a
    // missing file causes.
    void notAnArray()
    {
        QFETCH(QByteArray, json);
        writeList(json);
        MessageLog log;
        Weather weather(nullptr, listPath());
        QCOMPARE(weather.getCityId(QStringLiteral("好")), noId);
        QCOMPARE(log.count(cannotOpen), 0);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the moc output must be included after it for its
// meta-object code to be compiled.
QTEST_MAIN(TestCityDirectory)
#include "tst_citydirectory.moc"
