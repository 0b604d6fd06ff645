#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QString>
#include <optional>

// The pane's in-conversation search: whether the bar is open, the query as typed and the
// selected match. The matches are never stored: they are found again in the shown messages
// (at most the visible window) whenever the pane draws.
class ConversationSearch {
public:
  bool isSearching() const { return isSearching_; }
  const QString &text() const { return text_; }
  int selectedIndex() const { return selectedIndex_; }

  // Opens a closed bar; closes an open one, which forgets the query and the selection.
  void toggle();
  void close();
  // Every change of the query selects the first match again.
  void setText(const QString &text);
  // One step (+1 next, -1 previous) through count matches, wrapping around. From an index that
  // lies beyond the matches (the chat or its messages changed), next goes to the first match and
  // previous to the last. No matches: nothing changes.
  void move(int step, qsizetype count);

  // The messages whose text holds the trimmed query, ignoring letter case but not accents, in
  // the chat's order; none for an empty query.
  static QList<Message> matches(const Chat &chat, const QString &query);
  QList<Message> matches(const Chat &chat) const { return matches(chat, text_); }
  // The selected match's id; none while the index lies outside the matches.
  std::optional<QString> selectedMessageID(const QList<Message> &matches) const;
  // "2 of 5"; "0 of 5" while no match is selected; "0 results" without matches.
  QString countText(qsizetype count) const;

private:
  bool isInRange(qsizetype count) const { return selectedIndex_ >= 0 && selectedIndex_ < count; }

  bool isSearching_ = false;
  QString text_;
  int selectedIndex_ = 0;
};
