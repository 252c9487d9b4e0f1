#pragma once

#include <QString>

#include <functional>

// Replacing a file whole where two processes may write it at once (two panels on one home)
// and a writer may be killed half-way. Readers never see the file half written; each writer
// changes the file as it stands when its turn comes, not as it read it earlier; and what a
// killed writer left behind goes at the next write.
namespace SafeWrite {

// Takes the file's lock (its path with ".lock", the lock QSettings takes for the same file),
// waiting a few seconds at most, and removes what writers killed half-way left beside the file
// (their drafts' folders, the locks they broke a stale lock under). Then `draft` writes the
// file's new content at the path it is given, a file of the same name in a folder of its own
// beside the file, that no one else can read; it may read the file meanwhile, which no other
// writer changes while the lock is held. The draft then takes the file's place in one step,
// with the file's permissions. Through a symbolic link the file linked to is replaced and the
// link stays; a link that leads nowhere is replaced itself.
//
// False where the lock cannot be had, the folder cannot be made, `draft` says false or the file
// cannot be replaced; the file is then as it was, and `error` (where given) says which step
// failed, never what the file holds.
bool replace(const QString &path, const std::function<bool(const QString &draft)> &draft,
             QString *error = nullptr);

} // namespace SafeWrite
