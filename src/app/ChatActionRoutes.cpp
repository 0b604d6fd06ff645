/*
 * Connects the view model's handlers to the three chat networks. Most handlers hand their
 * arguments straight to one part of the Telegram session, and the IRC and Jabber sends go to their
 * own session and bring its error text back to the view model. Flags and drafts pass through
 * ChatStateRoute, which picks the session from the chat id. Nothing is queued here: a handler
 * calls its session before it returns.
 */
#include "app/ChatActionRoutes.h"

#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "jabber/JabberSession.h"
#include "telegram/TelegramChatSettings.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramSession.h"

// The match is on the exact, case-sensitive start of the id. An id without either prefix, even an
// empty one, counts as Telegram, so a new network needs its own test above the last return.
ChatActionRoutes::Network ChatActionRoutes::networkOf(const QString &chatID) {
  if (chatID.startsWith(QLatin1String(jabberPrefix)))
    return Network::jabber;
  if (chatID.startsWith(QLatin1String(ircPrefix)))
    return Network::irc;
  return Network::telegram;
}

namespace {

// A chat flag or the draft, to whichever session holds the chat. IRC republishes its chats
// afterwards also when no session holds the chat any more (the manager does both).
struct ChatStateRoute {
  // Plain references: copying the route into a handler copies no session, and the sessions must
  // outlive each copy.
  JabberSession &jabber;
  IRCConnectionManager &irc;

  // Calls exactly one of the three functions, and calls it before returning. That is why callers
  // may pass lambdas that capture their own parameters by reference; storing these functions for
  // later would leave such captures dangling.
  void to(const QString &chatID, const std::function<void(JabberConversations &)> &toJabber,
          const std::function<void(IRCConnectionManager &)> &toIRC,
          const std::function<void()> &toTelegram) const {
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a network is added.
    switch (ChatActionRoutes::networkOf(chatID)) {
    case ChatActionRoutes::Network::jabber:
      toJabber(jabber.conversations());
      break;
    case ChatActionRoutes::Network::irc:
      toIRC(irc);
      break;
    case ChatActionRoutes::Network::telegram:
      toTelegram();
      break;
    }
  }

  // Jabber and IRC share one shape, a named flag with a value, so both are served here. Telegram
  // has a separate call for each flag, which the caller supplies as toTelegram.
  void flag(const char *name, bool value, const QString &chatID,
            const std::function<void()> &toTelegram) const {
    const QString flagName = QLatin1String(name);
    to(
        chatID,
        [&](JabberConversations &conversations) {
          conversations.setChatFlag(flagName, value, chatID);
        },
        [&](IRCConnectionManager &manager) { manager.setChatFlag(flagName, value, chatID); },
        toTelegram);
  }
};

} // namespace

