#pragma once

// A chat deletion waiting for TDLib's answer, keyed by its request token. Its members belong to
// the chat deletion operations, which are not built yet.
struct PendingChatDeletion {
  bool operator==(const PendingChatDeletion &) const = default;
};
