#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <plist/plist.h>

// libplist builds and frees its trees recursively, and copies an object of a binary list again
// for every reference to it, so a small hostile file can overflow the stack or fill the memory.
// Property lists from outside pass this guard before libplist sees them: it knows the two formats
// libplist reads (XML, and binary "bplist00"), refuses anything else, and bounds the size, the
// nesting and, for binary lists, the objects and bytes the parsed tree would hold.
namespace PropertyListGuard {

// Real lists nest a few levels deep.
inline constexpr int maxDepth = 64;
// Objects of a binary list counted once for every reference to them, as libplist copies them.
inline constexpr qint64 maxObjects = 256 * 1024;
// The bytes of strings and data those objects hold, counted the same way.
inline constexpr qint64 maxExpandedBytes = 16 * 1024 * 1024;

struct Free {
  void operator()(plist_t node) const { plist_free(node); }
};
using PropertyList = std::unique_ptr<void, Free>;

// Why the bytes must not be given to libplist, or none when they may. maxBytes caps their size.
std::optional<QString> refusal(const QByteArray &bytes, qint64 maxBytes);

// The parsed list, or null when the guard refuses the bytes (with a warning naming the file and
// the reason) or libplist cannot parse them.
PropertyList parse(const QByteArray &bytes, qint64 maxBytes, const QString &fileName);

} // namespace PropertyListGuard
