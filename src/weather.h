#pragma once

#include "citylist.h"
#include "config.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ChangCity;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
struct WeatherAnswer;

// The weather block: a picture and two lines for the current city, fetched from the
// weather service at start, every three minutes and on demand. It also holds the city
// directory (Chinese name to service id) and remembers the city in the settings file.
class Weather : public QWidget
{
    Q_OBJECT

public:
    explicit Weather(QWidget *parent = nullptr,
                     const QString &cityListPath = QString::fromLatin1(Config::cityListPath));

    QString getCity();
    // The service's 9-digit id for a Chinese city name, or "错误" when it has none.
    QString getCityId(QString name);
    QString getAPIUrl(QString city);

    // The host of the weather service, with an optional port; empty when none is set, or
    // when the one set is more than a host and a port.
    QString serviceHost() const;
    // Query items the service wants beside the panel's own, encoded for the request; empty
    // when none.
    QString serviceQuery() const;
    // The wait before the next try after the attempt-th failure in a row on the network:
    // the first wait, then three times the one before, at most the cap.
    static int retryDelay(int attempt, int firstMs = retryFirstDefaultMs, int capMs = refreshMs);
    static constexpr int retryFirstDefaultMs = 5000;

    static constexpr int refreshMs = 180000;
    // A request with no data moving for this long is given up.
    static constexpr int requestTimeoutMs = 30000;
    // A request is given up this long after it started, however its data trickles in.
    static constexpr int requestDeadlineMs = 60000;
    // A weather answer is well under a kilobyte. A body larger than this is no answer, and
    // taking it in whole would let a server fill the panel's memory.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;
    // Response headers are a few hundred bytes; more than this is given up.
    static constexpr qint64 maxHeaderBytes = 64 * 1024;
    // The widest a line of the block may get, the picture beside the first included; a
    // longer text is cut short with "…".
    static constexpr int maxLineWidth = 120;

    // For tests: the two limits of the requests sent from now on.
    void setRequestTimeouts(int silenceMs, int deadlineMs);
    void setRetryDelays(int firstMs, int capMs);

private slots:
    void replyFinished(QNetworkReply *reply);

public slots:
    void reflashWeather();
    void setCurrentCity(QString city);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitUi();
    void readCurrentCity();
    void sendFirstRequest();
    void loadCityIds();
    QString requestCityId(const QString &city);
    QString chosenHost() const;
    void getWeatherIcon(QString code);
    void showChangeCity();
    void guard(QNetworkReply *reply);
    void showAnswer(const WeatherAnswer &answer);
    void renewConnections();

    QNetworkAccessManager *networkManager = nullptr; // made for the first request that goes out
    QString currentCity;
    // The place picked for currentCity among those of its name; empty when the name decides.
    // One read from the settings file is checked against the list when the table is loaded.
    QString currentCityId;
    CityList::IdTable cityIdMap;
    QTimer *refreshTimer;
    ChangCity *changCityDialog = nullptr; // made when it is first shown
    QMenu *menu = nullptr;                // made at the first right click
    QLabel *iconLabel;
    QLabel *weatherLabel;
    QLabel *temCityLabel;
    const QString cityListPath;
    QPointer<QNetworkReply> inFlight;
    int silenceMs = requestTimeoutMs;
    int deadlineMs = requestDeadlineMs;
    int repliesInFlight = 0;
    // The service as the settings file names it, read at start: the host as written and the
    // extra query items encoded for the request.
    QString storedHost;
    QString storedQuery;
    QTimer *retryTimer;
    int retryAttempt = 0;
    int retryFirstMs = retryFirstDefaultMs;
    int retryCapMs = refreshMs;
    int answersOnConnections = 0;
};
