#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Why what stands at path can hold no file of the panel's settings (a FIFO, a directory, a
// device, a dangling link, a file far too large); null for a regular file of a likely size,
// or a link to one, or for nothing at all. Only looked at, never opened.
const char *unfitForSettings(const QString &path);

// The whole of a small file of the panel's own written safely, as the settings file is: never
// where something unfit stands, and through a temporary file that replaces the old one whole,
// so a failed write leaves it as it was. True when it was written; on failure one line on the
// debug output says why.
bool writeWholeFile(const QString &path, const QByteArray &content);

// The panel's settings file, and the one way the panel reads and writes it (Qt's INI format,
// through QSettings). Only a regular file, or a symlink to one, is read or written: anything
// else in its place (a FIFO, a directory, a device, a dangling link, a file far too large) is
// read as no file at all, is never written, and is said once on the debug output.
//
// Values are read as UTF-8, so that a value written by hand reads as it was meant; the file
// the panel writes holds Qt's escaped form (\x5317\x4eac), as the files of earlier versions
// do. Qt keeps what it parsed of a file for the whole process, so a QSettings on the same file
// elsewhere in the panel, which would read it as Latin-1, is not to be used beside this.
class SettingsFile
{
public:
    // No settings file is anywhere near this large; a file that is holds no settings.
    static constexpr qint64 maxBytes = 1024 * 1024;

    // ~/.config/quorvelDesk/setting.ini
    static QString panelPath();

    explicit SettingsFile(const QString &path = panelPath());

    QString fileName() const;

    // Takes in what the file holds now. A missing file is quietly empty.
    void read();

    // A key as "group/key"; an invalid variant when the file does not hold it.
    QVariant value(const QString &key) const;
    // A stored text; a value with commas, which the INI reader takes as a list, whole.
    QString text(const QString &key) const;
    // A stored point as the file writes it, "@Point(10 20)", with two whole numbers in the int
    // range; none for anything else. (Qt reads a number it cannot take, "nan" or one past the
    // range, as 0: a point the user never chose.)
    std::optional<QPoint> point(const QString &key) const;

    // Sets each key of changes to its value, or removes it where the value is invalid; every
    // other key keeps the value the file holds when the write takes its turn, whatever another
    // panel wrote since this one read the file. Written as a draft that replaces the old file
    // whole (safewrite.h), so a failed or killed write leaves the old file as it was.
    // True when the file was written; on failure one line on the debug output says why, never
    // a value (the file may hold the service's key). Once written, value() gives what the file
    // holds.
    bool write(const QVariantMap &changes);

private:
    QString path;
    QVariantMap values;
    QByteArray asWritten; // the file as read, before Qt has read a type into its values
};
