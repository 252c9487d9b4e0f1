#include "safewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Another writer holds the lock for the few milliseconds of its write. A lock older than this
// is one that its writer never removed, killed before it could say who it was (a lock of a
// writer that has ended is broken at once); waiting longer on a stuck writer would hold the
// panel up.
constexpr int staleLockMs = 2000;
constexpr int lockWaitMs = 3000;
// The folder of a draft beside the file: "setting.ini.draft-" and six random characters.
const QString draftInfix = QStringLiteral(".draft-");
const QString draftRandom = QStringLiteral("XXXXXX");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Only a writer that holds the lock makes a draft's folder, so while it is held every one of
// them was left by a writer that was killed. So was the lock that QLockFile holds for a moment
// while it breaks a stale lock ("setting.ini.lock.rmlock"), where no live writer holds it.
void removeLeftBehind(const QDir &dir, const QString &fileName, const QString &lockName)
{
    const QString breaking = lockName + QLatin1String(".rmlock");
    if (QFile::exists(breaking)) {
        QLockFile breaker(breaking);
        breaker.setStaleLockTime(staleLockMs);
        if (breaker.tryLock(0))
            breaker.unlock();
    }
    const QString anyRandom(draftRandom.size(), QLatin1Char('?'));
    const QFileInfoList left = dir.entryInfoList({fileName + draftInfix + anyRandom},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : left)
        QDir(folder.filePath()).removeRecursively();
}
}

namespace SafeWrite {

bool replace(const QString &path, const std::function<bool(const QString &draft)> &draft, QString *error)
{
    const QFileInfo named(path);
    // A link that leads nowhere is replaced itself.
    const QString linked = named.isSymLink() ? named.canonicalFilePath() : QString();
    const QString target = linked.isEmpty() ? named.absoluteFilePath() : linked;
    const QString fileName = QFileInfo(target).fileName();
    const QDir dir = QFileInfo(target).absoluteDir();
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(error, QStringLiteral("its folder cannot be made"));

    const QString lockName = named.absoluteFilePath() + QLatin1String(".lock");
    QLockFile lock(lockName);
    lock.setStaleLockTime(staleLockMs);
    if (!lock.tryLock(lockWaitMs))
        return fail(error, lock.error() == QLockFile::LockFailedError
                               ? QStringLiteral("another writer holds its lock")
                               : QStringLiteral("its lock cannot be made"));
    removeLeftBehind(dir, fileName, lockName);

    QTemporaryDir folder(dir.filePath(fileName + draftInfix + draftRandom));
    if (!folder.isValid())
        return fail(error, QStringLiteral("no draft can be made beside it"));
    const QString drafted = folder.filePath(fileName);
    if (!draft(drafted))
        return fail(error, QStringLiteral("its new content cannot be written"));
    const QFileInfo old(target);
    if (old.exists() && !QFile::setPermissions(drafted, old.permissions()))
        return fail(error, QStringLiteral("its permissions cannot be kept"));
    if (std::rename(QFile::encodeName(drafted).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(error, QStringLiteral("it cannot be replaced: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

} // namespace SafeWrite
