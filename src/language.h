#pragma once

#include "citylist.h"

#include <QString>
#include <QStringList>

class QCoreApplication;

// The user's language. Qt's own texts (buttons, a line edit's menu, the command line's help)
// follow the locale through Qt's translations. The panel's texts are written in Chinese and
// stay so for a Chinese locale and for C/POSIX; every other locale gets their English
// translation, with place names in their pinyin.
namespace Language {

enum class Catalogue { Chinese, English };

// The catalogue for languages in the user's order of preference (QLocale::uiLanguages): the
// first Chinese, C or English one decides; none of them, English.
Catalogue choose(const QStringList &uiLanguages);

// Where the English catalogue is looked for: beside the program, as it is installed and
// as the build leaves it.
QString catalogueDirectory();

// Loads Qt's translations for the system locale and the panel's English catalogue where
// choose() picks it; once, when the application object exists.
void install(QCoreApplication *application);

// How place names show: in Chinese, or in pinyin where the English catalogue is installed.
CityList::Names placeNames();

} // namespace Language
