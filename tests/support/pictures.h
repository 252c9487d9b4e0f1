#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>

// A compiled-in weather picture and what a label shows, in one format so that they compare.
inline QImage picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/weather/image/%1.png").arg(name)).toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QImage shown(QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}
