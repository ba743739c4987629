#pragma once

#include <QByteArray>
#include <QString>

// Files written whole or not at all. A new file is written under a
// temporary name beside the target, every write checked, flushed to the
// disk, and only then renamed over the target: on any failure the old file
// stays as it was (or no file appears) and the temporary file is removed.
// QSaveFile is not enough: in Qt 6.4 an error that only shows when its
// buffer is flushed at commit() goes unnoticed, and an empty file replaces
// the old one.
//
// The temporary name is one only this program makes, hidden and marked
// (".<name>.korvane-tmp-XXXXXX"), so that clearing what a stopped write left
// never takes anybody's "<name>.backup". A link to the target is followed
// only as WriteAccess::untrustedLink allows.
namespace SafeWrite {

// A temporary file left this long without a write belongs to no write under
// way: every writer here writes its file at least every few seconds (a block
// of a settings file or an export, a page of a PDF), so an hour is far past
// the slowest of them on a loaded machine, and short enough that the
// leftovers of a killed write do not pile up.
constexpr int kLeftoverAgeSeconds = 3600;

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
    // file's owner (when allowed), group and permissions; a new file gets
    // newFileMode when given, else those of any new file. false with
    // error() set on failure (ELOOP with linkRefused() for a link that is
    // not followed).
    bool open(int newFileMode = -1);
    // The same, the temporary file with exactly this mode whatever the old
    // file had.
    bool openWithMode(int mode);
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
    // The target with its links followed: the file replaced.
    const QString &realPath() const { return m_real; }
    const QString &temporaryPath() const { return m_temporary; }
    int error() const { return m_error; }
    // A link on the way to the target was not followed.
    bool linkRefused() const { return !m_refusal.isEmpty(); }
    // The cause of the failure, for the operator.
    QString cause() const { return linkRefused() ? m_refusal : causeText(m_error); }
    QString errorText() const;

private:
    bool fail(int error);
    bool create(int mode, bool forced);

    QString m_target;
    QString m_real;
    QString m_refusal; // why a link on the way is not followed
    QString m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_done = false;
};

// The whole file in one go, as Replacement does it; *error gets errno.
bool writeWhole(const QString &target, const QByteArray &bytes, int *error = nullptr);

// Temporary files that an earlier write left beside target (the program
// was stopped before the rename) are removed once they are older than
// kLeftoverAgeSeconds; younger ones may be another write under way.
void removeLeftovers(const QString &target);

// The likely cause when another writer (a PDF engine) failed on path
// without saying why: no room on its disk, a file-size limit, else EIO.
int likelyCause(const QString &path);

// Whether fileName is a temporary name this program makes for targetName.
bool isLeftoverOf(const QString &fileName, const QString &targetName);

} // namespace SafeWrite
