#include "widget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The panel paints nothing with OpenGL, yet Qt's xcb platform loads the whole GL stack
    // at start by default: some 50 MB resident and about half the start-up time, for the
    // same pixels. A value the user set, even an empty one, stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication a(argc, argv);
    Widget w;
    w.show();
    return a.exec();
}
