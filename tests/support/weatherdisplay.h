#pragma once

#include "weather.h"

#include <QLabel>
#include <QNetworkAccessManager>

// What the weather block shows, found by its children: the picture, then the two lines.
struct Display {
    QLabel *icon;
    QLabel *weather;
    QLabel *temperatureAndCity;
};

inline Display display(Weather &block)
{
    const QList<QLabel *> labels = block.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(labels.size() == 3);
    return {labels.at(0), labels.at(1), labels.at(2)};
}

inline QNetworkAccessManager *manager(Weather &block)
{
    return block.findChild<QNetworkAccessManager *>();
}
