#include "temperature.h"

#include "sensor.h"
#include "thermal.h"

#include <dcircleprogress.h>

#include <QColor>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor ringBackground(248, 248, 248, 255);
const QString noReadingText = QStringLiteral("--");
// The widest text of a CPU that is not throttling; the font is made small enough for it.
const QString widestReading = QStringLiteral("88℃");
constexpr qreal smallestPointSize = 4;
}

Temperature::Temperature(QWidget *parent, const QString &sysfsRoot)
    : QWidget(parent)
    , sysfsRoot(sysfsRoot)
{
    Init();
}

void Temperature::Init()
{
    InitUi();
    circleProgress->setBackgroundColor(ringBackground);
    // Show a reading before the panel is first painted, not 2 s later.
    reflashTemperature();
    temperatureTimer = new QTimer(this);
    temperatureTimer->setObjectName(QStringLiteral("temperatureTimer"));
    temperatureTimer->start(refreshMs);
    connect(temperatureTimer, &QTimer::timeout, this, &Temperature::reflashTemperature);
}

void Temperature::InitUi()
{
    circleProgress = new Dtk::Widget::DCircleProgress(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(circleProgress);
    // A new child widget is 100 x 30 until it is laid out, so the ring is fixed at 30 x 30.
    circleProgress->setFixedSize(height(), height());
    layout->setContentsMargins(0, 0, 0, 0);

    fitRingFont();
    // The text fills the ring's width whatever it says; held at the place the ring's layout
    // gives it, a new reading repaints the text and asks for no new layout.
    QLabel *text = circleProgress->topLabel();
    circleProgress->layout()->activate();
    text->setFixedSize(text->size());
}

// At the usual desktop font sizes "45℃" is wider than the ring's hole and spills over the
// ring on both sides, so the ring gets a font small enough for two digits. Hinting makes
// the width grow in steps, so the size is brought down until it fits.
void Temperature::fitRingFont()
{
    const qreal hole = circleProgress->width() - 2 * circleProgress->lineWidth();
    QFont font = circleProgress->font();
    if (font.pointSizeF() <= 0)
        return;
    qreal width = QFontMetricsF(font).horizontalAdvance(widestReading);
    if (width <= hole)
        return;
    font.setPointSizeF(qMax(smallestPointSize, font.pointSizeF() * hole / width));
    while ((width = QFontMetricsF(font).horizontalAdvance(widestReading)) > hole
           && font.pointSizeF() > smallestPointSize)
        font.setPointSizeF(qMax(smallestPointSize, font.pointSizeF() - 0.25));
    circleProgress->setFont(font);
    // The text is the ring's top label, which under the panel's style sheet takes its font
    // from the style rather than from the ring.
    circleProgress->topLabel()->setFont(font);
}

void Temperature::reflashTemperature()
{
    if (sensorPath.isEmpty()) {
        if (--refreshesUntilSearch > 0)
            return; // the ring shows "--" since the last search
        sensorPath = searchSensor();
    }
    const std::optional<int> degrees = sensorPath.isEmpty() ? std::nullopt : readThermalFile(sensorPath);
    if (degrees) {
        showReading(*degrees);
        return;
    }
    // A sensor that worked and failed once keeps its last reading for this refresh; the next
    // one looks again, as the driver may be gone or its hwmon number changed.
    if (sensorPath.isEmpty() || !shownDegrees)
        showNoReading();
    sensorPath.clear();
}

// The search walks both classes on the GUI thread (thousands of entries on some machines),
// so after one that finds nothing the next waits, longer each time. After one that finds a
// sensor, the refresh after a failed read looks again.
QString Temperature::searchSensor()
{
    const QString found = chooseCpuSensor(sysfsRoot);
    searchDelayMs = found.isEmpty() ? nextSearchDelay(searchDelayMs) : 0;
    refreshesUntilSearch = qMax(1, (searchDelayMs + refreshMs - 1) / refreshMs);
    return found;
}

int Temperature::nextSearchDelay(int currentMs)
{
    if (currentMs < firstSearchDelayMs)
        return firstSearchDelayMs;
    return int(qMin<qint64>(qint64(currentMs) * 2, longestSearchDelayMs));
}

void Temperature::showReading(int degrees)
{
    if (shownDegrees == degrees)
        return;
    shownDegrees = degrees;
    circleProgress->setChunkColor(degrees < hotDegrees ? QColor(Qt::green) : QColor(Qt::red));
    circleProgress->setText(QString::number(degrees) + QStringLiteral("℃"));
    circleProgress->setValue(degrees);
}

void Temperature::showNoReading()
{
    if (!shownDegrees && circleProgress->text() == noReadingText)
        return;
    shownDegrees.reset();
    circleProgress->setText(noReadingText);
    circleProgress->setValue(0);
}

int Temperature::getCpuTemperature(const QString &path)
{
    return readThermalFile(path).value_or(0);
}
