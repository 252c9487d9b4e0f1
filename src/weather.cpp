#include "weather.h"

#include "changcity.h"
#include "citylist.h"
#include "pngresource.h"
#include "popupmenu.h"

#include "backoff.h"
#include "servicesettings.h"
#include "weatheranswer.h"
#include "weatherpicture.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The host compiled in (a definition of this file alone), the last fallback.
constexpr char weatherHostDefault[] = QUORVELDESK_WEATHER_HOST;
const QString defaultCity = QStringLiteral("遵义");
const QString noCityId = QStringLiteral("错误");
const QString settingsGroup = QStringLiteral("weather");
const QString currentCityKey = QStringLiteral("CurrentCity");
// The service, when neither the environment nor the build names it: a host with an optional
// port, and query items that the service wants beside the panel's own (a key, say).
const QString hostKey = QStringLiteral("weather/Host");
const QString queryKey = QStringLiteral("weather/Query");
// Set on a reply given up by the panel itself (too large, an unasked encoding, replaced by
// a new request): it failed for no network reason and is not tried again.
constexpr char noRetryProperty[] = "quorveldeskNoRetry";
// Beside the name, the id of the place picked among those of that name, if one was picked.
const QString currentCityIdKey = QStringLiteral("CurrentCityId");
// Each request carries the city it was asked for, so that a late reply for a former city is dropped.
constexpr auto requestCityAttribute = QNetworkRequest::User;
// The manager keeps every TLS session the server hands out for as long as it keeps its
// connections, and a server that sends tickets hands out new ones for every connection:
// its connections are dropped after this many answers, which lets the sessions go.
constexpr int answersPerConnections = 32;
// A tool tip holds the whole text of a line cut short, up to this many characters.
constexpr int maxToolTipLength = 512;
// How long the first request waits once the panel is first exposed: long enough for the
// event loop to go round and send the first paint to the X server.
constexpr int afterFirstPaintMs = 10;

QString settingsPath()
{
    return QDir::homePath() + QLatin1String(Config::settingsFile);
}

// A stored text; a value with commas, which the settings file reads as a list, whole.
QString storedText(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

// A file that holds the service's key is for its owner's eyes only.
void keepPrivate(const QSettings &settings)
{
    const QVariant query = settings.value(queryKey);
    if (query.toStringList().join(QString()).trimmed().isEmpty())
        return;
    if (!ServiceSettings::makePrivate(settings.fileName()))
        qWarning() << "the settings file holds the service's query items and others may read it:"
                   << settings.fileName();
}

// Qt loads its bearer plugins (NetworkManager, ConnMan) with the first network manager of the
// process, to track whether the machine is online: their code, a thread and calls on the
// system bus that the panel has no use for, as a request that finds no network fails and is
// tried again in any case. They are looked for that once: with no plugin path at that moment
// none is found, and every other kind of plugin is found as before once the paths are back.
QNetworkAccessManager *makeNetworkManager(QObject *parent)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto *manager = new QNetworkAccessManager(parent);
    QCoreApplication::setLibraryPaths(paths);
    return manager;
}

void giveUp(QNetworkReply *reply)
{
    reply->setProperty(noRetryProperty, true);
    reply->abort();
}

// Qt reports an HTTP error status as one of these. Such an answer came whole: its body
// decides like any other. Every other error means the transfer did not complete.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError: // 400
    case QNetworkReply::AuthenticationRequiredError:   // 401
    case QNetworkReply::ContentAccessDenied:           // 403
    case QNetworkReply::ContentNotFoundError:          // 404
    case QNetworkReply::ContentOperationNotPermittedError: // 405
    case QNetworkReply::ContentConflictError:          // 409
    case QNetworkReply::ContentGoneError:              // 410
    case QNetworkReply::UnknownContentError:           // other 4xx
    case QNetworkReply::InternalServerError:           // 500
    case QNetworkReply::OperationNotImplementedError:  // 501
    case QNetworkReply::ServiceUnavailableError:       // 503
    case QNetworkReply::UnknownServerError:            // other 5xx
        return true;
    default:
        return false;
    }
}

bool cameWhole(const QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError || isHttpStatusError(reply->error());
}

// The panel asks for the body as it is; a server that compresses it anyway would make the
// size cap count what it sent, not what it would take to hold.
bool encodedUnasked(const QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

qint64 headerBytes(const QNetworkReply *reply)
{
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs())
        bytes += header.first.size() + header.second.size() + 4; // ": " and the line end
    return bytes;
}

