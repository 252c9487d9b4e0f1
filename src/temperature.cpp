#include "temperature.h"

#include "accessible.h"
#include "fontsizes.h"
#include "sensor.h"
#include "texthalo.h"
#include "thermal.h"
#include "ticker.h"

#include <dcircleprogress.h>

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace {
const QColor ringBackground(248, 248, 248, 255);
const QString noReadingText = QStringLiteral("--");
}

Temperature::Temperature(QWidget *parent, const QString &sysfsRoot, Ticker *ticker)
    : QWidget(parent)
    , sysfsRoot(sysfsRoot)
{
    Init(ticker);
}

void Temperature::Init(Ticker *ticker)
{
    installAccessibleInterfaces();
    InitUi();
    circleProgress->setBackgroundColor(ringBackground);
    // Show a reading before the panel is first painted, not 2 s later.
    reflashTemperature();
    if (!ticker)
        ticker = new Ticker(this);
    ticker->every(refreshMs, this, [this] { reflashTemperature(); });
}

void Temperature::InitUi()
{
    circleProgress = new Dtk::Widget::DCircleProgress(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(circleProgress);
    layout->setContentsMargins(0, 0, 0, 0);
    TextHalo::surround(circleProgress->topLabel());
    fitRing();
}

// The ring's text is a share of the desktop's font, and the ring is as large as the widest
// reading needs to stand inside its line: 30 px at the default font, more at a larger one.
void Temperature::fitRing()
{
    QLabel *text = circleProgress->topLabel();
    const QFont textFont = FontSizes::ringTextFont(font());
    text->setFont(textFont);
    const int side = FontSizes::ringSide(FontSizes::readingsBox(textFont), circleProgress->lineWidth());
    circleProgress->setFixedSize(side, side);
    // Held at the place the ring's layout gives it, a new reading repaints the text and asks
    // for no new layout.
    text->setMinimumSize(0, 0);
    text->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    circleProgress->layout()->activate();
    text->setFixedSize(text->size());
}

void Temperature::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && circleProgress)
        fitRing();
}

void Temperature::reflashTemperature()
{
    if (!sensor) {
        if (--refreshesUntilSearch > 0)
            return; // the ring shows "--" since the last search
        const QString found = searchSensor();
        if (!found.isEmpty())
            sensor = std::make_unique<KernelFile>(found, largestThermalReading);
    }
    const std::optional<int> degrees = sensor ? readThermalFile(*sensor) : std::nullopt;
    if (degrees) {
        showReading(*degrees);
        return;
    }
    // A sensor that worked and failed once keeps its last reading for this refresh; the next
    // one looks again, as the driver may be gone or its hwmon number changed.
    if (!sensor || !shownDegrees)
        showNoReading();
    sensor.reset();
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
    showText(QString::number(degrees) + QStringLiteral("℃"), degrees);
    QAccessibleValueChangeEvent changed(this, degrees);
    QAccessible::updateAccessibility(&changed);
}

void Temperature::showNoReading()
{
    if (!shownDegrees && circleProgress->text() == noReadingText)
        return;
    shownDegrees.reset();
    showText(noReadingText, 0);
}

// The ring and what a screen reader hears of it say the same.
void Temperature::showText(const QString &text, int value)
{
    circleProgress->setText(text);
    circleProgress->setValue(value);
    setAccessibleName(tr("CPU 温度 %1").arg(text));
}

int Temperature::getCpuTemperature(const QString &path)
{
    return readThermalFile(path).value_or(0);
}
