#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the lines written to Qt's message streams while it lives (one at a time).
class MessageLog
{
public:
    MessageLog()
    {
        collected().clear();
        previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() { qInstallMessageHandler(previous); }

    QStringList lines() const { return collected(); }
    int count(const QString &line) const { return collected().count(line); }
    void clear() { collected().clear(); }

private:
    static QStringList &collected()
    {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        collected().append(message);
    }

    QtMessageHandler previous;
};