// One line of outside text as the label shows it: on one line, and cut short with "…" at
// the label's greatest width, the whole text then in the tool tip.
void showLine(QLabel *label, QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, label->maximumWidth());
    label->setText(shown);
    if (shown == text) {
        label->setToolTip(QString());
        return;
    }
    if (text.size() > maxToolTipLength)
        text = text.left(maxToolTipLength) + QStringLiteral("…");
    // A tool tip takes what looks like markup as markup: this makes it show the text as it is.
    label->setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}
}

Weather::Weather(QWidget *parent, const QString &cityListPath)
    : QWidget(parent)
    , cityListPath(cityListPath)
{
    resize(80, 64);
    InitUi();
    readCurrentCity();
    refreshTimer = new QTimer(this);
    refreshTimer->start(refreshMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] { reflashWeather(); });
    retryTimer = new QTimer(this);
    retryTimer->setObjectName(QStringLiteral("retryTimer"));
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, [this] { reflashWeather(); });
    // Not the text itself: a mistaken one may hold a user name or a password.
    if (chosenHost().isEmpty())
        qDebug() << "the weather service host is not set:" << Config::weatherHostVariable << "or" << hostKey;
    else if (serviceHost().isEmpty())
        qWarning() << "the weather service host is no host name with an optional port; the weather is not asked for";
    // The first request waits for the event loop, and then for the panel's first paint: the
    // network manager, TLS and the city directory that it needs would delay that paint.
    QTimer::singleShot(0, this, [this] { sendFirstRequest(); });
}

void Weather::sendFirstRequest()
{
    QWindow *shown = window()->windowHandle();
    if (isVisible() && shown && !shown->isExposed()) {
        shown->installEventFilter(this);
        return;
    }
    reflashWeather();
#ifdef __GLIBC__
    // The start is over: what the city list's parse and the first paint left free on the
    // heap goes back to the system rather than staying resident for the whole run.
    malloc_trim(0);
#endif
}

bool Weather::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == window()->windowHandle()
        && static_cast<QWindow *>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        // The paint that this exposure starts reaches the X server only when the event loop
        // next goes round: a call posted for now would still come first and hold it back.
        QTimer::singleShot(afterFirstPaintMs, this, [this] { sendFirstRequest(); });
    }
    return QWidget::eventFilter(watched, event);
}

