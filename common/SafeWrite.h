#pragma once

#include <QByteArray>
#include <QString>

// Files written whole or not at all. A new file is written under a
// temporary name beside the target ("<name>.XXXXXX"), every write checked,
// flushed to the disk, and only then renamed over the target: on any failure
// the old file stays as it was (or no file appears) and the temporary file
// is removed. QSaveFile is not enough: in Qt 6.4 an error that only shows
// when its buffer is flushed at commit() goes unnoticed, and an empty file
// replaces the old one.
namespace SafeWrite {

// The cause of a failed write, for the operator: "No hay espacio en el
// disco" and the like.
QString causeText(int error);
// "No se pudo escribir el archivo <path>: <cause>."
QString failureText(const QString &path, int error);

class Replacement {
public:
    explicit Replacement(QString target);
    ~Replacement(); // removes the temporary file unless committed
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Creates the temporary file beside the file a link names, with the old
    // file's owner (when allowed), group and permissions (a new
    // file gets those of any new file, or mode when given). false with
    // error() set on failure.
    bool open(int mode = -1);
    // Every byte written, or false with error() set.
    bool write(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    // Flushes to the disk and takes the target's name. The temporary file
    // may also have been written by another writer under temporaryPath()
    // (a PDF engine); it is flushed all the same.
    bool commit();
    // Removes the temporary file; the target is not touched.
    void discard();

    const QString &target() const { return m_target; }
    const QString &temporaryPath() const { return m_temporary; }
    int error() const { return m_error; }
    QString errorText() const { return failureText(m_target, m_error); }

private:
    bool fail(int error);

    QString m_target;
    QString m_real; // the target with links followed: the file replaced
    QString m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_done = false;
};

// The whole file in one go, as Replacement does it; *error gets errno.
bool writeWhole(const QString &target, const QByteArray &bytes, int *error = nullptr);

// Temporary files that an earlier write left beside target (the program
// was stopped before the rename) are removed.
void removeLeftovers(const QString &target);

// The likely cause when another writer (a PDF engine) failed on path
// without saying why: no room on its disk, a file-size limit, else EIO.
int likelyCause(const QString &path);

// Whether a temporary name of this kind belongs to target.
bool isLeftoverOf(const QString &fileName, const QString &targetName);

} // namespace SafeWrite
