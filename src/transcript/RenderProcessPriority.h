#pragma once

#include <QtGlobal>
#include <optional>

// A page's render process runs below the app: every thread of it, as the engine starts them, at
// the app's own niceness plus lowerBy, so that what a page keeps busy leaves the app (its main
// thread, the engine's own threads in the app) and the machine's other programs their processors
// first. A page the machine leaves idle runs as fast as before.
namespace RenderProcessPriority {

// Two steps down: a thread of the page gets about two thirds of what one of the app gets where
// both want the same processor, and a page alone on a processor keeps all of it. Further down,
// what a page's workers take on a loaded machine (two busy programs a processor) falls below
// what the watch allows a page, however long they spin, and an innocent page would take minutes
// there to show a chat of animated stickers.
inline constexpr int lowerBy = 2;

// Lowers each thread of process pid that runs above the niceness it is given; a thread lowered
// keeps its niceness, and threads it starts inherit it. The app's own process is never lowered.
// How many threads it lowered.
int lower(qint64 pid);

// The niceness of one thread, as the kernel holds it; none when the thread is gone.
std::optional<int> niceOf(qint64 tid);

} // namespace RenderProcessPriority
