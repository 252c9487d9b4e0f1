#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// What a start of the program asks of the panel: to be there (a start with no action), to
// refresh the weather, to open the change-city dialog, or to end. A start that finds a
// panel running hands its action over to it (singleinstance.h).
enum class PanelAction { Show, Refresh, ChangeCity, Quit };

// The name of an action as an option ("--refresh") and on the session bus ("refresh");
// empty for Show, which is no option.
QString actionName(PanelAction action);
// The action of that name; nothing for any other text.
std::optional<PanelAction> actionNamed(const QString &name);

// The panel's options, --help and --version among them, on a parser.
void addPanelOptions(QCommandLineParser &parser);

// What a command line asks for, Qt's own options already taken out of it.
struct PanelRequest {
    PanelAction action = PanelAction::Show;
    QString error; // why it cannot be done, for the user; empty when it can
};
PanelRequest parseRequest(const QStringList &arguments);

// Whether a command line asks for --help or --version, which are answered without a display.
bool asksForHelpOrVersion(const QStringList &arguments);
