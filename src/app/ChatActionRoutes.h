#pragma once

#include <QString>

class ChatViewModel;
class IRCConnectionManager;
class JabberSession;
class TelegramSession;

// The twenty action handlers of the chat view model: the only road from the view model to the
// sessions. Sends and per-chat flags and drafts go by the chat id's prefix ("jabber:", "irc:",
// anything else is Telegram); the Telegram-only actions go to Telegram whatever the id.
class ChatActionRoutes {
public:
  enum class Network { jabber, irc, telegram };
  static constexpr auto jabberPrefix = "jabber:";
  static constexpr auto ircPrefix = "irc:";
  static Network networkOf(const QString &chatID);

  // The only flag names the Jabber and IRC sessions are given.
  static constexpr auto mutedFlag = "muted";
  static constexpr auto archivedFlag = "archived";
  static constexpr auto pinnedFlag = "pinned";
  static constexpr auto unreadFlag = "unread";

  // Sets every handler, in the order of the view model's fields; the view model may send once
  // the first is in place. The objects must outlive the view model's use of the handlers.
  static void install(ChatViewModel &viewModel, TelegramSession &telegram, JabberSession &jabber,
                      IRCConnectionManager &irc);
};
