#pragma once

#include <QByteArrayList>
#include <QtGlobal>

// Hands the heap's free memory back to the system once work has let go of many of its blocks
// at once: blocks of kilobytes between longer-lived ones leave gaps the allocator keeps for
// itself otherwise. The trim walks all the allocator's free blocks, which after a large history
// save takes longer than a turn of the event loop may, so it runs on the thread pool, never on
// the caller's thread, once the freeing has been quiet for a moment (while the application runs).
// One trim runs at a time; asked for while one runs, another follows it.
namespace HeapTrim {

// Bytes let go of at once from which trimming is worth it.
inline constexpr qsizetype worthBytes = 1024 * 1024;
// How long the freeing must have been quiet before the trim runs.
inline constexpr int quietBeforeTrimMs = 500;

// Trims the heap on the thread pool when `freedBytes` are worth it.
void afterFreeing(qsizetype freedBytes);

// Trims the heap on the thread pool at once, without waiting for the freeing to be quiet: for
// memory let go of in one stroke (all a process held, when it ends).
void now();

// The bytes of the buffers no one else holds: what letting go of them frees.
qsizetype soleBytes(const QByteArrayList &buffers);

} // namespace HeapTrim
