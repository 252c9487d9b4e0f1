#pragma once

#include <QDir>
#include <QTemporaryDir>

// A fresh home directory with an empty ~/.config, pointed at by HOME while it lives.
class TestHome
{
public:
    TestHome()
        : previous(qgetenv("HOME"))
    {
        QDir(dir.path()).mkdir(QStringLiteral(".config"));
        qputenv("HOME", dir.path().toLocal8Bit());
    }
    ~TestHome() { qputenv("HOME", previous); }

    QString path() const { return dir.path(); }
    QString settingsFile() const { return dir.path() + QStringLiteral("/.config/quorvelDesk/setting.ini"); }
    QString configDir() const { return dir.path() + QStringLiteral("/.config/quorvelDesk"); }

private:
    QByteArray previous;
    QTemporaryDir dir;
};
