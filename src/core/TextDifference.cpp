#include "core/TextDifference.h"

#include <algorithm>
#include <cstring>

namespace {

// Compared a block at a time with memcmp, then unit by unit within the block that differs.
constexpr qsizetype textDifferenceBlock = 4096;

bool textDifferenceSameUnits(const QChar *a, const QChar *b, qsizetype count) {
  return std::memcmp(a, b, size_t(count) * sizeof(QChar)) == 0;
}

} // namespace

namespace TextDifference {

qsizetype commonPrefix(QStringView a, QStringView b) {
  const qsizetype shorter = std::min(a.size(), b.size());
  qsizetype same = 0;
  while (same < shorter) {
    const qsizetype block = std::min(textDifferenceBlock, shorter - same);
    if (!textDifferenceSameUnits(a.data() + same, b.data() + same, block))
      break;
    same += block;
  }
  while (same < shorter && a[same] == b[same])
    ++same;
  return same;
}

qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit) {
  const qsizetype most = std::min({a.size(), b.size(), limit});
  qsizetype same = 0;
  while (same < most) {
    const qsizetype block = std::min(textDifferenceBlock, most - same);
    if (!textDifferenceSameUnits(a.data() + a.size() - same - block,
                                 b.data() + b.size() - same - block, block))
      break;
    same += block;
  }
  while (same < most && a[a.size() - 1 - same] == b[b.size() - 1 - same])
    ++same;
  return same;
}

QList<Hunk> hunks(QStringView a, QStringView b) {
  QList<Hunk> found;
  const qsizetype suffix = commonSuffix(a, b, std::min(a.size(), b.size()) - commonPrefix(a, b));
  const qsizetype aEnd = a.size() - suffix;
  const qsizetype bEnd = b.size() - suffix;
  // Whether a from i and b from j are back in step: the next units agree, or both are done.
  const auto inStep = [&](qsizetype i, qsizetype j) {
    const qsizetype aLeft = aEnd - i;
    const qsizetype bLeft = bEnd - j;
    if (aLeft == 0 || bLeft == 0)
      return aLeft == bLeft;
    const qsizetype anchor = std::min(resyncAnchor, std::min(aLeft, bLeft));
    if (anchor < resyncAnchor && aLeft != bLeft)
      return false;
    return textDifferenceSameUnits(a.data() + i, b.data() + j, anchor);
  };
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < aEnd || j < bEnd) {
    const qsizetype same = commonPrefix(a.sliced(i, aEnd - i), b.sliced(j, bEnd - j));
    i += same;
    j += same;
    if (i == aEnd && j == bEnd)
      break;
    // The nearest point, fewest units on, where both are back in step.
    qsizetype aLength = aEnd - i;
    qsizetype bLength = bEnd - j;
    bool resynced = false;
    for (qsizetype distance = 1; distance <= 2 * resyncReach && !resynced; ++distance) {
      for (qsizetype skipped = std::max<qsizetype>(0, distance - resyncReach);
           skipped <= std::min(distance, resyncReach); ++skipped) {
        const qsizetype aSkip = skipped;
        const qsizetype bSkip = distance - skipped;
        if (i + aSkip > aEnd || j + bSkip > bEnd || !inStep(i + aSkip, j + bSkip))
          continue;
        aLength = aSkip;
        bLength = bSkip;
        resynced = true;
        break;
      }
    }
    Hunk hunk{i, aLength, j, bLength};
    // Never a pair cut in two: the units around a hunk are the same in both texts, so taking
    // one more of them on either side keeps it true.
    if (hunk.aStart > 0 && QChar::isHighSurrogate(a[hunk.aStart - 1].unicode())) {
      --hunk.aStart, ++hunk.aLength;
      --hunk.bStart, ++hunk.bLength;
    }
    if (hunk.aStart + hunk.aLength < a.size() &&
        QChar::isLowSurrogate(a[hunk.aStart + hunk.aLength].unicode()))
      ++hunk.aLength, ++hunk.bLength;
    if (!found.isEmpty() && found.back().aStart + found.back().aLength >= hunk.aStart) {
      // Widened into the one before: joined.
      Hunk &previous = found.back();
      previous.aLength = hunk.aStart + hunk.aLength - previous.aStart;
      previous.bLength = hunk.bStart + hunk.bLength - previous.bStart;
    } else {
      found.append(hunk);
    }
    i = hunk.aStart + hunk.aLength;
    j = hunk.bStart + hunk.bLength;
  }
  return found;
}

} // namespace TextDifference