void Weather::InitUi()
{
    iconLabel = new QLabel(this);
    weatherLabel = new QLabel(QStringLiteral("加载中1"), this);
    temCityLabel = new QLabel(QStringLiteral("加载中2"), this);
    // What the service sends is text, never markup, and never wider than a line may be.
    for (QLabel *label : {weatherLabel, temCityLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(maxLineWidth);
    }

    auto *row = new QHBoxLayout;
    row->addWidget(iconLabel);
    row->addWidget(weatherLabel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(temCityLabel);
    row->setContentsMargins(0, 0, 0, 0);
    column->setContentsMargins(0, 0, 0, 0);
}

void Weather::readCurrentCity()
{
    QDir(QDir::homePath() + QLatin1String(Config::configDirParent))
        .mkdir(QLatin1String(Config::configDirName));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    currentCity = settings.value(currentCityKey, QVariant()).toString();
    qDebug() << currentCity << "------------------";
    currentCityId = settings.value(currentCityIdKey).toString();
    settings.endGroup();
    // Read here once, like the city: an edit of the file counts from the next start.
    storedHost = storedText(settings, hostKey).trimmed();
    storedQuery = ServiceSettings::encodeQuery(storedText(settings, queryKey));
    keepPrivate(settings);
    if (currentCity.isEmpty())
        currentCity = defaultCity;
}

QString Weather::getCity()
{
    return currentCity;
}

void Weather::setCurrentCity(QString city)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(settingsGroup);
    settings.setValue(currentCityKey, city);
    qDebug() << settings.value(currentCityKey, QVariant()) << "++++++++++";
    // Only the dialog picks a place; a city set without it goes by its name.
    currentCityId = changCityDialog ? changCityDialog->pickedCityId(city) : QString();
    if (currentCityId.isEmpty())
        settings.remove(currentCityIdKey);
    else
        settings.setValue(currentCityIdKey, currentCityId);
    settings.endGroup();
    currentCity = city;
    reflashWeather();
    settings.sync();
    keepPrivate(settings);
}

// The host named by the environment, the settings file or the build, as written. The
// environment is read at each request, so that a test or a one-off run may point the panel
// elsewhere while it runs.
QString Weather::chosenHost() const
{
    std::optional<QString> environment;
    if (qEnvironmentVariableIsSet(Config::weatherHostVariable))
        environment = qEnvironmentVariable(Config::weatherHostVariable);
    return ServiceSettings::chooseHost(environment, storedHost, QString::fromUtf8(weatherHostDefault));
}

// Anything more than a host and a port would change where the request goes: a path, a user
// or a second scheme in front of the panel's own.
QString Weather::serviceHost() const
{
    const QString host = chosenHost();
    return ServiceSettings::isPlainHost(host) ? host : QString();
}

QString Weather::serviceQuery() const
{
    return storedQuery;
}

int Weather::retryDelay(int attempt, int firstMs, int capMs)
{
    qint64 delay = firstMs;
    for (int i = 0; i < attempt && delay < capMs; ++i)
        delay *= 3;
    return int(qMin<qint64>(delay, capMs));
}

void Weather::setRetryDelays(int firstMs, int capMs)
{
    retryFirstMs = firstMs;
    retryCapMs = capMs;
}

QString Weather::getAPIUrl(QString city)
{
    const QString id = requestCityId(city);
    const QString item = QStringLiteral("cityid=%1").arg(id);
    QString url = (QStringLiteral("https://") + serviceHost() + QStringLiteral("/api/?version=v6&%1")).arg(item);
    // After the panel's own items, encoded already: the URL's tolerant parse leaves them be
    // (left to it, a "#" would end the query and drop the items after it).
    const QString query = serviceQuery();
    if (!query.isEmpty())
        url += QLatin1Char('&') + query;
    return url;
}

void Weather::setRequestTimeouts(int silence, int deadline)
{
    silenceMs = silence;
    deadlineMs = deadline;
}

void Weather::reflashWeather()
{
    // With no service there is nothing to ask (the constructor said so), and nothing of the
    // network stack or of TLS is loaded for it.
    if (serviceHost().isEmpty())
        return;
    if (!networkManager) {
        networkManager = makeNetworkManager(this);
        connect(networkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
    }
    // One request at a time for a city: a server that drips or stays silent holds one
    // connection at most, and never the next refresh. One for a former city goes its way
    // (its answer is dropped), so that a change of city is asked for whatever came before.
    if (inFlight && inFlight->request().attribute(requestCityAttribute).toString() == currentCity)
        giveUp(inFlight);
    retryTimer->stop();
    const QUrl url(getAPIUrl(currentCity), QUrl::TolerantMode);
    QNetworkRequest request(url);
    // A server that takes requests and never answers would otherwise hold the manager's few
    // connections to it for good, and once it holds them all no later request goes out.
    request.setTransferTimeout(silenceMs);
    // Asked for by the panel itself, so that Qt does not inflate what it gets: the cap then
    // counts the bytes as they will be held.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(requestCityAttribute, currentCity);
    QNetworkReply *reply = networkManager->get(request);
    inFlight = reply;
    ++repliesInFlight;
    guard(reply);
}

// Gives the reply up as soon as it shows itself to be no answer: headers over their limit,
// an encoding it was not asked for, more bytes than the cap, or past its deadline. Qt holds
// no more of the body than twice the cap, however fast it comes: it stops reading from the
// connection there (below that, at a chunk's end, so the limit leaves room past the cap).
void Weather::guard(QNetworkReply *reply)
{
    reply->setReadBufferSize(2 * maxAnswerBytes);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (headerBytes(reply) > maxHeaderBytes || encodedUnasked(reply)
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxAnswerBytes)
            giveUp(reply);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > maxAnswerBytes)
            giveUp(reply);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxAnswerBytes || total > maxAnswerBytes)
            giveUp(reply);
    });
    // The reply's child, so that it goes with the reply rather than waiting out its time.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(deadlineMs);
}

