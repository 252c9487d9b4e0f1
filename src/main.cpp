/*
 * Runs preparePlatform before QApplication exists, then shows the Widget until the event loop
 * ends.
 */
#include "platform.h"
#include "widget.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    preparePlatform();
    QApplication a(argc, argv);
    Widget w;
    w.show();
    return a.exec();
}
