/*
 * Tracks the search bar's state and does the arithmetic for stepping through matches; the caller
 * passes in the messages or their count on each call, because the index may outlive the list it
 * was chosen from.
 */
#include "conversation/ConversationSearch.h"

#include <QObject>

void ConversationSearch::toggle() {
  if (isSearching_) {
    close();
    return;
  }
  isSearching_ = true;
}

void ConversationSearch::close() {
  isSearching_ = false;
  text_.clear();
  selectedIndex_ = 0;
}

void ConversationSearch::setText(const QString &text) {
  text_ = text;
  selectedIndex_ = 0;
}

void ConversationSearch::move(int step, qsizetype count) {
  if (count < 1)
    return;
  if (!isInRange(count)) {
    selectedIndex_ = step > 0 ? 0 : int(count - 1);
    return;
  }
  // Adding count keeps the left side of % from going negative: at index 0 of 5, step -1 gives (0 -
  // 1 + 5) % 5 = 4; at index 4, step +1 gives 10 % 5 = 0.
  selectedIndex_ = int((selectedIndex_ + step + count) % count);
}

QList<Message> ConversationSearch::matches(const Chat &chat, const QString &query) {
  const QString needle = query.trimmed();
  QList<Message> found;
  if (needle.isEmpty())
    return found;
  for (const Message &message : chat.messages) {
    if (message.text.contains(needle, Qt::CaseInsensitive))
      found.append(message);
  }
  return found;
}

std::optional<QString> ConversationSearch::selectedMessageID(const QList<Message> &matches) const {
  if (!isInRange(matches.size()))
    return std::nullopt;
  return matches.at(selectedIndex_).id;
}

QString ConversationSearch::countText(qsizetype count) const {
  if (count < 1)
    return QObject::tr("0 results");
  // An index the matches no longer reach selects nothing, and says so.
  const qsizetype shown = isInRange(count) ? selectedIndex_ + 1 : 0;
  return QObject::tr("%1 of %2").arg(shown).arg(count);
}
