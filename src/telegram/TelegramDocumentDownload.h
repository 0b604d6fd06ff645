#pragma once

#include "core/DocumentSaver.h"

#include <QTimer>
#include <memory>

// A document fetch the user is waiting for, keyed by its token. Whoever removes it from the
// session first (the reply or the time-out) calls the completion, so it runs exactly once.
struct DocumentDownload {
  DocumentSaver::LoadCompletion completion;
  // Shared because the session's tables hold copies; the last copy stops the timer and lets it
  // go on the next turn of the event loop (it may be the timer's own timeout that drops it).
  std::shared_ptr<QTimer> timeout;
};
