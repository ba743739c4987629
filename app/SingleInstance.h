#pragma once

#include <QString>

// The mark of a running copy: an exclusive flock() on the file "PROGRAM_NAME"
// in the temporary folder (TMPDIR, else /tmp), which every operator's copy
// opens. The kernel drops the lock when its process ends, however it ends,
// so a copy that was killed leaves nothing that counts, whoever starts next.
// The file itself stays; it is made readable and writable by everyone, and
// an existing one is opened without O_CREAT, which a sticky /tmp refuses on
// another user's file (fs.protected_regular).
class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another copy holds the lock. If the lock cannot be taken
    // at all, the program runs as if it were alone.
    bool acquire();
    static QString lockPath();
    // Whether some open file (this process's own included) holds the lock
    // at path now.
    static bool isHeld(const QString &path);

private:
    int m_fd = -1;
};