void ChatActionRoutes::install(ChatViewModel &viewModel, TelegramSession &telegramSession,
                               JabberSession &jabber, IRCConnectionManager &irc) {
  // The handlers below capture this local by value, so it may go out of scope when install()
  // returns.
  const ChatStateRoute route{jabber, irc};
  // Pointers let the lambdas capture the objects by value; a captured reference to the parameter
  // would serve too, but the pointer makes plain that the object isn't copied.
  ChatViewModel *model = &viewModel;
  TelegramSession *telegram = &telegramSession;

  // messageSender() is asked for at each send and not kept, so the handler holds nothing but the
  // session pointer.
  viewModel.liveSendHandler = [telegram](const QString &text, const QString &chatID,
                                         const std::optional<QString> &replyTo) {
    telegram->messageSender().sendText(text, chatID, replyTo);
  };
  viewModel.setCanSendMessages(true);
  // Unlike the Telegram send, this one returns whether the text was sent. The error is read after
  // the attempt and passed on in both cases, so the view model gets the manager's current error
  // text and not one from before the send.
  viewModel.ircSendHandler = [model, &irc](const QString &text, const QString &chatID) {
    const bool sent = irc.sendText(text, chatID);
    model->setMessagingError(irc.chatError());
    return sent;
  };
  // The same order as for IRC: send first, then read the error, then report the result.
  viewModel.jabberSendHandler = [model, &jabber](const QString &text, const QString &chatID) {
    const bool sent = jabber.sendText(text, chatID);
    model->setMessagingError(jabber.chatError());
    return sent;
  };
  viewModel.livePhotoHandler = [telegram](const QString &path, const QString &caption,
                                          const QString &chatID) {
    telegram->messageSender().sendPhoto(path, caption, chatID);
  };
  viewModel.liveDocumentHandler = [telegram](const QString &path, const QString &caption,
                                             const QString &chatID) {
    telegram->messageSender().sendDocument(path, caption, chatID);
  };
  viewModel.liveRichMediaHandler = [telegram](const QString &path, MessageMediaKind kind,
                                              const QString &caption, const QString &chatID) {
    telegram->messageSender().sendRichMedia(path, kind, caption, chatID);
  };
  viewModel.liveStickerHandler = [telegram](const StickerChoice &sticker, const QString &chatID) {
    telegram->messageSender().sendSticker(sticker, chatID);
  };
  viewModel.liveEditHandler = [telegram](const QString &messageID, const QString &text,
                                         const QString &chatID) {
    telegram->messageSender().editText(messageID, text, chatID);
  };
  viewModel.liveDeleteHandler = [telegram](const QString &messageID, const QString &chatID) {
    telegram->messageSender().deleteMessage(messageID, chatID);
  };
  viewModel.liveReactionHandler = [telegram](const QString &emoji, bool chosen,
                                             const QString &messageID, const QString &chatID) {
    telegram->messageSender().setReaction(emoji, chosen, messageID, chatID);
  };
  viewModel.liveForwardHandler = [telegram](const QString &messageID, const QString &source,
                                            const QString &target) {
    telegram->messageSender().forwardMessage(messageID, source, target);
  };
  viewModel.loadOlderHandler = [telegram](const QString &chatID, const QString &before) {
    telegram->history().loadOlderMessages(chatID, before);
  };
  viewModel.typingHandler = [telegram](bool typing, const QString &chatID) {
    telegram->chatSettings().setTyping(typing, chatID);
  };
  viewModel.contactSearchHandler = [telegram](const QString &query) {
    telegram->contactDirectory().searchContacts(query);
  };
  viewModel.openContactHandler = [telegram](qint64 userID) {
    telegram->contactDirectory().openPrivateChat(userID);
  };
  // The inner lambda captures by reference, which holds because flag() runs it before the
  // handler's parameters go away.
  viewModel.muteChatHandler = [route, telegram](bool muted, const QString &chatID) {
    route.flag(mutedFlag, muted, chatID, [&] { telegram->chatSettings().setMuted(muted, chatID); });
  };
  viewModel.archiveChatHandler = [route, telegram](bool archived, const QString &chatID) {
    route.flag(archivedFlag, archived, chatID,
               [&] { telegram->chatSettings().setArchived(archived, chatID); });
  };
  // Telegram's pin call also takes whether the chat is archived. The Jabber and IRC routes don't
  // receive that value.
  viewModel.pinChatHandler = [route, telegram](bool pinned, const QString &chatID,
                                               bool isArchived) {
    route.flag(pinnedFlag, pinned, chatID,
               [&] { telegram->chatSettings().setPinned(pinned, chatID, isArchived); });
  };
  // The value is the wanted state: true marks the chat unread, false marks it read. For Telegram,
  // true stops after setting the mark, while false goes on to report the messages as read.
  viewModel.markUnreadHandler = [route, telegram, model](bool unread, const QString &chatID) {
    route.flag(unreadFlag, unread, chatID, [&] {
      telegram->chatSettings().setMarkedUnread(unread, chatID);
      if (unread)
        return;
      // Marking read also tells Telegram the chat's messages were seen.
      for (const Chat &chat : model->chats())
        if (chat.id == chatID) {
          // The messages come from the view model's present list. If the chat isn't listed there,
          // the mark is still changed but no messages are reported.
          telegram->history().markMessagesRead(chat.messages, chatID);
          break;
        }
    });
  };
  // A draft has no flag name or value, so it uses to() directly with a saveDraft call for each
  // network.
  viewModel.draftHandler = [route, telegram](const QString &text, const QString &chatID) {
    route.to(
        chatID, [&](JabberConversations &conversations) { conversations.saveDraft(text, chatID); },
        [&](IRCConnectionManager &manager) { manager.saveDraft(text, chatID); },
        [&] { telegram->chatSettings().saveDraft(text, chatID); });
  };
}
