#include "safewrite.h"

#include <QDeadlineTimer>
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
constexpr int lockPollMs = 50;
// The folder of a draft beside the file: "setting.ini.draft-" and six random characters.
const QString draftInfix = QStringLiteral(".draft-");
const QString draftRandom = QStringLiteral("XXXXXX");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// QLockFile breaks a stale lock while it holds a second one, the lock's path with ".rmlock",
// and a stale second one while it holds a third, and so on. A holder killed before it wrote who
// it is leaves its lock empty, and QLockFile takes an empty lock as stale only after half a
// minute: one kill at that moment would fail every write for that long. A breaker is held for
// a moment only, so an empty one older than this was left behind; one that names its holder
// goes once that holder has ended, and none goes while a live process holds it.
constexpr int leftBreakerMs = 500;
const QLatin1String breakerSuffix(".rmlock");
// Only as many as a chain of kills could leave, so a folder full of them cannot hold a write up.
constexpr int maxBreakers = 8;

// The deepest first, as each is broken while holding the one below it.
void removeLeftBreakers(const QString &lockName)
{
    QStringList breakers;
    for (QString name = lockName + breakerSuffix; breakers.size() < maxBreakers && QFileInfo::exists(name);
         name += breakerSuffix)
        breakers.prepend(name);
    for (const QString &name : qAsConst(breakers)) {
        QLockFile breaker(name);
        breaker.setStaleLockTime(leftBreakerMs);
        if (breaker.tryLock(0))
            breaker.unlock();
    }
}

bool takeLock(QLockFile &lock, const QString &lockName)
{
    const QDeadlineTimer deadline(lockWaitMs);
    for (;;) {
        if (lock.tryLock(lockPollMs))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        removeLeftBreakers(lockName);
    }
}

// Only a writer that holds the lock makes a draft's folder, so while it is held every one of
// them was left by a writer that was killed.
void removeLeftDrafts(const QDir &dir, const QString &fileName)
{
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
    if (!takeLock(lock, lockName))
        return fail(error, lock.error() == QLockFile::LockFailedError
                               ? QStringLiteral("another writer holds its lock")
                               : QStringLiteral("its lock cannot be made"));
    removeLeftBreakers(lockName);
    removeLeftDrafts(dir, fileName);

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
