#include "core/UnconfirmedDrafts.h"

void UnconfirmedDrafts::wrote(const QString &chatID, const QString &text, const QString &shown) {
  const auto found = drafts_.find(chatID);
  if (found != drafts_.end()) {
    found->text = text;
    return;
  }
  if (text != shown)
    drafts_.insert(chatID, Draft{text, {shown}});
}

void UnconfirmedDrafts::handedOver(const QString &chatID, const QString &text) {
  const auto found = drafts_.find(chatID);
  if (found == drafts_.end() || found->earlier.contains(text))
    return;
  // The session's own draft from before the change stays first: it is what a slow session
  // publishes longest.
  if (found->earlier.size() >= heldEarlierDrafts)
    found->earlier.removeAt(1);
  found->earlier.append(text);
}

QString UnconfirmedDrafts::reconciled(const QString &chatID, const QString &published) {
  const auto found = drafts_.find(chatID);
  if (found == drafts_.end())
    return published;
  if (published != found->text && found->earlier.contains(published))
    return found->text;
  // The session caught up, or someone changed the draft elsewhere: its word counts from now on.
  drafts_.erase(found);
  return published;
}
