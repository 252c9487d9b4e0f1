#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A real answer of the keyless source's services, from tests/fixtures/open-meteo.
inline QByteArray openMeteoAnswer(const char *name)
{
    QFile file(QStringLiteral(QUORVELDESK_FIXTURES "/open-meteo/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", name);
    return file.readAll();
}
