/*
 * Builds the messages, chats and view model that the view model cases start from. A message's text
 * and a chat's title fall back to the id, so a case names an item once; the two ids overloads turn
 * lists back into plain id lists that one expectation can compare.
 */
#pragma once

// Small builders shared by the chat view model tests.

#include "core/ChatViewModel.h"
#include "support/TestSupport.h"

#include <QStringList>

namespace vmtest {

inline Message message(const QString &id, bool unread = false, const QString &text = {}) {
  Message m;
  m.id = id;
  m.sender = User{QUuid(), QStringLiteral("Ada"), QStringLiteral("AD"), QColor(Qt::red), {}};
  // An empty text cannot be asked for: message("m1", false, "") gets the text "m1".
  m.text = text.isEmpty() ? id : text;
  m.isUnread = unread;
  return m;
}

// Messages prefix1 .. prefixN, oldest first.
inline QList<Message> messages(const QString &prefix, int count) {
  QList<Message> list;
  for (int i = 1; i <= count; ++i)
    list.append(message(prefix + QString::number(i)));
  return list;
}

inline Chat chat(const QString &id, const QString &title = {}, const QString &preview = {},
                 const QList<Message> &messages = {}) {
  Chat c;
  c.id = id;
  c.title = title.isEmpty() ? id : title;
  c.preview = preview;
  c.messages = messages;
  return c;
}

inline QStringList ids(const QList<Chat> &chats) {
  QStringList list;
  for (const Chat &c : chats)
    list.append(c.id);
  return list;
}

inline QStringList ids(const QList<Message> &messages) {
  QStringList list;
  for (const Message &m : messages)
    list.append(m.id);
  return list;
}

// A view model over a preferences file of its own, with a short draft delay.
struct Model {
  static constexpr int draftDelayMs = 60;
  // Declared before vm, so it is built first and destroyed last; the view model is constructed
  // from *preferences.
  testsupport::TempPreferences preferences;
  std::unique_ptr<ChatViewModel> vm;
  explicit Model(bool canSend = true, int draftDelay = draftDelayMs)
      : vm(std::make_unique<ChatViewModel>(std::make_shared<EmptyTelegramService>(canSend),
                                           *preferences, draftDelay)) {}
  ChatViewModel *operator->() { return vm.get(); }
};

} // namespace vmtest
