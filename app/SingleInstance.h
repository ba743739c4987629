#pragma once

#include <QString>

// The mark of a running copy: an exclusive flock() on the file "PROGRAM_NAME"
// in the lock folder, which every operator's copy opens. The kernel drops
// the lock when its process ends, however it ends, so a copy that was killed
// leaves nothing that counts, whoever starts next.
//
// The lock folder is the one the package names beside the executable: a link
// "run", made by root in a folder only root may write, leading to a folder
// only root and the operators' group may write (so that no other account can
// hold or replace the lock). Without it, as in the bundle, it is the
// temporary folder (TMPDIR, else /tmp). The file itself stays; it is made
// readable and writable by everyone, and an existing one is opened without
// O_CREAT, which a sticky /tmp refuses on another user's file
// (fs.protected_regular). It is opened without following a link and without
// waiting (a FIFO planted there would otherwise block the open for ever).
class SingleInstance {
public:
    enum class Outcome {
        Alone,     // the lock is ours, or cannot be made at all
        OtherCopy, // another copy holds it
        Refused,   // something other than a plain file stands at its path
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Outcome acquire(const QString &lockFolder);
    // For Outcome::Refused: what stands there, and what to do, in Spanish.
    QString refusalText() const { return m_refusal; }

    static QString lockFolder(const QString &exeDir);
    static QString lockPath(const QString &exeDir);
    // The lock of a program without a lock folder of its own.
    static QString lockPath();
    // Whether some open file (this process's own included) holds the lock
    // at path now.
    static bool isHeld(const QString &path);

private:
    int m_fd = -1;
    QString m_refusal;
};
