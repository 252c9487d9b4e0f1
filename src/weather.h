#pragma once

#include "citylist.h"
#include "config.h"
#include "servicesettings.h"
#include "weathersource.h"

#include <QString>
#include <QWidget>

#include <memory>

class ChangCity;
class QLabel;
class QMenu;
class QTimer;
class WeatherClient;
struct WeatherAnswer;
struct WeatherReply;

// The weather block: a picture and two lines for the current city, asked of the weather
// source at start, every three minutes and on demand. It also holds the city directory
// (Chinese name to service id) and remembers the city in the settings file.
//
//   ServiceSettings  which source the settings file and the environment name, with its hosts
//                  and query, read once at start; makeSource() turns that into the source.
//   WeatherSource  what to ask for a place and what its answers show: V6Source (a service
//                  of the user's that answers with the five texts) or OpenMeteoSource (the
//                  keyless default, from a forecast and an air-quality service).
//   WeatherClient  sends the requests and bounds what comes back, and tries again after
//                  a failure of the network.
class Weather : public QWidget
{
    Q_OBJECT

public:
    explicit Weather(QWidget *parent = nullptr,
                     const QString &cityListPath = QString::fromLatin1(Config::cityListPath));
    ~Weather() override;

    QString getCity();
    // The service's 9-digit id for a Chinese city name, or "错误" when it has none.
    QString getCityId(QString name);
    // The v6 service's request URL for a city.
    QString getAPIUrl(QString city);

    // What the block asks: as the settings file and the environment chose it at start, or
    // as given since.
    const ServiceSettings::Choice &service() const { return chosenService; }
    // Asks that from the next request on (a test's own server, say).
    void useService(const ServiceSettings::Choice &choice);
    // What sends the requests, for a test to watch and to set the limits of.
    WeatherClient *client() const { return weatherClient; }

    static constexpr int refreshMs = 180000;

    // The widest a line of the block may get, the picture beside the first included: room
    // for the longest texts the service gives in practice, in the labels' font. A longer
    // text is cut short with "…".
    int maxLineWidth() const;

signals:
    // Said by setCurrentCity once the new city counts: whether the settings file at path
    // stored it for the next start.
    void currentCityStored(bool stored, const QString &path);

private slots:
    void replyFinished(const WeatherReply &reply);

public slots:
    // Asks for everything now: a refresh from a menu, a change of city.
    void reflashWeather();
    // Asks only for what may have changed since the last answer, and not while a busy service
    // asked for a wait: the refresh timer's call, and the client's once a wait is over.
    void refreshIfDue();
    void setCurrentCity(QString city);
    // Opens the change-city dialog for the current city, and gives it the keyboard.
    void showChangeCity();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitUi();
    void readSettings();
    void sendFirstRequest();
    void ask(bool forced);
    WeatherPlace currentPlace();
    void loadCityIds();
    QString requestCityId(const QString &city);
    void findCoordinates(const CityList::Directory &cities, const QString &id);
    void getWeatherIcon(QString code);
    void showAnswer(const WeatherAnswer &answer);
    int firstLineTextRoom() const;

    WeatherClient *weatherClient;
    ServiceSettings::Choice chosenService;
    std::unique_ptr<WeatherSource> source; // none: the weather is not asked for
    QString currentCity;
    // The place picked for currentCity among those of its name; empty when the name decides.
    // One read from the settings file is checked against the list when the table is loaded.
    QString currentCityId;
    // Where the place of coordinatesId is, for a source that asks by coordinates; empty
    // where the list has none.
    QString coordinatesId;
    QString currentLatitude;
    QString currentLongitude;
    QString currentShownName; // the name of the place of coordinatesId as the block shows it
    CityList::IdTable cityIdMap;
    QTimer *refreshTimer;
    ChangCity *changCityDialog = nullptr; // made when it is first shown
    QMenu *menu = nullptr;                // made at the first right click
    QLabel *iconLabel;
    QLabel *weatherLabel;
    QLabel *temCityLabel;
    const QString cityListPath;
};
