#include "weather.h"

#include "changcity.h"
#include "citylist.h"
#include "language.h"
#include "pngresource.h"
#include "popupmenu.h"

#include "openmeteosource.h"
#include "servicesettings.h"
#include "settingsfile.h"
#include "texthalo.h"
#include "v6source.h"
#include "weatheranswer.h"
#include "weatherclient.h"
#include "weatherpicture.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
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
const QString sourceKey = QStringLiteral("weather/Source");
const QString forecastHostKey = QStringLiteral("weather/ForecastHost");
const QString airQualityHostKey = QStringLiteral("weather/AirQualityHost");
// Beside the name, the id of the place picked among those of that name, if one was picked.
const QString currentCityIdKey = QStringLiteral("CurrentCityId");
// The widest first line the service gives in practice: the longest weather of its list
// beside the worst air. The second line ("-25℃  乌鲁木齐") is shorter than the first with
// its picture. Each is shown whole, at any font; only longer texts are cut short.
const QString widestEverydayLine = QStringLiteral("大暴雨到特大暴雨 | 严重污染");
// Beside the English texts, a line wider than any of the keyless source's in that language.
//: Wider than any weather word with any air category, in any font: a longer word and category
//: than the longest together (in English, "Freezing snow showers | Moderately polluted").
const char widestTranslatedLine[] = QT_TRANSLATE_NOOP("Weather", "大暴雨到特大暴雨 | 严重污染");
// A tool tip holds the whole text of a line cut short, up to this many characters.
constexpr int maxToolTipLength = 512;
// How long the first request waits once the panel is first exposed: long enough for the
// event loop to go round and send the first paint to the X server.
constexpr int afterFirstPaintMs = 10;

// The variable's value, set or not: set but empty is a value too (none, for a host).
std::optional<QString> environmentValue(const char *variable)
{
    if (!qEnvironmentVariableIsSet(variable))
        return std::nullopt;
    return qEnvironmentVariable(variable);
}

QString weatherKey(const QString &key)
{
    return settingsGroup + QLatin1Char('/') + key;
}

// A file that holds the service's key is for its owner's eyes only.
void keepPrivate(const SettingsFile &settings)
{
    if (settings.value(queryKey).toStringList().join(QString()).trimmed().isEmpty())
        return;
    if (!ServiceSettings::makePrivate(settings.fileName()))
        qWarning() << "the settings file holds the service's query items and others may read it:"
                   << settings.fileName();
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
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer->start(refreshMs);
    // The timer asks only for what may have changed since the last answer.
    connect(refreshTimer, &QTimer::timeout, this, [this] { ask(false); });
    client = new WeatherClient(this);
    connect(client, &WeatherClient::finished, this, &Weather::replyFinished);
    connect(client, &WeatherClient::retryDue, this, [this] { ask(false); });
    takeSource(namedSource());
    sayWhatIsAsked();
    // The first request waits for the event loop, and then for the panel's first paint: the
    // transport, libcurl with TLS and the city directory that it needs would delay that paint.
    QTimer::singleShot(0, this, [this] { sendFirstRequest(); });
}

// Out of line, where WeatherSource is a whole type.
Weather::~Weather() = default;

// The source named by the environment, then the settings file, else the v6 service where a
// host of it is set and the keyless one where none is; nothing for a mistaken name.
std::optional<ServiceSettings::Source> Weather::namedSource() const
{
    return ServiceSettings::chooseSource(environmentValue(Config::weatherSourceVariable), storedSource,
                                         !chosenHost().isEmpty());
}

void Weather::takeSource(const std::optional<ServiceSettings::Source> &named)
{
    if (named == sourceKind)
        return;
    sourceKind = named;
    source.reset();
    if (named == ServiceSettings::Source::V6)
        source = std::make_unique<V6Source>([this] { return serviceHost(); }, serviceQuery());
    else if (named == ServiceSettings::Source::OpenMeteo)
        source = std::make_unique<OpenMeteoSource>([this] { return forecastHost(); }, [this] { return airQualityHost(); });
    setToolTip(source ? source->credit() : QString());
}

