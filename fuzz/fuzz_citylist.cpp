// Input: the city list (a JSON array of rows with "cityZh" and "id"). Walked into its
// directory, then loaded by a weather block and its change-city dialog, and every name in
// it is looked up.
#include "fuzzsupport.h"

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
    for (const CityList::Place &place : directory.places) {
        if (!directory.names.contains(place.name))
            std::abort();
        lastOfName.insert(place.name, place.id);
    }
    if (lastOfName != directory.ids)
        std::abort();

    Weather block(nullptr, path); // its dialog reads the list as it is made
    const QString noId = QStringLiteral("错误"); // what a lookup answers for a name without an id
    for (const QJsonValue &row : rows) {
        const QString id = block.getCityId(row.toObject().value(QStringLiteral("cityZh")).toString());
        // Whatever the list holds, a lookup answers the error text or a usable id.
        if (id != noId && id.toDouble() == 0)
            std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
