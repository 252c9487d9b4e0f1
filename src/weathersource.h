#pragma once

#include "servicesettings.h"
#include "weatheranswer.h"
#include "weatherrequest.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

// A place of the city list as the sources ask for it.
struct WeatherPlace {
    QString name;      // the Chinese name, as the block shows and stores it
    QString id;        // the service id, or "错误" where the list has none for the name
    QString latitude;  // as the list writes them ("27.706626"); empty where it has none
    QString longitude;
    QString shownName; // as the block shows it: the name, or its pinyin beside English texts
};

// One weather service as the weather block asks it: the requests for a place, and the five
// texts its answers give. The block sends the requests (WeatherClient) and shows the texts.
class WeatherSource
{
public:
    virtual ~WeatherSource() = default;

    // Whether a request of that kind is one of its own.
    virtual bool makes(int kind) const = 0;
    // Whether it asks for a place by its coordinates, which the block then looks up.
    virtual bool asksByCoordinates() const { return false; }
    // A note on where its data come from, shown over the block where the source's terms ask
    // for one; empty for none.
    virtual QString credit() const { return QString(); }

    // The requests to send now for the place: every one when forced (a refresh from a menu,
    // a change of city), else only those whose answer may have changed since the last one.
    virtual QVector<WeatherRequest> requests(const WeatherPlace &place, const QDateTime &now, bool forced) = 0;

    // What an answer that came whole (any status) gives: the texts to show, when it makes
    // them, and for a busy service the wait it asks for.
    struct Taken {
        std::optional<WeatherAnswer> shown;
        bool busy = false;
        int waitMs = 0; // beyond the back-off's own wait; 0 for none
    };
    virtual Taken take(const WeatherReply &reply, const QDateTime &now) = 0;
};

// The source the choice names, with its hosts and query; none where nothing is to be asked (no
// source, a name that is no source, or no host for the service that gives the weather).
std::unique_ptr<WeatherSource> makeSource(const ServiceSettings::Choice &choice);
