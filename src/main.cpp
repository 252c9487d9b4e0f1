/*
 * Starts the panel, or passes the requested action to one that is already running. Help and
 * version are answered first, with a plain QCoreApplication. Otherwise the request is parsed, and
 * claim() decides whether this process hands its action over and ends, or shows the window itself.
 * Actions that arrive later through SingleInstance go to perform().
 */
#include "commandline.h"
#include "language.h"
#include "platform.h"
#include "singleinstance.h"
#include "widget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void perform(Widget &panel, PanelAction action)
{
    switch (action) {
    case PanelAction::Show:
        panel.show();
        panel.raise();
        break;
    case PanelAction::Refresh:
        panel.refreshWeather();
        break;
    case PanelAction::ChangeCity:
        takeUserTimeNow();
        panel.changeCity();
        break;
    case PanelAction::Quit:
        panel.quit();
        break;
    }
}
}

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVELDESK_VERSION));
    // Answered without a display, from a text console too.
    if (asksForHelpOrVersion(argumentsOf(argc, argv))) {
        QCoreApplication application(argc, argv);
        Language::install(&application);
        QCommandLineParser parser;
        addPanelOptions(parser);
        // process() prints the help or version text and exits by itself, so the return below is
        // not reached for them.
        parser.process(application);
        return 0;
    }

    preparePlatform();
    QApplication a(argc, argv);
    Language::install(&a);
    // Read from the application, which has already removed Qt's own options; parseRequest would
    // reject those in the raw argv as unknown.
    const PanelRequest request = parseRequest(QCoreApplication::arguments());
    if (!request.error.isEmpty()) {
        say(request.error);
        return 1;
    }
    readFontConfigurationAhead();

    SingleInstance instance;
    if (!instance.claim())
        return instance.handOver(request.action) ? 0 : 1;
    // No panel was running: there is none to quit.
    if (request.action == PanelAction::Quit)
        return 0;

    Widget w;
    // With w as the context object, the connection ends when w is destroyed, which happens before
    // instance, declared earlier, goes.
    QObject::connect(&instance, &SingleInstance::requested, &w, [&w](PanelAction action) { perform(w, action); });
    w.show();
    // The zero timer lets the action run from the event loop, after exec() has begun.
    if (request.action == PanelAction::ChangeCity)
        QTimer::singleShot(0, &w, [&w] { perform(w, PanelAction::ChangeCity); });
    return a.exec();
}
