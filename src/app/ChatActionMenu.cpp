/*
 * Turns the state of one chat into menu entries and puts them into a QMenu. items() settles the
 * text, symbol and enabled state of an entry and binds its action; populate() then makes QActions
 * from that list without looking at the chat again. The flag actions refer to handler fields
 * inside the view model, which must therefore outlive the menu, while the deletion action carries
 * its own copies of the chat and the callback.
 */
#include "app/ChatActionMenu.h"

#include "app/ChatActionRoutes.h"
#include "core/ChatViewModel.h"
#include "core/SymbolIcon.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr qreal menuSymbolSide = 16;

// Runs a view model handler when it is installed.
template <typename Handler, typename... Arguments>
std::function<void()> call(Handler &handler, Arguments... arguments) {
  // The handler is held by reference and tested when the entry is triggered, so one installed or
  // replaced after the menu was built is the one that runs. The arguments are copied, since the
  // chat they came from may be gone by then.
  return [&handler, arguments...] {
    if (handler)
      handler(arguments...);
  };
}

// Menu and button titles read "&" as a mnemonic: text from outside is doubled.
QString literalTitle(QString text) {
  // "Q&A" becomes "Q&&A", which Qt draws as "Q&A" instead of underlining the "A".
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

bool ChatActionMenu::isUnread(const Chat &chat) {
  return chat.unreadCount > 0 || chat.isMarkedUnread;
}

QList<ChatActionMenu::Item>
ChatActionMenu::items(const Chat &chat, const QSet<QString> &deletingChatIDs,
                      ChatViewModel &viewModel,
                      const std::function<void(const Chat &)> &requestDeletion) {
  const bool unread = isUnread(chat);
  // Each flag entry sends the opposite of the state it was built from: a chat with unreadCount 0
  // but isMarkedUnread true offers "Mark as Read" and sends false.
  QList<Item> made = {
      {chat.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
       chat.isPinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), false, true, false,
       call(viewModel.pinChatHandler, !chat.isPinned, chat.id, chat.isArchived)},
      {unread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread"),
       unread ? QStringLiteral("envelope.open") : QStringLiteral("envelope.badge"), false, true,
       false, call(viewModel.markUnreadHandler, !unread, chat.id)},
      {chat.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
       chat.isMuted ? QStringLiteral("bell") : QStringLiteral("bell.slash"), true, true, false,
       call(viewModel.muteChatHandler, !chat.isMuted, chat.id)},
      {chat.isArchived ? QStringLiteral("Move to Chat List") : QStringLiteral("Archive"),
       chat.isArchived ? QStringLiteral("tray.and.arrow.up") : QStringLiteral("archivebox"), false,
       true, false, call(viewModel.archiveChatHandler, !chat.isArchived, chat.id)},
  };

  const auto deletion = [requestDeletion, chat] {
    if (requestDeletion)
      requestDeletion(chat);
  };
  const QString trash = QStringLiteral("trash");
  if (ChatActionRoutes::networkOf(chat.id) != ChatActionRoutes::Network::telegram) {
    // Jabber and IRC chats can be deleted whatever deletingChatIDs or canDeleteForSelf say.
    made.append({QStringLiteral("Delete Chat…"), trash, true, true, true, deletion});
  } else if (chat.contactUserID) {
    // A Telegram deletion still under way keeps its entry, disabled and with the waiting text, so
    // it can't be started twice from here.
    const bool deleting = deletingChatIDs.contains(chat.id);
    made.append(
        {deleting ? QString::fromUtf8(deletingText) : QStringLiteral("Delete Chat and Contact…"),
         trash, true, chat.canDeleteForSelf && !deleting, true, deletion});
  }
  return made;
}

void ChatActionMenu::populate(QMenu &menu, const QList<Item> &items) {
  const QColor symbolColor = menu.palette().color(QPalette::WindowText);
  for (const Item &item : items) {
    if (item.separatorBefore)
      menu.addSeparator();
    QAction *action = menu.addAction(SymbolIcon::icon(item.symbol, menuSymbolSide, symbolColor),
                                     literalTitle(item.text));
    // The object name takes the undoubled text, so it differs from the shown title when there is
    // an "&".
    action->setObjectName(QStringLiteral("chatAction.") + item.text);
    action->setEnabled(item.enabled);
    const std::function<void()> run = item.action;
    // With the menu as context, the connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, &menu, [run] {
      if (run)
        run();
    });
  }
}
