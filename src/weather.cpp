#include "weather.h"

#include "changcity.h"
#include "citylist.h"
#include "language.h"
#include "pngresource.h"
#include "popupmenu.h"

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
const QString defaultCity = QStringLiteral("遵义");
const QString noCityId = QStringLiteral("错误");
const QString currentCityKey = QStringLiteral("weather/CurrentCity");
// Beside the name, the id of the place picked among those of that name, if one was picked.
const QString currentCityIdKey = QStringLiteral("weather/CurrentCityId");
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
    readSettings();
    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer->start(refreshMs);
    connect(refreshTimer, &QTimer::timeout, this, &Weather::refreshIfDue);
    weatherClient = new WeatherClient(this);
    connect(weatherClient, &WeatherClient::finished, this, &Weather::replyFinished);
    connect(weatherClient, &WeatherClient::retryDue, this, &Weather::refreshIfDue);
    useService(chosenService);
    // The first request waits for the event loop, and then for the panel's first paint: the
    // transport, libcurl with TLS and the city directory that it needs would delay that paint.
    QTimer::singleShot(0, this, [this] { sendFirstRequest(); });
}

// Out of line, where WeatherSource is a whole type.
Weather::~Weather() = default;

void Weather::useService(const ServiceSettings::Choice &choice)
{
    chosenService = choice;
    source = makeSource(choice);
    setToolTip(source ? source->credit() : QString());
}

void Weather::sendFirstRequest()
{
    QWindow *shown = window()->windowHandle();
    if (isVisible() && shown && !shown->isExposed()) {
        shown->installEventFilter(this);
        return;
    }
    // Once, as the first request would go out: why less is asked than could be, where so.
    if (chosenService.mistaken)
        qWarning().noquote() << chosenService.note;
    else if (!chosenService.note.isEmpty())
        qDebug().noquote() << chosenService.note;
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
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    weatherLabel->setObjectName(QStringLiteral("weatherLabel"));
    temCityLabel->setObjectName(QStringLiteral("temCityLabel"));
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

void Weather::readSettings()
{
    QDir(QDir::homePath() + QLatin1String(Config::configDirParent))
        .mkdir(QLatin1String(Config::configDirName));
    SettingsFile settings;
    settings.read();
    currentCity = settings.value(currentCityKey).toString();
    qDebug() << currentCity << "------------------";
    currentCityId = settings.value(currentCityIdKey).toString();
    // Read here once, like the city: an edit of the file counts from the next start.
    chosenService = ServiceSettings::read(settings);
    ServiceSettings::keepPrivate(settings);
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
    // The new city counts for this run even when it cannot be stored for the next.
    currentCity = city;
    reflashWeather();
    SettingsFile settings;
    const bool stored = settings.write({{currentCityKey, city},
                                       {currentCityIdKey, currentCityId.isEmpty() ? QVariant() : QVariant(currentCityId)}});
    ServiceSettings::keepPrivate(settings);
    emit currentCityStored(stored, settings.fileName());
}

QString Weather::getAPIUrl(QString city)
{
    return V6Source::url(chosenService.host, requestCityId(city), chosenService.query);
}

void Weather::reflashWeather()
{
    ask(true);
}

void Weather::refreshIfDue()
{
    ask(false);
}

void Weather::ask(bool forced)
{
    if (!source)
        return;
    // A busy service asked for a wait: the refresh timer keeps to it, a user's refresh not.
    if (!forced && weatherClient->isHeld())
        return;
    weatherClient->fetch(source->requests(currentPlace(), QDateTime::currentDateTimeUtc(), forced));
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
        weatherClient->holdAfterBusy(reply.status, taken.waitMs);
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
        // Heard while the dialog still waits in its emit, so that it can warn instead of confirming.
        connect(this, &Weather::currentCityStored, changCityDialog, &ChangCity::cityStored);
    }
    changCityDialog->setOldCity(currentCity);
    changCityDialog->show();
    // The panel never has the focus, and some window managers give none to a window it
    // opens unless asked to.
    changCityDialog->activateWindow();
}
