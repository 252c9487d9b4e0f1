#include "weather.h"

#include "changcity.h"
#include "citylist.h"
#include "popupmenu.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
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
const QString changeCityText = QStringLiteral("&更改城市");
const QString settingsGroup = QStringLiteral("weather");
const QString currentCityKey = QStringLiteral("CurrentCity");
// Beside the name, the id of the place picked among those of that name, if one was picked.
const QString currentCityIdKey = QStringLiteral("CurrentCityId");
const QString imagePrefix = QStringLiteral(":/weather/image/");
// The weather codes that have a picture of their own, named <code>.png.
const QStringList pictureCodes = {
    QStringLiteral("xue"), QStringLiteral("lei"), QStringLiteral("shachen"),
    QStringLiteral("wu"), QStringLiteral("bingbao"), QStringLiteral("yun"),
    QStringLiteral("yu"), QStringLiteral("yin"), QStringLiteral("qing"),
};
// Each reply carries the city it was asked for, so that a late one for a former city is dropped.
constexpr char requestCityProperty[] = "quorveldeskCity";
// A weather answer is well under a kilobyte. A body larger than this is no answer, and
// taking it in whole would let a server fill the panel's memory.
constexpr qint64 maxAnswerBytes = 1024 * 1024;

QString settingsPath()
{
    return QDir::homePath() + QLatin1String(Config::settingsFile);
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
    if (serviceHost().isEmpty())
        qDebug() << "the weather service host is not set:" << Config::weatherHostVariable;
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
        // Posted now, it runs once the paint that this exposure starts has been sent.
        QTimer::singleShot(0, this, [this] { sendFirstRequest(); });
    }
    return QWidget::eventFilter(watched, event);
}

void Weather::InitUi()
{
    iconLabel = new QLabel(this);
    weatherLabel = new QLabel(QStringLiteral("加载中1"), this);
    temCityLabel = new QLabel(QStringLiteral("加载中2"), this);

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
}

QString Weather::serviceHost()
{
    if (qEnvironmentVariableIsSet(Config::weatherHostVariable))
        return qEnvironmentVariable(Config::weatherHostVariable);
    return QString::fromUtf8(weatherHostDefault);
}

QString Weather::getAPIUrl(QString city)
{
    const QString id = requestCityId(city);
    const QString item = QStringLiteral("cityid=%1").arg(id);
    return (QStringLiteral("https://") + serviceHost() + QStringLiteral("/api/?version=v6&%1")).arg(item);
}

void Weather::reflashWeather()
{
    // With no service there is nothing to ask (the constructor said so), and nothing of the
    // network stack or of TLS is loaded for it.
    if (serviceHost().isEmpty())
        return;
    if (!networkManager) {
        networkManager = new QNetworkAccessManager(this);
        connect(networkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
    }
    const QUrl url(getAPIUrl(currentCity), QUrl::TolerantMode);
    QNetworkRequest request(url);
    // A server that takes requests and never answers would otherwise hold the manager's few
    // connections to it for good, and once it holds them all no later request goes out.
    request.setTransferTimeout(requestTimeoutMs);
    QNetworkReply *reply = networkManager->get(request);
    reply->setProperty(requestCityProperty, currentCity);
    // Given up as soon as it is too large; replyFinished drops a reply that was given up.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxAnswerBytes || total > maxAnswerBytes)
            reply->abort();
    });
}

void Weather::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->property(requestCityProperty).toString() != currentCity)
        return;
    // Only a whole answer counts: what a transfer that broke off left behind may still parse.
    // An HTTP error status is no transfer error (its body came whole) and is read as before.
    if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        return;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (document.isEmpty() || error.error != QJsonParseError::NoError || !document.isObject())
        return;

    const QJsonObject answer = document.object();
    const QString airLevel = answer.value(QStringLiteral("air_level")).toString();
    const QString weatherCode = answer.value(QStringLiteral("wea_img")).toString();
    const QString temperature = answer.value(QStringLiteral("tem")).toString();
    const QString city = answer.value(QStringLiteral("city")).toString();
    const QString weather = answer.value(QStringLiteral("wea")).toString();

    getWeatherIcon(weatherCode);
    weatherLabel->setText(weather + QStringLiteral(" | ") + airLevel);
    temCityLabel->setText(QStringLiteral("%1℃  %2").arg(temperature).arg(city));
}

void Weather::getWeatherIcon(QString code)
{
    const QString name = pictureCodes.contains(code) ? code : QStringLiteral("error");
    const QPixmap picture(imagePrefix + name + QStringLiteral(".png"));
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
    cityIdMap = cities->ids;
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
    static QPointer<QMenu> menu;
    popUpMenu(menu, this, {tr("&刷新"), tr("&更改城市")}, [this](QAction *action) { menuTriggered(action); });
}

void Weather::menuTriggered(QAction *action)
{
    if (action->text() == changeCityText) {
        // Built at its first use: its form and its walk over the city list are no part of the start.
        if (!changCityDialog) {
            changCityDialog = new ChangCity(this, cityListPath);
            connect(changCityDialog, &ChangCity::setCurrentCity, this, &Weather::setCurrentCity);
        }
        changCityDialog->setOldCity(currentCity);
        changCityDialog->show();
        return;
    }
    reflashWeather();
}
