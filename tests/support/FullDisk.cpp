/*
 * Helpers for running code against a full or tiny file system in a forked child. inChild() forks,
 * runs fn, and polls for its exit within a timeout. The other three helpers change the calling
 * process's mount namespace, files or resource limits, so they are meant to be called inside fn,
 * where those changes end with the child.
 */
#include "tests/support/FullDisk.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace FullDisk {

int inChild(const std::function<int()> &fn, int timeoutMs) {
    // Both streams are flushed before forking; text still in a buffer would otherwise be written
    // by both the parent and the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    // A failed fork gives 127, and a child whose fn throws exits with 126.
    if (pid < 0)
        return 127;
    if (pid == 0) {
        int code = 126;
        try {
            code = fn();
        } catch (...) {
            std::fprintf(stderr, "the child threw\n");
        }
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    // Polls every 10 ms. The count of waits only adds the sleeps, so the real wait can be somewhat
    // longer than timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // 128 + SIGKILL, which is 137 on Linux, the same code as a child killed by that signal.
    return 128 + SIGKILL;
}

bool mountSmall(const QString &folder, int kib) {
    // The new mount namespace is made recursively private first; without that the tmpfs mount
    // could show in the parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const QByteArray size = "size=" + QByteArray::number(kib) + "k";
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) ==
           0;
}

void fill(const QString &folder, qint64 leaveBytes) {
    QFile filler(folder + QStringLiteral("/relleno"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(1024, 'x');
    for (;;) {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
            return;
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        if (free <= leaveBytes)
            return;
        // The last write is cut to the remaining gap; for example, 300 bytes free with leaveBytes
        // 0 writes 300 bytes, and the next check ends the loop.
        if (filler.write(block.constData(), std::min<qint64>(block.size(), free - leaveBytes)) <= 0)
            return;
    }
}

void limitFileSize(qint64 bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(bytes), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace FullDisk
