#include "settingsfile.h"

#include "config.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

namespace {
constexpr char valueCodec[] = "UTF-8";

// Every key with its value, read as UTF-8; empty, with the status, when the file cannot be read.
QVariantMap readValues(const QString &path, QSettings::Status *status = nullptr)
{
    QSettings settings(path, QSettings::IniFormat);
    // Qt parses a group's values when they are first asked for, so the codec set here still counts.
    settings.setIniCodec(valueCodec);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    if (status)
        *status = settings.status();
    return values;
}
}

// Opening a FIFO to look would hold the panel up until something wrote to it.
const char *unfitForSettings(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return info.size() > SettingsFile::maxBytes ? "larger than a settings file can be" : nullptr;
    if (!info.exists() && !info.isSymLink())
        return nullptr;
    return "no regular file";
}

bool writeWholeFile(const QString &path, const QByteArray &content)
{
    if (const char *why = unfitForSettings(path)) {
        qWarning() << "the file is" << why << "and is not written:" << path;
        return false;
    }
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(content) != content.size() || !file.commit()) {
        qWarning() << "the file could not be written:" << path << file.errorString();
        return false;
    }
    return true;
}

QString SettingsFile::panelPath()
{
    return QDir::homePath() + QLatin1String(Config::settingsFile);
}

SettingsFile::SettingsFile(const QString &path)
    : path(path)
{
}

QString SettingsFile::fileName() const
{
    return path;
}

void SettingsFile::read()
{
    values.clear();
    if (const char *why = unfitForSettings(path)) {
        qWarning() << "the settings file is" << why << "and is not read:" << path;
        return;
    }
    values = readValues(path);
}

QVariant SettingsFile::value(const QString &key) const
{
    return values.value(key);
}

QString SettingsFile::text(const QString &key) const
{
    const QVariant stored = value(key);
    return stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(',')) : stored.toString();
}

bool SettingsFile::write(const QVariantMap &changes)
{
    if (const char *why = unfitForSettings(path)) {
        qWarning() << "the settings file is" << why << "and is not written:" << path;
        return false;
    }
    QSettings::Status readStatus = QSettings::NoError;
    QVariantMap next = readValues(path, &readStatus);
    // Written over, a file that could not be read would lose whatever it holds.
    if (readStatus != QSettings::NoError) {
        qWarning() << "the settings file could not be read and is not written:" << path << readStatus;
        return false;
    }
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change.value().isValid())
            next.insert(change.key(), change.value());
        else
            next.remove(change.key());
    }

    // A writer without a codec stores every character outside ASCII escaped. It reads the file
    // again as it writes, as Latin-1: so it is handed every key, as read above, not only the
    // changed ones.
    QSettings::Status status;
    {
        QSettings writer(path, QSettings::IniFormat);
        for (auto change = changes.begin(); change != changes.end(); ++change)
            if (!change.value().isValid())
                writer.remove(change.key());
        for (auto key = next.begin(); key != next.end(); ++key)
            writer.setValue(key.key(), key.value());
        writer.sync();
        status = writer.status();
    }
    if (status != QSettings::NoError) {
        qWarning() << "the settings file could not be written:" << path << status;
        return false;
    }
    values = next;
    return true;
}
