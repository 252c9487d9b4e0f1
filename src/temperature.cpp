#include "temperature.h"

#include <dcircleprogress.h>

#include <QColor>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor ringBackground(248, 248, 248, 255);
}

Temperature::Temperature(QWidget *parent, const QString &sensorPath)
    : QWidget(parent)
    , sensorPath(sensorPath)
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
    temperatureTimer->start(refreshMs);
    connect(temperatureTimer, &QTimer::timeout, this, [this] { reflashTemperature(); });
}

void Temperature::InitUi()
{
    circleProgress = new Dtk::Widget::DCircleProgress(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(circleProgress);
    // A new child widget is 100 x 30 until it is laid out, so the ring is fixed at 30 x 30.
    circleProgress->setFixedSize(height(), height());
    layout->setContentsMargins(0, 0, 0, 0);
}

void Temperature::reflashTemperature()
{
    const int degrees = getCpuTemperature(sensorPath);
    if (shownDegrees == degrees)
        return;
    shownDegrees = degrees;
    circleProgress->setChunkColor(degrees < hotDegrees ? QColor(Qt::green) : QColor(Qt::red));
    circleProgress->setText(QString::number(degrees) + QStringLiteral("℃"));
    circleProgress->setValue(degrees);
}

int Temperature::getCpuTemperature(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QByteArray content = file.readAll();
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    // toInt skips white space around the number and gives 0 for anything else.
    return QString::fromUtf8(content).toInt() / 1000;
}
