/*
 * Checks which catalogue a list of languages leads to, that the built English catalogue carries
 * the texts of the XML one in the tree, that the weather lines fit their measured room, and how a
 * dialog reads once English is installed. Qt Test runs the slots in declaration order, and
 * installed translators and the default locale belong to the whole process, so widestLine takes
 * its translator out again before englishInstalled puts one in for good.
 */
#include "airquality.h"
#include "changcity.h"
#include "language.h"
#include "weathercode.h"

#include <QFile>
#include <QLabel>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

Q_DECLARE_METATYPE(Language::Catalogue)

namespace {
struct Message {
    QString context;
    QString source;
    QString translation;
};

// Every message of the catalogue kept in the tree.
QVector<Message> catalogueMessages()
{
    QFile file(QStringLiteral(QUORVELDESK_TRANSLATIONS "/quorveldesk_en.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QVector<Message> messages;
    QString context;
    // readNextStartElement also gives false at an end tag, so atEnd decides when to stop.
    // Malformed XML ends the loop too, with the messages read so far.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        // A context names itself before its messages, so the last name read belongs to the
        // messages that follow.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            messages.append({context, {}, {}});
        else if (xml.name() == QLatin1String("source"))
            messages.last().source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            messages.last().translation = xml.readElementText();
    }
    return messages;
}

// Every first line the keyless source can give: each weather word beside each air category.
QStringList keylessFirstLines()
{
    QStringList words;
    // Codes without a meaning give an empty word, which is dropped below. The words come in the
    // language installed at the time of the call.
    for (int code = 0; code < 100; ++code)
        words << describeWeatherCode(code).word;
    words << describeWeather(0, floatingDustThreshold).word;
    QStringList lines;
    for (const QString &word : words)
        for (int aqi : {0, 51, 101, 151, 201, 301})
            if (!word.isEmpty())
                lines << word + QStringLiteral(" | ") + airQualityCategory(aqi);
    return lines;
}
}

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<Language::Catalogue>("catalogue");
        const auto chinese = Language::Catalogue::Chinese;
        const auto english = Language::Catalogue::English;
        QTest::newRow("zh_CN") << QStringList{"zh-CN", "zh"} << chinese;
        QTest::newRow("zh_TW") << QStringList{"zh-TW"} << chinese;
        QTest::newRow("C") << QStringList{"C"} << chinese;
        QTest::newRow("POSIX") << QStringList{"POSIX"} << chinese;
        QTest::newRow("en_US") << QStringList{"en-US", "en"} << english;
        QTest::newRow("de_DE") << QStringList{"de-DE", "de"} << english;
        // The first Chinese or English entry decides and other languages are passed over; a list
        // with neither ends in English.
        QTest::newRow("German, then Chinese") << QStringList{"de-DE", "zh-CN"} << chinese;
        QTest::newRow("English, then Chinese") << QStringList{"en-GB", "zh-CN"} << english;
        QTest::newRow("none") << QStringList() << english;
    }
    void choose()
    {
        QFETCH(QStringList, languages);
        QFETCH(Language::Catalogue, catalogue);
        QCOMPARE(Language::choose(languages), catalogue);
    }

    // The catalogue the build made has every text of the one in the tree, translated; the
    // tree's is checked against the sources by the translations_current test.
    void catalogueComplete()
    {
        const QVector<Message> messages = catalogueMessages();
        // An unreadable file gives no messages, and the loop below would then pass without
        // comparing anything.
        QVERIFY(messages.size() > 40);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("quorveldesk_en"), QStringLiteral(QUORVELDESK_CATALOGUE_BUILD_DIR)));
        for (const Message &message : messages) {
            // An empty translation would compare equal to the null string translate gives for a
            // missing message, so it is ruled out first.
            QVERIFY2(!message.translation.isEmpty(), qPrintable(message.source));
            QCOMPARE(translator.translate(message.context.toUtf8().constData(), message.source.toUtf8().constData()),
                     message.translation);
        }
    }

    // The first line's room is measured on a line given in each language: every line of the
    // keyless source fits in it whole.
    void widestLine_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }
    void widestLine()
    {
        QFETCH(bool, english);
        // Declared outside the branch, so that it lives until the lines are measured. In the
        // Chinese row nothing is installed and translate gives back its source text.
        QTranslator translator;
        if (english) {
            QVERIFY(translator.load(QStringLiteral("quorveldesk_en"), QStringLiteral(QUORVELDESK_CATALOGUE_BUILD_DIR)));
            QCoreApplication::installTranslator(&translator);
        }
        const QFontMetrics metrics = QLabel().fontMetrics();
        const int room = metrics.horizontalAdvance(QCoreApplication::translate("Weather", "大暴雨到特大暴雨 | 严重污染"));
        for (const QString &line : keylessFirstLines())
            QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
        QCoreApplication::removeTranslator(&translator);
    }

    // Installed for an English locale, the catalogue comes from beside the program and
    // place names show in pinyin. Last: it stays installed.
    void englishInstalled()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        Language::install(QCoreApplication::instance());
        QCOMPARE(Language::placeNames(), CityList::Names::Pinyin);
        QCOMPARE(describeWeatherCode(0).word, QStringLiteral("Clear"));
        // Built after the install, so that its texts are looked up in the English catalogue.
        ChangCity dialog;
        dialog.setOldCity(QStringLiteral("遵义"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelCurrentCity"))->text(), QStringLiteral("Zunyi"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Current:"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change City"));
    }
};

// The widgets and font metrics need a full application object, not just the core one.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
