#pragma once

#include <QString>
#include <functional>
#include <optional>

// One chat-and-contact deletion between its first request and its end, found again through the
// token in each request's "@extra".
struct PendingChatDeletion {
  // Decimal text of the TDLib chat id.
  QString chatID;
  // The chat's other party, whose contact goes first.
  qint64 userID = 0;
  // True once TDLib confirmed the contact's removal; the history step runs only after it.
  bool contactRemoved = false;
  // No text on success, one sentence on failure; called once, when the deletion ends.
  std::function<void(const std::optional<QString> &failure)> completion;
};
