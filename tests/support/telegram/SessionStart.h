#pragma once

#include "support/TestSupport.h"
#include "telegram/TelegramSession.h"

#include <gtest/gtest.h>

// Starts the session and turns the event loop until the library, opened on a worker thread, has
// been handed back to it (or could not be opened).
inline testing::AssertionResult startAndOpen(TelegramSession &session, qint64 apiID,
                                             const QString &apiHash) {
  session.start(apiID, apiHash);
  if (testsupport::waitUntil(
          [&session] {
            return session.state().runtime || session.step() != TelegramSession::Step::starting();
          },
          30000))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the library was never handed back to the session";
}
