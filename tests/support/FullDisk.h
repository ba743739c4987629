#pragma once

#include <QString>
#include <functional>

// Full disks for the tests, in a child process so that nothing outlives the
// case: a small tmpfs mounted in a mount namespace of the child's own (as
// root), or, where no mount is allowed, a limit on the size of any file the
// child writes (RLIMIT_FSIZE, with SIGXFSZ ignored).
namespace FullDisk {

// Runs fn in a forked child and returns what it returns; a child killed by a
// signal or one that hangs past timeoutMs gives 128 + the signal's number.
// The child's failures should be said on standard error.
int inChild(const std::function<int()> &fn, int timeoutMs = 60000);

// In the child: makes the folder a file system of kib KiB, empty. False when
// the mount is not allowed.
bool mountSmall(const QString &folder, int kib = 256);

// In the child: fills the file system of folder until at most leaveBytes
// remain free, with a file named "relleno" in that folder.
void fill(const QString &folder, qint64 leaveBytes = 0);

// In the child: no file may grow past bytes from now on.
void limitFileSize(qint64 bytes);

} // namespace FullDisk
