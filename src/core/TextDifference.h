#pragma once

#include <QList>
#include <QStringView>

// Where two texts differ, found at the speed of a memory compare: the composer's text can hold
// megabytes, and each keystroke changes a few characters of it.
namespace TextDifference {

// How many UTF-16 units both texts begin with.
qsizetype commonPrefix(QStringView a, QStringView b);
// How many UTF-16 units both texts end with, at most limit.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit);

// One place where b differs from a: a's units [aStart, aStart + aLength) are b's
// [bStart, bStart + bLength).
struct Hunk {
  qsizetype aStart = 0;
  qsizetype aLength = 0;
  qsizetype bStart = 0;
  qsizetype bLength = 0;
  bool operator==(const Hunk &) const = default;
};

// The places where b differs from a, in text order, none splitting a surrogate pair: each
// difference is as short as the few units around it tell (a replacement here and there across
// a long text gives one small hunk each); a difference that does not come back into step within
// resyncReach units gives one hunk up to where both texts' common end begins.
QList<Hunk> hunks(QStringView a, QStringView b);
inline constexpr qsizetype resyncReach = 16;
inline constexpr qsizetype resyncAnchor = 8;

} // namespace TextDifference
