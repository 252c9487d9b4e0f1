#pragma once

#include <QByteArray>
#include <QString>

// Starting the panel at login: an XDG autostart entry in the user's
// autostart folder, $XDG_CONFIG_HOME/autostart (~/.config/autostart), named by the
// application id. The panel writes it whole and removes it; its state is read from the file
// each time, so an entry made or changed by hand counts as it stands.
namespace Autostart {

QString entryPath();

// What the panel writes: the installed menu entry's Exec, name and icon, enabled.
QByteArray entryText();

// Whether an entry's text starts the panel: not when its [Desktop Entry] group says
// Hidden=true, or X-GNOME-Autostart-enabled=false, which desktops read as deleted.
bool startsPanel(const QByteArray &text);

// Whether the entry at path is there and starts the panel.
bool isEnabled(const QString &path = entryPath());

// Writes the entry, or removes it; true when the file is as asked afterwards. A failure says
// why on the debug output.
bool setEnabled(bool enabled, const QString &path = entryPath());

} // namespace Autostart
