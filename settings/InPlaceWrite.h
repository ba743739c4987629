#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Config.ini written where it stands, for a folder that refuses new files
// while the file itself may be written (a bundle installed for an
// operators' group). Before the file is truncated, its new content is kept
// whole in a copy outside the folder (under the user's state folder, else
// /var/tmp, readable by the owner alone); the copy goes once the file is
// written and flushed. A program stopped half-way leaves the file empty or
// cut short, always a beginning of that copy: readers then take the copy,
// so the settings read are the old ones or the new ones, never a part.
namespace InPlaceWrite {

// Writes bytes over the file at path; errno, or 0. On failure the old
// bytes are put back when possible.
int write(const QString &path, const QByteArray &bytes, const QByteArray &old);

// What to read for a file whose bytes are these: the kept copy when the
// file is a strict beginning of it (a write was stopped), else nothing.
std::optional<QByteArray> recovered(const QString &path, const QByteArray &bytes);

// The copy kept for path is no longer needed (a whole write went through).
void forget(const QString &path);

// Where the copies for path may be, the first the preferred one.
QStringList copyPaths(const QString &path);

} // namespace InPlaceWrite
