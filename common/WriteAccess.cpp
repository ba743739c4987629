/*
 * Tells the operator, in Spanish, why the effective user cannot write a path. refusal() stats the
 * file or folder, asks the kernel with faccessat and, on EACCES, names the user and owning group
 * along with the remedy. cause() checks the file and, when asked to or when the file does not
 * exist, its folder. untrustedLink() judges one link by its owner and by who else may write its
 * folder.
 */
#include "common/WriteAccess.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace WriteAccess {
namespace {

// Gives the effective user's account name, or its number when the account database has no entry.
QString userName() {
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

// Also asked from the threads that export and read the log.
QString accountName(uid_t uid) {
    passwd entry {};
    passwd *found = nullptr;
    // A name that does not fit this 16 KiB buffer, or an unknown uid, falls back to the number.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid) {
    if (const group *gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

// Checks the effective group first, then each supplementary group. getgroups with a size of 0 only
// returns the count.
bool inGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// What stands between this user and writing `target` (a file or a folder).
QString refusal(const QString &target, bool folder) {
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    // A path that cannot be stat'ed gives empty text: no permission is shown to stand in the way.
    if (::stat(name.constData(), &st) != 0)
        return {};
    // Marked read-only for everyone: the program keeps the mark, even for root.
    if (!folder && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return QStringLiteral("Causa: el archivo %1 esta marcado de solo lectura. Solucion: "
                              "quitele la marca (chmod ug+w) si debe poder cambiarse.")
            .arg(target);
    // AT_EACCESS makes the check use the effective IDs rather than the real ones.
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
        return {};
    if (errno == EROFS)
        return QStringLiteral("Causa: %1 esta en un disco de solo lectura.").arg(target);
    // Errors other than EROFS and EACCES get no explanation.
    if (errno != EACCES)
        return {};
    const QString user = userName();
    const QString owners = groupName(st.st_gid);
    const QString what = folder ? QStringLiteral("la carpeta %1").arg(target)
                                : QStringLiteral("el archivo %1").arg(target);
    // When the group may write but the user is not in it, joining the group is the remedy.
    // Otherwise the administrator must grant access.
    if ((st.st_mode & S_IWGRP) && !inGroup(st.st_gid))
        return QStringLiteral("Causa: su usuario (%1) no pertenece al grupo %2, el que puede "
                              "escribir en %3. Solucion: agregue el usuario al grupo (sudo "
                              "adduser %1 %2) y vuelva a iniciar la sesion.")
            .arg(user, owners, what);
    return QStringLiteral("Causa: su usuario (%1) no tiene permiso de escritura en %2. Solucion: "
                          "pida al administrador que se lo de (grupo %3).")
        .arg(user, what, owners);
}

} // namespace

QString untrustedLink(const QString &link) {
    const QFileInfo info(link);
    struct stat own {}, folder{};
    if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &own) != 0 ||
        !S_ISLNK(own.st_mode))
        return {};
    // A link owned by this user or by root is followed wherever it lies.
    if (own.st_uid == ::geteuid() || own.st_uid == 0)
        return {};
    // The folder counts as open to others when it cannot be stat'ed, is sticky, is group- or
    // world-writable, or belongs to an account other than this user or root.
    const bool othersWrite =
        ::stat(QFile::encodeName(info.absolutePath()).constData(), &folder) != 0 ||
        (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) ||
        (folder.st_uid != ::geteuid() && folder.st_uid != 0);
    if (!othersWrite)
        return {};
    return QStringLiteral("%1 es un enlace de la cuenta %2 en una carpeta en la que otras cuentas "
                          "pueden escribir; no se sigue, para no escribir en el archivo que esa "
                          "cuenta eligio. Borre el enlace o pida al administrador que lo revise")
        .arg(info.absoluteFilePath(), accountName(own.st_uid));
}

// An existing file is judged first, and a refusal there is returned at once. The folder is judged
// when the file is absent, or when it is writable and withFolder is set.
QString cause(const QString &path, bool withFolder) {
    const QFileInfo info(path);
    if (info.exists()) {
        const QString file = refusal(info.absoluteFilePath(), false);
        if (!file.isEmpty() || !withFolder)
            return file;
    }
    // A file that is not there yet is made in its folder.
    return refusal(info.absolutePath(), true);
}

} // namespace WriteAccess
