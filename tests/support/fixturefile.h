#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Replaces the file whole, so that a reader on a timer never sees it half written.
inline bool replaceFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}
