#pragma once

#include <QString>

// Why this user may not write a file (or make it in its folder), in the
// operator's words with the fix: most often an account outside the group
// that owns the program's data (korvane), which takes joining the group and
// logging in again. Empty when nothing in the permissions stands in the way.
namespace WriteAccess {

// `withFolder`: the folder must take new files too (a database's journal).
QString cause(const QString &path, bool withFolder = false);

// The program follows the links it writes through by itself (to write the
// new file beside the one a link names), so the kernel's protected_symlinks
// rule does not guard it: applied here. A link in a folder that other
// accounts may write (sticky, group- or world-writable, or another
// account's) is followed only when it is this user's own or root's; another
// account's link there could make a save overwrite any file this user may
// write. Why link may not be followed, in the operator's words; empty when
// it may (or is no link).
QString untrustedLink(const QString &link);

} // namespace WriteAccess
