#include "settingsfile.h"

#include "config.h"
#include "safewrite.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {
constexpr char valueCodec[] = "UTF-8";

// The value of "group/key" as the file writes it: the text after "=" on the last line of that
// key in its group (the one Qt's reader keeps), trimmed; null where there is none.
QByteArray writtenValue(const QByteArray &file, const QString &key)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    const QByteArray group = slash < 0 ? QByteArrayLiteral("General") : key.left(slash).toUtf8();
    const QByteArray name = key.mid(slash + 1).toUtf8();
    QByteArray current = QByteArrayLiteral("General");
    QByteArray found;
    for (const QByteArray &raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int equals = line.indexOf('=');
        if (equals > 0 && current == group && line.left(equals).trimmed() == name)
            found = line.mid(equals + 1).trimmed();
    }
    return found;
}

// The file as it stands, for a path that unfitForSettings() let through.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(SettingsFile::maxBytes) : QByteArray();
}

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
    QString error;
    const bool written = SafeWrite::replace(path, [&content](const QString &draft) {
        QFile file(draft);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
    }, &error);
    if (!written)
        qWarning() << "the file could not be written:" << path << error;
    return written;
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
    asWritten = readBytes(path);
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

std::optional<QPoint> SettingsFile::point(const QString &key) const
{
    // Taken apart by hand: a regular expression would cost the panel some 0.4 MB resident.
    const QByteArray written = writtenValue(asWritten, key);
    const QByteArray prefix = QByteArrayLiteral("@Point(");
    if (!written.startsWith(prefix) || !written.endsWith(')'))
        return std::nullopt;
    const QList<QByteArray> numbers = written.mid(prefix.size(), written.size() - prefix.size() - 1).split(' ');
    if (numbers.size() != 2)
        return std::nullopt;
    bool xFits = false;
    bool yFits = false;
    const QPoint point(numbers.at(0).toInt(&xFits), numbers.at(1).toInt(&yFits));
    if (!xFits || !yFits)
        return std::nullopt;
    return point;
}

bool SettingsFile::write(const QVariantMap &changes)
{
    if (const char *why = unfitForSettings(path)) {
        qWarning() << "the settings file is" << why << "and is not written:" << path;
        return false;
    }
    QVariantMap next;
    QSettings::Status readStatus = QSettings::NoError;
    QString error;
    // Read again once this writer's turn has come: whatever another panel wrote since this one
    // last read the file stays, and only the keys changed here change.
    const bool written = SafeWrite::replace(path, [&](const QString &draft) {
        next = readValues(path, &readStatus);
        // Written over, a file that could not be read would lose whatever it holds.
        if (readStatus != QSettings::NoError)
            return false;
        for (auto change = changes.begin(); change != changes.end(); ++change) {
            if (change.value().isValid())
                next.insert(change.key(), change.value());
            else
                next.remove(change.key());
        }
        // A new file, written without a codec: every character outside ASCII is stored escaped.
        QSettings writer(draft, QSettings::IniFormat);
        for (auto key = next.begin(); key != next.end(); ++key)
            writer.setValue(key.key(), key.value());
        writer.sync();
        return writer.status() == QSettings::NoError;
    }, &error);
    if (readStatus != QSettings::NoError) {
        qWarning() << "the settings file could not be read and is not written:" << path << readStatus;
        return false;
    }
    if (!written) {
        qWarning() << "the settings file could not be written:" << path << error;
        return false;
    }
    values = next;
    asWritten = readBytes(path);
    return true;
}
