#pragma once

#include <QJsonArray>
#include <QString>

// The compiled-in city list: an array of rows, each with the service's city id ("id") and
// the place's Chinese name ("cityZh") among other members.
namespace CityList {

// The rows of the list at path; empty when it cannot be opened (with a debug line),
// does not parse, or is not an array.
QJsonArray read(const QString &path);

} // namespace CityList
