#include "widget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The panel paints nothing with OpenGL, yet Qt's xcb platform loads the whole GL stack
    // at start by default: some 50 MB resident and about half the start-up time, for the
    // same pixels. A value the user set, even an empty one, stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Qt's generic network bearer polls every interface every 10 s for as long as a network
    // manager lives, only to tell whether the machine is online; the panel just sends its
    // requests and lets them fail. Without it no poll wakes the idle panel.
    if (!qEnvironmentVariableIsSet("QT_EXCLUDE_GENERIC_BEARER"))
        qputenv("QT_EXCLUDE_GENERIC_BEARER", "1");
    QApplication a(argc, argv);
    Widget w;
    w.show();
    return a.exec();
}
