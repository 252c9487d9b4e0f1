/*
 * Turns a command line into at most one panel action, and translates between actions and their
 * names. A single table ties each action to its option name and description, and the parser's
 * options, the parsed request and the name lookups in both directions are all read from it.
 * parseRequest and asksForHelpOrVersion each fill a parser of their own through addPanelOptions,
 * so both understand the same options.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <iterator>

namespace {
struct ActionOption {
    PanelAction action;
    const char *name;
    const char *description;
};

// The descriptions are only marked for translation here; translated() looks them up each time
// options are added to a parser, so they follow whichever translators are installed by then.
constexpr ActionOption actionOptions[] = {
    {PanelAction::Refresh, "refresh", QT_TRANSLATE_NOOP("CommandLine", "刷新天气（面板未运行时先启动它）")},
    {PanelAction::ChangeCity, "change-city", QT_TRANSLATE_NOOP("CommandLine", "打开更改城市的对话框（面板未运行时先启动它）")},
    {PanelAction::Quit, "quit", QT_TRANSLATE_NOOP("CommandLine", "退出正在运行的面板")},
};

QString translated(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}
}

QString actionName(PanelAction action)
{
    for (const ActionOption &option : actionOptions)
        if (option.action == action)
            return QString::fromLatin1(option.name);
    return QString();
}

std::optional<PanelAction> actionNamed(const QString &name)
{
    for (const ActionOption &option : actionOptions)
        if (name == QLatin1String(option.name))
            return option.action;
    return std::nullopt;
}

void addPanelOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(translated(QT_TRANSLATE_NOOP(
        "CommandLine", "置顶的小面板：CPU 温度、网速和天气。面板已在运行时，动作交给它去做。")));
    // "-reverse", one of Qt's own, is no row of single letters with a "v" (--version) in it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const ActionOption &option : actionOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), translated(option.description)));
}

PanelRequest parseRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    addPanelOptions(parser);
    PanelRequest request;
    // parse() returns false on an unknown option where process() would end the program, so the
    // caller decides how the error is shown.
    if (!parser.parse(arguments)) {
        request.error = parser.errorText();
        return request;
    }
    if (!parser.positionalArguments().isEmpty()) {
        request.error = translated(QT_TRANSLATE_NOOP("CommandLine", "面板不接受参数：%1"))
                            .arg(parser.positionalArguments().join(QLatin1Char(' ')));
        return request;
    }
    QStringList named;
    for (const ActionOption &option : actionOptions) {
        if (parser.isSet(QString::fromLatin1(option.name))) {
            request.action = option.action;
            named.append(QStringLiteral("--") + QString::fromLatin1(option.name));
        }
    }
    // The loop has left the last set action in table order: "--quit --refresh" gives Quit, and an
    // error listing "--refresh --quit". The action goes back to Show so that no half-chosen one
    // leaves with the error. An option given twice counts once, as isSet() is asked once per row.
    if (named.size() > 1) {
        request.action = PanelAction::Show;
        request.error = translated(QT_TRANSLATE_NOOP("CommandLine", "一次只能给出一个动作：%1"))
                            .arg(named.join(QLatin1Char(' ')));
    }
    return request;
}

bool asksForHelpOrVersion(const QStringList &arguments)
{
    QCommandLineParser parser;
    addPanelOptions(parser);
    // Unknown options (Qt's own, still in the list) are no matter here.
    parser.parse(arguments);
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"));
}