// Once, at start: why nothing will be asked, where that is so. Not the texts themselves: a
// mistaken one may hold a user name or a password.
void Weather::sayWhatIsAsked() const
{
    if (!sourceKind) {
        qWarning() << "the weather source is none of open-meteo, v6 and none:" << Config::weatherSourceVariable
                   << "or" << sourceKey << "- the weather is not asked for";
    } else if (*sourceKind == ServiceSettings::Source::None) {
        qDebug() << "the weather is not asked for: the weather source is none";
    } else if (*sourceKind == ServiceSettings::Source::V6) {
        if (chosenHost().isEmpty())
            qDebug() << "the weather service host is not set:" << Config::weatherHostVariable << "or" << hostKey;
        else if (serviceHost().isEmpty())
            qWarning() << "the weather service host is no host name with an optional port; the weather is not asked for";
    } else if (forecastHost().isEmpty()) {
        qDebug() << "the forecast host is not set, or is no host name with an optional port:"
                 << Config::forecastHostVariable << "or" << forecastHostKey << "- the weather is not asked for";
    }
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
    weatherLabel = new QLabel(tr("加载中1"), this);
    temCityLabel = new QLabel(tr("加载中2"), this);
    // What the service sends is text, never markup, and never wider than a line may be;
    // a halo keeps it legible over any wallpaper.
    for (QLabel *label : {weatherLabel, temCityLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(firstLineTextRoom());
        TextHalo::surround(label);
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
    SettingsFile settings;
    settings.read();
    currentCity = settings.value(weatherKey(currentCityKey)).toString();
    qDebug() << currentCity << "------------------";
    currentCityId = settings.value(weatherKey(currentCityIdKey)).toString();
    // Read here once, like the city: an edit of the file counts from the next start.
    storedSource = settings.text(sourceKey).trimmed();
    storedHost = settings.text(hostKey).trimmed();
    storedQuery = ServiceSettings::encodeQuery(settings.text(queryKey));
    storedForecastHost = settings.text(forecastHostKey).trimmed();
    storedAirQualityHost = settings.text(airQualityHostKey).trimmed();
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
    // The value as the file is to hold it, whether or not the write below succeeds.
    qDebug() << QVariant(city) << "++++++++++";
    // Only the dialog picks a place; a city set without it goes by its name.
    currentCityId = changCityDialog ? changCityDialog->pickedCityId(city) : QString();
    // The new city counts for this run even when it cannot be kept for the next.
    currentCity = city;
    reflashWeather();
    SettingsFile settings;
    const bool saved = settings.write({{weatherKey(currentCityKey), city},
                                       {weatherKey(currentCityIdKey), currentCityId.isEmpty() ? QVariant() : QVariant(currentCityId)}});
    keepPrivate(settings);
    // Told while the dialog still waits in its emit, so that it can say so instead of its notice.
    if (!saved && changCityDialog)
        changCityDialog->settingsNotSaved(settings.fileName());
}

// The host named by the environment, the settings file or the build, as written. The
// environment is read at each request, so that a test or a one-off run may point the panel
// elsewhere while it runs.
QString Weather::chosenHost() const
{
    return ServiceSettings::chooseHost(environmentValue(Config::weatherHostVariable), storedHost,
                                       QString::fromUtf8(weatherHostDefault));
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

// One of the keyless source's hosts, by the v6 host's rules: the environment, the file, the
// default; empty (no requests to it) where the one chosen is more than a host and a port.
QString Weather::openMeteoHost(const char *variable, const QString &fromFile, const char *compiledIn) const
{
    const QString host = ServiceSettings::chooseHost(environmentValue(variable), fromFile, QString::fromLatin1(compiledIn));
    return ServiceSettings::isPlainHost(host) ? host : QString();
}

QString Weather::forecastHost() const
{
    return openMeteoHost(Config::forecastHostVariable, storedForecastHost, Config::forecastHostDefault);
}

QString Weather::airQualityHost() const
{
    return openMeteoHost(Config::airQualityHostVariable, storedAirQualityHost, Config::airQualityHostDefault);
}

QString Weather::getAPIUrl(QString city)
{
    return V6Source::url(serviceHost(), requestCityId(city), serviceQuery());
}

void Weather::reflashWeather()
{
    ask(true);
}

void Weather::ask(bool forced)
{
    takeSource(namedSource());
    if (!source)
        return;
    // A busy service asked for a wait: the refresh timer keeps to it, a user's refresh not.
    if (!forced && client->isHeld())
        return;
    client->fetch(source->requests(currentPlace(), QDateTime::currentDateTimeUtc(), forced));
}

WeatherPlace Weather::currentPlace()
{
    WeatherPlace place;
    place.name = currentCity;
    place.id = requestCityId(currentCity);
    // Looked up once for each place: the table keeps no coordinates, and the list is parsed
    // again only where the dialog does not hold it already.
    if (source->asksByCoordinates() && place.id != coordinatesId && !cityIdMap.isEmpty())
        findCoordinates(*CityList::load(cityListPath), place.id);
    place.latitude = currentLatitude;
    place.longitude = currentLongitude;
    place.shownName = currentShownName;
    return place;
}

void Weather::findCoordinates(const CityList::Directory &cities, const QString &id)
{
    const std::optional<CityList::Place> row = CityList::placeOf(cities, id);
    coordinatesId = id;
    currentLatitude = row ? row->latitude : QString();
    currentLongitude = row ? row->longitude : QString();
    currentShownName = row ? CityList::shownName(*row, Language::placeNames()) : QString();
    if (!row)
        qDebug() << "the city list has no coordinates for" << currentCity;
}

void Weather::replyFinished(const WeatherReply &reply)
{
    // An answer for a former city is dropped, whichever came last.
    if (!source || !source->makes(reply.request.kind) || reply.request.city != currentCity
        || reply.outcome != WeatherReply::Outcome::Answered)
        return;
    const WeatherSource::Taken taken = source->take(reply, QDateTime::currentDateTimeUtc());
    if (taken.busy)
        client->holdAfterBusy(reply.status, taken.waitMs);
    if (taken.shown)
        showAnswer(*taken.shown);
}

int Weather::firstLineTextRoom() const
{
    // A pixel or two beyond the advance: the label measures the glyphs' bounding box. A v6
    // service's texts come as it sends them, Chinese beside English texts too.
    const QFontMetrics metrics = weatherLabel->fontMetrics();
    return qMax(metrics.horizontalAdvance(widestEverydayLine), metrics.horizontalAdvance(tr(widestTranslatedLine))) + 2;
}

int Weather::maxLineWidth() const
{
    const int rowSpacing = layout()->itemAt(0)->layout()->spacing();
    return iconLabel->width() + rowSpacing + firstLineTextRoom();
}

void Weather::showAnswer(const WeatherAnswer &answer)
{
    getWeatherIcon(answer.pictureCode);
    // A screen reader describes the picture by the weather it shows.
    iconLabel->setAccessibleName(answer.weather);
    // Measured anew, as the font may have changed since the last answer; the second line
    // may take the whole width of the first with its picture.
    weatherLabel->setMaximumWidth(firstLineTextRoom());
    temCityLabel->setMaximumWidth(maxLineWidth());
    showLine(weatherLabel, weatherLine(answer));
    showLine(temCityLabel, temperatureCityLine(answer));
}

void Weather::getWeatherIcon(QString code)
{
    const QPixmap picture = PngResource::read(weatherPicturePath(code));
    // Half the block's height, taken anew each time so that it follows the block; with a
    // large font no taller than the room the second line leaves, so that the picture
    // itself never makes the block, and with it the panel, grow.
    const int spacing = layout()->spacing();
    const int side = qMin(height() / 2, height() - spacing - temCityLabel->sizeHint().height());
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
    // With the list at hand, the coordinates of the place that the first request asks for.
    if (source && source->asksByCoordinates() && !cityIdMap.isEmpty())
        findCoordinates(*cities, requestCityId(currentCity));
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
