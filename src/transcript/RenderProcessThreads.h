#pragma once

#include <QtGlobal>
#include <functional>

namespace RenderProcessThreads {

// Calls each with the id of every thread the process has now (/proc/<pid>/task); nothing where
// the process is gone.
void forEach(qint64 pid, const std::function<void(qint64 tid)> &each);

} // namespace RenderProcessThreads
