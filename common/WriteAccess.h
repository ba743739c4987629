#pragma once

#include <QString>

// Why this user may not write a file (or make it in its folder), in the
// operator's words with the fix: most often an account outside the group
// that owns the program's data (korvane), which takes joining the group and
// logging in again. Empty when nothing in the permissions stands in the way.
namespace WriteAccess {

// `withFolder`: the folder must take new files too (a database's journal).
QString cause(const QString &path, bool withFolder = false);

} // namespace WriteAccess
