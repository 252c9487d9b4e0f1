// A second panel's writes of the settings file, for the tests of two writers and of a writer
// killed half-way:
//   settingswriter FILE KEY COUNT
// sets KEY ("group/key") to 1, 2, ... COUNT through the panel's own writer, one write after
// the other, and says "writing" on its output before the first. After each write it reads the
// file again: its own key must hold what it has just written, whatever anyone else writes.
// Exit codes: 0 done, 1 a write failed, 3 its own value was lost, 2 wrong arguments.

#include "settingsfile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool counted = false;
    const int count = arguments.value(3).toInt(&counted);
    if (arguments.size() != 4 || !counted) {
        std::fprintf(stderr, "usage: settingswriter FILE KEY COUNT\n");
        return 2;
    }
    const QString key = arguments.at(2);
    SettingsFile file(arguments.at(1));
    std::printf("writing\n");
    std::fflush(stdout);
    for (int value = 1; value <= count; ++value) {
        if (!file.write({{key, value}}))
            return 1;
        file.read();
        if (file.value(key).toInt() != value) {
            std::fprintf(stderr, "%s holds %s after %d was written\n", qPrintable(key),
                         qPrintable(file.value(key).toString()), value);
            return 3;
        }
    }
    return 0;
}
