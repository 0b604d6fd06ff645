#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class ChatViewModel;
class QMenu;

// The context menu of one chat row, built afresh from the chat: pin, read state, mute,
// archive, and, for Jabber and IRC chats and Telegram chats with one contact, the deletion.
// The flags go to the view model's handlers (an item whose handler is not installed does
// nothing); the deletion item asks for a confirmation through requestDeletion.
class ChatActionMenu {
public:
  struct Item {
    QString text;
    QString symbol;
    bool separatorBefore = false;
    bool enabled = true;
    bool destructive = false;
    std::function<void()> action;
  };

  static constexpr auto deletingText = "Deleting…";

  // A chat counts as unread with unread messages or when marked so.
  static bool isUnread(const Chat &chat);
  static QList<Item> items(const Chat &chat, const QSet<QString> &deletingChatIDs,
                           ChatViewModel &viewModel,
                           const std::function<void(const Chat &)> &requestDeletion);
  // Fills menu with the items; their texts are shown as given (an "&" stays an "&").
  static void populate(QMenu &menu, const QList<Item> &items);
};
