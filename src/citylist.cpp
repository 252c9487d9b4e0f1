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
        const QJsonValue id = object.value(idKey);
        if (!id.isString())
            continue;
        const QString idText = id.toString(); // one copy for the table and the place
        directory.ids.insert(text, idText);
        directory.places.append({idText, text,
                                 object.value(QStringLiteral("cityEn")).toString(),
                                 object.value(QStringLiteral("provinceZh")).toString(),
                                 object.value(QStringLiteral("leaderZh")).toString()});
    }
    directory.places.squeeze();
    QHash<QString, int> placesOfName;
    for (const Place &place : qAsConst(directory.places))
        ++placesOfName[place.name];
    for (Place &place : directory.places)
        place.nameShared = placesOfName.value(place.name) > 1;
    return directory;
}

QSharedPointer<const Directory> load(const QString &path)
{
    // The weather block and its dialog both want the list while the panel starts; everything
    // runs on the GUI thread, so a plain table of weak references serves.
    static QHash<QString, QWeakPointer<const Directory>> loaded;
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
    if (start.isEmpty())
        return found;
    for (int i = 0; i < directory.places.size(); ++i) {
        const Place &place = directory.places.at(i);
        if (place.name.startsWith(start) || place.pinyin.startsWith(start, Qt::CaseInsensitive))
            found.append(i);
    }
    return found;
}

QString label(const Place &place)
{
    QString text = place.name + QStringLiteral(" · ") + place.province;
    if (place.nameShared && place.leader != place.province && place.leader != place.name)
        text += QLatin1Char(' ') + place.leader;
    return text;
}

bool holds(const Directory &directory, const QString &name, const QString &id)
{
    if (id.toDouble() == 0)
        return false;
    for (const Place &place : directory.places)
        if (place.id == id)
            return place.name == name;
    return false;
}

} // namespace CityList
