/*
 * Creates, removes and reads back the desktop entry that decides whether the panel starts at
 * login. setEnabled follows a successful write or removal with isEnabled, so its result tells what
 * the file now says and not merely that the call went through. isEnabled hands the file's bytes to
 * startsPanel, which looks only for the keys that switch an entry off.
 */
#include "autostart.h"

#include "settingsfile.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QStandardPaths>

namespace {
const QString entryName = QStringLiteral("/autostart/org.quorveldesk.QuorvelDesk.desktop");
const QByteArray entryGroup = QByteArrayLiteral("[Desktop Entry]");

// The installed menu entry's own keys (data/org.quorveldesk.QuorvelDesk.desktop).
constexpr char entry[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=quorvelDesk\n"
    "Name[zh_CN]=quorvelDesk 桌面面板\n"
    "Comment=CPU temperature, network speed and the weather in a small panel that stays on top\n"
    "Comment[zh_CN]=在置顶的小面板上显示 CPU 温度、网速和天气\n"
    "Exec=quorveldesk\n"
    "Icon=org.quorveldesk.QuorvelDesk\n"
    "Terminal=false\n"
    "X-GNOME-Autostart-enabled=true\n";
}

namespace Autostart {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + entryName;
}

QByteArray entryText()
{
    return QByteArray(entry);
}

bool startsPanel(const QByteArray &text)
{
    bool inEntry = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Each group header decides anew whether the keys below it count, so a Hidden=true
            // under some other group leaves the entry enabled.
            inEntry = line == entryGroup;
            continue;
        }
        const int equals = line.indexOf('=');
        if (!inEntry || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Both sides were trimmed, so "Hidden = true" matches too; the first such line settles the
        // answer, and an entry with neither setting counts as enabled.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

bool isEnabled(const QString &path)
{
    if (unfitForSettings(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return startsPanel(file.read(SettingsFile::maxBytes));
}

bool setEnabled(bool enabled, const QString &path)
{
    if (enabled)
        return writeWholeFile(path, entryText()) && isEnabled(path);
    QFile file(path);
    // An entry that is already absent is as asked, so remove() is tried only on one that exists.
    if (file.exists() && !file.remove()) {
        qWarning() << "the autostart entry could not be removed:" << path << file.errorString();
        return false;
    }
    return !isEnabled(path);
}

} // namespace Autostart
