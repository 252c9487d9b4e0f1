/*
 * Turns the JSON city list into lookups by name and by id, and into the texts that show a place.
 * load passes the rows from read through walk and shares the resulting Directory among its
 * holders; suggestions, shownName and placeOf then scan its places in a line. IdTable is a packed
 * copy of the name and id pairs, searched by bisection, and needs no Directory once it is built.
 */
#include "citylist.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QWeakPointer>

namespace CityList {

QJsonArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "could't open projects json";
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Every failure gives an empty array, which walk turns into an empty Directory, so load still
    // returns a usable pointer.
    if (document.isNull() || error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return document.array();
}

Directory walk(const QJsonArray &rows)
{
    const QString nameKey = QStringLiteral("cityZh");
    const QString idKey = QStringLiteral("id");
    Directory directory;
    directory.places.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        const QJsonValue name = object.value(nameKey);
        if (!name.isString())
            continue;
        const QString text = name.toString();
        directory.names.insert(text, text);
        // The name is already in names at this point: a row without a string id can be typed, but
        // is neither suggested nor given an id.
        const QJsonValue id = object.value(idKey);
        if (!id.isString())
            continue;
        const QString idText = id.toString(); // one copy for the table and the place
        directory.ids.insert(text, idText);
        directory.places.append({idText, text,
                                 object.value(QStringLiteral("cityEn")).toString(),
                                 object.value(QStringLiteral("provinceZh")).toString(),
                                 object.value(QStringLiteral("leaderZh")).toString(),
                                 object.value(QStringLiteral("provinceEn")).toString(),
                                 object.value(QStringLiteral("leaderEn")).toString(),
                                 object.value(QStringLiteral("lat")).toString(),
                                 object.value(QStringLiteral("lon")).toString()});
    }
    // The reservation was for every row; this gives back the room of those skipped.
    directory.places.squeeze();
    // Whether a name is shared is known only after all rows are in, hence a second pass. Two
    // places of one name count 2 and both are marked; a count of 1 leaves the mark off.
    QHash<QString, int> placesOfName;
    for (const Place &place : qAsConst(directory.places))
        ++placesOfName[place.name];
    for (Place &place : directory.places)
        place.nameShared = placesOfName.value(place.name) > 1;
    return directory;
}

// The pairs a=12 and bc=3 become the text "a12bc3" with starts 0, 1, 3, 5. Adding up the lengths
// first lets the text be reserved in one go.
IdTable::IdTable(const QMap<QString, QString> &ids)
{
    int length = 0;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        length += it.key().size() + it.value().size();
    text.reserve(length);
    starts.reserve(2 * ids.size());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        starts.append(text.size());
        text += it.key();
        starts.append(text.size());
        text += it.value();
    }
}

QStringView IdTable::nameAt(int i) const
{
    return QStringView(text).mid(starts.at(2 * i), starts.at(2 * i + 1) - starts.at(2 * i));
}

QStringView IdTable::idAt(int i) const
{
    // An id ends where the next name starts, and the last one at the end of the text. With
    // "a12bc3", id 0 runs from 1 to 3 and id 1 from 5 to 6.
    const int end = 2 * i + 2 < starts.size() ? starts.at(2 * i + 2) : text.size();
    return QStringView(text).mid(starts.at(2 * i + 1), end - starts.at(2 * i + 1));
}

QString IdTable::value(const QString &name) const
{
    // The names are in QMap's order, which is QString's operator<, as QStringView's is.
    int low = 0;
    int high = size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (nameAt(middle) < QStringView(name))
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first name not below the one sought, or size() when there is none, so the
    // range must be checked before the name is compared. An empty table skips the loop and ends
    // here too.
    if (low < size() && nameAt(low) == QStringView(name))
        return idAt(low).toString();
    return QString();
}

QSharedPointer<const Directory> load(const QString &path)
{
    // The weather block and its dialog both want the list while the panel starts; everything
    // runs on the GUI thread, so a plain table of weak references serves.
    static QHash<QString, QWeakPointer<const Directory>> loaded;
    // The table does not keep a list alive: once its last holder lets go, the reference gives null
    // here and the path is parsed again.
    if (QSharedPointer<const Directory> held = loaded.value(path).toStrongRef())
        return held;
    QSharedPointer<const Directory> directory = QSharedPointer<const Directory>::create(walk(read(path)));
    if (!directory->ids.isEmpty())
        loaded.insert(path, directory);
    return directory;
}

QVector<int> suggestions(const Directory &directory, const QString &typed)
{
    const QString start = typed.trimmed();
    QVector<int> found;
    // Every name begins with an empty text, so without this return blank input would suggest the
    // whole list.
    if (start.isEmpty())
        return found;
    for (int i = 0; i < directory.places.size(); ++i) {
        const Place &place = directory.places.at(i);
        if (place.name.startsWith(start) || place.pinyin.startsWith(start, Qt::CaseInsensitive))
            found.append(i);
    }
    return found;
}

namespace {
// "zunyi" as "Zunyi"; "shan-xi" (陕西, beside 山西 "shanxi") as "Shan-xi".
QString capitalised(QString pinyin)
{
    for (int i = 0; i < pinyin.size(); ++i)
        if (i == 0 || pinyin.at(i - 1) == QLatin1Char(' '))
            pinyin[i] = pinyin.at(i).toUpper();
    return pinyin;
}

// The pinyin of a Chinese text of the row, or the text where the row has none.
QString named(const QString &chinese, const QString &pinyin, Names names)
{
    return names == Names::Pinyin && !pinyin.isEmpty() ? capitalised(pinyin) : chinese;
}
}

QString shownName(const Place &place, Names names)
{
    return named(place.name, place.pinyin, names);
}

QString shownName(const Directory &directory, const QString &name, Names names)
{
    if (names == Names::Chinese)
        return name;
    // Searched from the back because walk lets the last row of a name win in ids; the pinyin shown
    // then belongs to the same place as the id.
    for (auto place = directory.places.crbegin(); place != directory.places.crend(); ++place)
        if (place->name == name)
            return shownName(*place, names);
    return name;
}

QString label(const Place &place, Names names)
{
    QString text = shownName(place, names) + QStringLiteral(" · ") + named(place.province, place.provincePinyin, names);
    // The leader is compared in Chinese even when pinyin is shown, as different Chinese names can
    // have the same pinyin. It is added only where it tells places of one name apart without
    // repeating the province or the name.
    if (place.nameShared && place.leader != place.province && place.leader != place.name)
        text += QLatin1Char(' ') + named(place.leader, place.leaderPinyin, names);
    return text;
}

// Returns a copy, so the result stays valid after the directory is gone.
std::optional<Place> placeOf(const Directory &directory, const QString &id)
{
    for (const Place &place : directory.places)
        if (place.id == id)
            return place;
    return std::nullopt;
}

bool holds(const Directory &directory, const QString &name, const QString &id)
{
    if (id.toDouble() == 0)
        return false;
    const std::optional<Place> place = placeOf(directory, id);
    return place && place->name == name;
}

} // namespace CityList