void Weather::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    --repliesInFlight;
    // Only the newest request is tried again: an older one for the same city (asked before a
    // change of city and back) may fail after the newest has been answered.
    const bool newest = reply == inFlight;
    if (newest)
        inFlight = nullptr;
    if (reply->request().attribute(requestCityAttribute).toString() != currentCity)
        return;
    // Only a whole answer counts: what a transfer that broke off left behind may still parse.
    // One that failed on the way (no network yet, refused, timed out) is tried again soon.
    if (!cameWhole(reply)) {
        if (newest && BackOff::isNetworkFailure(reply->error(), !reply->property(noRetryProperty).toBool())
            && !retryTimer->isActive()) {
            retryTimer->start(retryDelay(retryAttempt++, retryFirstMs, retryCapMs));
            // The error's name alone: the reply's own text holds the whole request, key and all.
            qDebug() << "the weather request failed:"
                     << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())
                     << "- asked again in" << retryTimer->interval() << "ms";
        }
        return;
    }
    retryAttempt = 0;
    if (reply->error() == QNetworkReply::NoError && repliesInFlight == 0)
        renewConnections();
    // Counted again here: the whole body may have come in one batch, after which giving up
    // the transfer does nothing.
    if (encodedUnasked(reply) || headerBytes(reply) > maxHeaderBytes || reply->bytesAvailable() > maxAnswerBytes)
        return;
    const QByteArray body = reply->read(maxAnswerBytes + 1);
    if (body.size() > maxAnswerBytes)
        return;
    if (const std::optional<WeatherAnswer> answer = parseWeatherAnswer(body))
        showAnswer(*answer);
}

void Weather::renewConnections()
{
    if (++answersOnConnections < answersPerConnections)
        return;
    answersOnConnections = 0;
    // With nothing in flight: it ends the manager's network thread, and what ran on it.
    networkManager->clearConnectionCache();
}

void Weather::showAnswer(const WeatherAnswer &answer)
{
    getWeatherIcon(answer.pictureCode);
    // The first line shares its width with the picture.
    const int rowSpacing = layout()->itemAt(0)->layout()->spacing();
    weatherLabel->setMaximumWidth(qMax(0, maxLineWidth - iconLabel->width() - rowSpacing));
    showLine(weatherLabel, weatherLine(answer));
    showLine(temCityLabel, temperatureCityLine(answer));
    // The panel takes its normal size back when the lines get shorter.
    if (QWidget *panel = window(); panel != this)
        QTimer::singleShot(0, panel, [panel] { panel->adjustSize(); });
}

void Weather::getWeatherIcon(QString code)
{
    const QPixmap picture = PngResource::read(weatherPicturePath(code));
    // Half the block's height, taken anew each time so that it follows the block.
    const int side = height() / 2;
    iconLabel->setFixedSize(side, side);
    iconLabel->setScaledContents(true);
    iconLabel->setPixmap(picture);
}

QString Weather::getCityId(QString name)
{
    if (cityIdMap.isEmpty())
        loadCityIds();
    const QString id = cityIdMap.value(name);
    // An id the service could not know (empty, not a number, zero) is no id at all.
    if (id.toDouble() == 0)
        return noCityId;
    return id;
}

void Weather::loadCityIds()
{
    // Only the table is kept: the rest of the directory is the dialog's, made again when it
    // is first shown, and need not stay in memory for the life of the panel.
    const QSharedPointer<const CityList::Directory> cities = CityList::load(cityListPath);
    cityIdMap = CityList::IdTable(cities->ids);
    // A place stored from an earlier pick counts while the list still has it under the
    // stored name; a file edited by hand, or a list that changed, leaves the choice to the name.
    if (!cityIdMap.isEmpty() && !currentCityId.isEmpty() && !CityList::holds(*cities, currentCity, currentCityId))
        currentCityId.clear();
}

QString Weather::requestCityId(const QString &city)
{
    const QString id = getCityId(city); // loads the table, and checks a stored place, first
    if (city == currentCity && !currentCityId.isEmpty())
        return currentCityId;
    return id;
}

void Weather::contextMenuEvent(QContextMenuEvent *)
{
    if (!menu) {
        menu = new QMenu(this);
        connect(menu->addAction(tr("&刷新")), &QAction::triggered, this, &Weather::reflashWeather);
        connect(menu->addAction(tr("&更改城市")), &QAction::triggered, this, &Weather::showChangeCity);
    }
    popUpAtCursor(menu);
}

void Weather::showChangeCity()
{
    // Built at its first use: its form and its walk over the city list are no part of the start.
    if (!changCityDialog) {
        changCityDialog = new ChangCity(this, cityListPath);
        connect(changCityDialog, &ChangCity::setCurrentCity, this, &Weather::setCurrentCity);
    }
    changCityDialog->setOldCity(currentCity);
    changCityDialog->show();
    // The panel never has the focus, and some window managers give none to a window it
    // opens unless asked to.
    changCityDialog->activateWindow();
}
