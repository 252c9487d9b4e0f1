#pragma once

#include <QJsonArray>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringView>
#include <QVector>

#include <optional>

// The compiled-in city list: an array of rows, each with the service's city id ("id"), the
// place's Chinese name ("cityZh"), its pinyin ("cityEn"), its province ("provinceZh"), the
// city it is grouped under ("leaderZh") and its coordinates ("lat", "lon"), among other members.
namespace CityList {

// One row of the list that names a place and gives it an id.
struct Place {
    QString id;
    QString name;
    QString pinyin;
    QString province;
    QString leader;
    QString provincePinyin;
    QString leaderPinyin;
    QString latitude; // decimal degrees as the list writes them, "27.706626"
    QString longitude;
    // Whether another place of the list has the same name.
    bool nameShared = false;
};

// What the panel takes from the rows, all in one walk over them.
struct Directory {
    // Name to id, for rows whose name and id are both strings; of rows sharing a name the
    // last one wins.
    QMap<QString, QString> ids;
    // Every name of the list mapped to itself, with or without an id: the names a user may type.
    QMap<QString, QString> names;
    // The rows behind ids, every one of them, in the list's order (ascending id).
    QVector<Place> places;
};

// Name to id for the life of the panel, made from a directory's ids: every name and id in
// one text and their places in one array, two blocks rather than thousands of small ones
// that would also hold on to the pages freed around them.
class IdTable
{
public:
    IdTable() = default;
    explicit IdTable(const QMap<QString, QString> &ids);

    bool isEmpty() const { return starts.isEmpty(); }
    // The id of that name, or an empty text when the table has none.
    QString value(const QString &name) const;

private:
    int size() const { return starts.size() / 2; }
    QStringView nameAt(int i) const;
    QStringView idAt(int i) const;

    QString text; // each name followed by its id, the names in ascending order
    QVector<int> starts; // where the name and where the id of each pair start in text
};

// The rows of the list at path; empty when it cannot be opened (with a debug line),
// does not parse, or is not an array.
QJsonArray read(const QString &path);

// The directory of the rows; elements that are not rows of the kind above are skipped.
Directory walk(const QJsonArray &rows);

// The directory of the list at path. Holders of the same list share one parse for as long
// as one of them keeps it; a list that gave no ids is read again on the next call.
QSharedPointer<const Directory> load(const QString &path);

// The places whose Chinese name or pinyin begins with what the user typed (white space
// around it ignored, pinyin in either case), as indexes into places, in the list's order.
QVector<int> suggestions(const Directory &directory, const QString &typed);

// How place names are shown: as the list writes them in Chinese, or in their pinyin, each
// word capitalised ("zunyi" as "Zunyi"), beside the English texts.
enum class Names { Chinese, Pinyin };

// A place's name as shown; its Chinese name where it has no pinyin.
QString shownName(const Place &place, Names names);
// The shown name of a place called name (of the last such place, as for the id); the name
// itself when the list has no such place or the names are Chinese.
QString shownName(const Directory &directory, const QString &name, Names names);

// How a suggestion shows a place: its name and province, and, where the name stands for
// more than one place, the city it is grouped under unless that is the province or itself.
QString label(const Place &place, Names names = Names::Chinese);

// Whether the list has a place of that name with that id, an id the service can be asked for.
bool holds(const Directory &directory, const QString &name, const QString &id);

// The place with that id; nothing when the list has none.
std::optional<Place> placeOf(const Directory &directory, const QString &id);

} // namespace CityList
