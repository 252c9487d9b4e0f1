/*
 * Chooses the panel's language from the locale and installs the translators for it. install()
 * loads Qt's own texts first, then the English catalogue if choose() picks it. Only once that
 * catalogue has loaded does the shared names value change to pinyin, so texts and place names
 * switch together; placeNames() answers Chinese until then.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
const QString catalogueName = QStringLiteral("quorveldesk_en");
// Only Qt's base module is used; its meta-catalogue "qt" would load three more.
const QString qtCatalogue = QStringLiteral("qtbase");

CityList::Names names = CityList::Names::Chinese;
}

namespace Language {

Catalogue choose(const QStringList &uiLanguages)
{
    // Languages that are neither Chinese, C/POSIX nor English are passed over: "de-DE, zh-CN"
    // gives Chinese, while "de-DE" alone falls through to English.
    for (const QString &language : uiLanguages) {
        if (language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) || language == QLatin1String("C")
            || language == QLatin1String("POSIX"))
            return Catalogue::Chinese;
        if (language.startsWith(QLatin1String("en"), Qt::CaseInsensitive))
            return Catalogue::English;
    }
    return Catalogue::English;
}

QString catalogueDirectory()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QStringLiteral(QUORVELDESK_CATALOGUE_DIR);
}

void install(QCoreApplication *application)
{
    // The application owns the translator as its parent, so only one that failed to load is
    // deleted by hand.
    auto *qt = new QTranslator(application);
    if (qt->load(QLocale(), qtCatalogue, QStringLiteral("_"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        application->installTranslator(qt);
    else
        delete qt;
    if (choose(QLocale().uiLanguages()) != Catalogue::English)
        return;
    auto *panel = new QTranslator(application);
    if (!panel->load(catalogueName, catalogueDirectory())) {
        qWarning() << "the panel's English texts are missing, it speaks Chinese:" << catalogueDirectory();
        delete panel;
        return;
    }
    application->installTranslator(panel);
    names = CityList::Names::Pinyin;
}

CityList::Names placeNames()
{
    return names;
}

} // namespace Language
