#pragma once

// Shared by the fuzz targets: each writes its input to a file and hands the path to the
// reader under test, so the reader runs exactly as it does on the real file.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

inline QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the input whole to a file of that name in a private temporary directory.
inline QString writeInput(const char *name, const uint8_t *data, size_t size)
{
    const QString path = scratch().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort(); // a harness that cannot write its input would fuzz nothing
    return path;
}

inline void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// A widget application on the offscreen platform, with a home of its own and no weather
// host, so that nothing leaves the process; the panel's debug lines are dropped.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVELDESK_WEATHER_HOST", "");
    const QString home = scratch().filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.config"));
    qputenv("HOME", QFile::encodeName(home));
    qInstallMessageHandler(dropMessage);
    static QApplication application(argc, argv);
}

} // namespace FuzzSupport
