// Input: the city list (a JSON array of rows with "cityZh" and "id"). Walked into its
// directory, then loaded by a change-city dialog and a weather block, which looks up every
// name in it.
#include "fuzzsupport.h"

#include "changcity.h"
#include "citylist.h"
#include "weather.h"

#include <QJsonArray>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::writeInput("city", data, size);
    const QJsonArray rows = CityList::read(path);
    const CityList::Directory directory = CityList::walk(rows);
    // Every place is a named row with an id, and the directory answers a shared name with
    // the last place of that name.
    if (directory.places.size() > rows.size() || directory.ids.size() > directory.names.size())
        std::abort();
    QMap<QString, QString> lastOfName;
    for (int i = 0; i < directory.places.size(); ++i) {
        const CityList::Place &place = directory.places.at(i);
        if (!directory.names.contains(place.name))
            std::abort();
        lastOfName.insert(place.name, place.id);
        // A place is suggested for its own name, as a user would type it.
        const QString typed = place.name.trimmed();
        if (!typed.isEmpty() && typed == place.name && !CityList::suggestions(directory, typed).contains(i))
            std::abort();
        CityList::label(place);
    }
    if (lastOfName != directory.ids)
        std::abort();

    Weather block(nullptr, path);
    ChangCity dialog(nullptr, path); // the block's first lookup shares its parse
    const QString noId = QStringLiteral("错误"); // what a lookup answers for a name without an id
    for (const QJsonValue &row : rows) {
        const QString name = row.toObject().value(QStringLiteral("cityZh")).toString();
        const QString id = block.getCityId(name);
        // Whatever the list holds, a lookup answers the error text or a usable id, the one
        // the directory has for that name.
        if (id != noId && id.toDouble() == 0)
            std::abort();
        const QString listed = directory.ids.value(name);
        if (id != (listed.toDouble() == 0 ? noId : listed))
            std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
