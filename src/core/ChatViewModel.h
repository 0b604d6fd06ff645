#pragma once

#include "core/ChatModel.h"
#include "core/OrderedChatList.h"
#include "core/TelegramService.h"
#include "core/UnconfirmedDrafts.h"
#include "platform/Preferences.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The one observable object every view of the main window binds to: the merged chat list of all
// networks, the selection, per-chat message tails and unread dividers, the composer with its
// drafts, reply/edit modes and attachment queue, and the handlers through which it reaches the
// protocol sessions. It holds no session: the root view installs the handlers and feeds it.
//
// Every setter stores and then emits its signal, also when the value is unchanged, so views can
// simply re-read on each notification (setMessagingError passes over a refusal already edited
// away, see there).
class ChatViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<Chat> chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(std::optional<QString> selectedChatID READ selectedChatID WRITE setSelectedChatID
                 NOTIFY selectedChatIDChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(
      QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
  Q_PROPERTY(QList<ComposerAttachment> pendingAttachments READ pendingAttachments NOTIFY
                 pendingAttachmentsChanged)
  Q_PROPERTY(QList<StickerChoice> recentStickers READ recentStickers WRITE setRecentStickers NOTIFY
                 recentStickersChanged)
  Q_PROPERTY(bool recentStickersLoaded READ recentStickersLoaded WRITE setRecentStickersLoaded
                 NOTIFY recentStickersLoadedChanged)
  Q_PROPERTY(QList<ContactChoice> contactResults READ contactResults WRITE setContactResults NOTIFY
                 contactResultsChanged)
  Q_PROPERTY(QList<ContactChoice> contacts READ contacts WRITE setContacts NOTIFY contactsChanged)
  Q_PROPERTY(std::optional<Message> replyToMessage READ replyToMessage WRITE setReplyToMessage
                 NOTIFY replyToMessageChanged)
  Q_PROPERTY(std::optional<Message> editingMessage READ editingMessage WRITE setEditingMessage
                 NOTIFY editingMessageChanged)
  Q_PROPERTY(bool canSendMessages READ canSendMessages WRITE setCanSendMessages NOTIFY
                 canSendMessagesChanged)
  Q_PROPERTY(
      QHash<QString, QString> unreadDividers READ unreadDividers NOTIFY unreadDividersChanged)
  Q_PROPERTY(std::optional<QString> messagingError READ messagingError WRITE setMessagingError
                 NOTIFY messagingErrorChanged)

public:
  using UnreadDividers = QHash<QString, QString>;

  // The newest messages a chat keeps; IRC channels keep a longer tail.
  static constexpr qsizetype messageCap = 15;
  static constexpr qsizetype ircMessageCap = 30;
  static qsizetype messageCapFor(const QString &chatID);

  // The draft reaches the session this long after the last keystroke.
  static constexpr int draftSaveDelayMs = 550;

  // Shown when a text-only network is asked to send attachments or an edit.
  static QString textOnlyChatError();

  explicit ChatViewModel(std::shared_ptr<TelegramService> service,
                         Preferences &preferences = Preferences::shared(),
                         int draftSaveDelay = draftSaveDelayMs, QObject *parent = nullptr);
  ~ChatViewModel() override;

  // Published state.
  const QList<Chat> &chats() const { return chats_.chats(); }
  const std::optional<QString> &selectedChatID() const { return selectedChatID_; }
  void setSelectedChatID(const std::optional<QString> &id);
  const QString &searchText() const { return searchText_; }
  void setSearchText(const QString &text);
  const QString &composerText() const { return composerText_; }
  void setComposerText(const QString &text);
  const QList<ComposerAttachment> &pendingAttachments() const { return pendingAttachments_; }
  const QList<StickerChoice> &recentStickers() const { return recentStickers_; }
  void setRecentStickers(const QList<StickerChoice> &stickers);
  bool recentStickersLoaded() const { return recentStickersLoaded_; }
  void setRecentStickersLoaded(bool loaded);
  const QList<ContactChoice> &contactResults() const { return contactResults_; }
  void setContactResults(const QList<ContactChoice> &results);
  const QList<ContactChoice> &contacts() const { return contacts_; }
  void setContacts(const QList<ContactChoice> &contacts);
  // The root view clears both when the selection changes.
  const std::optional<Message> &replyToMessage() const { return replyToMessage_; }
  void setReplyToMessage(const std::optional<Message> &message);
  const std::optional<Message> &editingMessage() const { return editingMessage_; }
  void setEditingMessage(const std::optional<Message> &message);
  bool canSendMessages() const { return canSendMessages_; }
  void setCanSendMessages(bool canSend);
  const UnreadDividers &unreadDividers() const { return unreadDividers_; }
  // The sentence a Jabber or IRC send was refused with belongs to the composer text it refused:
  // it goes with the first change of the composer. A session that tells of it again after that
  // (its observers see a change a turn later) does not bring it back.
  const std::optional<QString> &messagingError() const { return messagingError_; }
  void setMessagingError(const std::optional<QString> &error);

  TelegramService &service() const { return *service_; }

  // Derived on every read.
  std::optional<Chat> selectedChat() const;
  QList<Chat> filteredChats() const;
  std::optional<QString> unreadDividerMessageID(const QString &chatID) const;

  // Chats and messages pushed in by the root view. replaceChats keeps the order given;
  // updateChats puts each changed chat where the merged order (ChatMerge) wants it and takes
  // the removed ones out, on a list already in that order.
  void replaceChats(const QList<Chat> &chats);
  void updateChats(const QList<Chat> &changed, const QStringList &removed);
  // The ids of the chats changed (or gone) after a revision of chats(); none when that is no
  // longer known and the whole list is to be read again.
  quint64 chatsRevision() const { return chats_.revision(); }
  std::optional<QStringList> chatsChangedSince(quint64 revision) const {
    return chats_.changedSince(revision);
  }
  // The listed chat with this id, or none.
  const Chat *chat(const QString &chatID) const { return chats_.find(chatID); }
  void setMessages(const QList<Message> &messages, const QString &chatID);
  void removeDeletedChat(const Chat &chat);

  // Composer.
  void composerChanged();
  void loadDraft(const QString &chatID);
  void reportTyping();
  // selection: the emoticon pack to judge by; none reads the stored preference.
  void applyEmojiShortcuts(const std::optional<QString> &selection = std::nullopt);
  // The text as applyEmojiShortcuts would leave the composer were it the composer's text; none
  // while the emoticon choice types in no emoji.
  std::optional<QString>
  withEmojiShortcuts(const QString &text,
                     const std::optional<QString> &selection = std::nullopt) const;
  bool hasPendingDraftSave() const { return draftSaveTimer_->isActive(); }

  // Composer modes and per-message actions (Telegram chats only).
  void beginReply(const Message &message);
  void beginEditing(const Message &message);
  void cancelMessageAction();
  void deleteMessage(const Message &message);
  void toggleReaction(const QString &emoji, const Message &message);

  // Attachment queue (Telegram chats only).
  void queueSticker(const StickerChoice &sticker);
  void queuePhoto(const QString &path);
  void queueDocument(const QString &path);
  void queueRichMedia(const QString &path, MessageMediaKind kind);
  // Files of one kind or another, in order, as one change of the queue; each gets a new id.
  void queueAttachments(const QList<std::pair<QString, ComposerAttachment::Kind>> &files);
  void removePendingAttachment(const QUuid &id);

  void sendMessage();

  // Handlers installed by the root view; an unset one is skipped. The Jabber and IRC send
  // handlers answer whether the session took the message, having already copied the session's
  // error sentence (or none) into messagingError.
  std::function<void(const QString &text, const QString &chatID,
                     const std::optional<QString> &replyToMessageID)>
      liveSendHandler;
  std::function<void(const QString &path, const QString &caption, const QString &chatID)>
      livePhotoHandler;
  std::function<void(const QString &path, const QString &caption, const QString &chatID)>
      liveDocumentHandler;
  std::function<void(const QString &path, MessageMediaKind kind, const QString &caption,
                     const QString &chatID)>
      liveRichMediaHandler;
  std::function<void(const StickerChoice &sticker, const QString &chatID)> liveStickerHandler;
  std::function<void(const QString &messageID, const QString &text, const QString &chatID)>
      liveEditHandler;
  std::function<void(const QString &messageID, const QString &chatID)> liveDeleteHandler;
  std::function<void(const QString &emoji, bool chosen, const QString &messageID,
                     const QString &chatID)>
      liveReactionHandler;
  std::function<void(const QString &messageID, const QString &sourceChatID,
                     const QString &targetChatID)>
      liveForwardHandler;
  std::function<void(const QString &chatID, const QString &oldestMessageID)> loadOlderHandler;
  std::function<void(bool typing, const QString &chatID)> typingHandler;
  std::function<void(const QString &query)> contactSearchHandler;
  std::function<void(qint64 userID)> openContactHandler;
  std::function<void(bool muted, const QString &chatID)> muteChatHandler;
  std::function<void(bool archived, const QString &chatID)> archiveChatHandler;
  std::function<void(bool pinned, const QString &chatID, bool isArchived)> pinChatHandler;
  std::function<void(bool markedUnread, const QString &chatID)> markUnreadHandler;
  std::function<void(const QString &text, const QString &chatID)> draftHandler;
  std::function<bool(const QString &text, const QString &chatID)> jabberSendHandler;
  std::function<bool(const QString &text, const QString &chatID)> ircSendHandler;

signals:
  void chatsChanged();
  // Only this chat's draft changed (chats() already holds it), as each keystroke in the composer
  // does: a view of the whole list updates the one row.
  void chatDraftChanged(const QString &chatID, const QString &draftText);
  void selectedChatIDChanged();
  void searchTextChanged();
  void composerTextChanged();
  void pendingAttachmentsChanged();
  void recentStickersChanged();
  void recentStickersLoadedChanged();
  void contactResultsChanged();
  void contactsChanged();
  void replyToMessageChanged();
  void editingMessageChanged();
  void canSendMessagesChanged();
  void unreadDividersChanged();
  void messagingErrorChanged();

private:
  // The chat as the list holds it: its draft as the user left it, its messages capped (a chat
  // handed over without messages keeps the ones it had).
  Chat listed(Chat chat);
  void keepSelection();
  void setPendingAttachments(const QList<ComposerAttachment> &attachments);
  void setUnreadDividers(const UnreadDividers &dividers);

  qsizetype indexOfChat(const QString &chatID) const;
  // The chat's saved draft, "" for an unknown chat.
  QString draftTextOf(const QString &chatID) const;
  // Replies, edits, deletions, reactions and attachments exist only in Telegram chats.
  bool selectedChatIsTextOnly() const;
  void queueAttachment(const QString &path, ComposerAttachment::Kind kind);
  void cancelDraftSave();
  void saveDraftNow();
  // The user's draft of the chat, in the chat list at once.
  void setDraftText(const QString &chatID, const QString &text);
  // A message went out from the composer: the chat's draft is gone, also for its session.
  void clearSentDraft(const QString &chatID);

  void sendTextOnly(const QString &text, const QString &chatID);
  void sendAttachments(const QString &text, const QString &chatID);
  void sendText(const QString &text, const QString &chatID);

  std::shared_ptr<TelegramService> service_;
  Preferences &preferences_;

  // Under their ids.
  OrderedChatList chats_{OrderedChatList::Order::pinnedFirst};
  std::optional<QString> selectedChatID_;
  QString searchText_;
  QString composerText_;
  // The composer's text as the emoji shortcuts last left it, holding none; none when unknown.
  std::optional<QString> shortcutFreeText_;
  // The last text withEmojiShortcuts gave back: it holds no shortcut (an emoji never makes one
  // with the characters around it), so it comes back as it is without a look (a paste's text,
  // ruled before it went in, is handed back by the field).
  mutable std::optional<QString> lastWithShortcuts_;
  QList<ComposerAttachment> pendingAttachments_;
  QList<StickerChoice> recentStickers_;
  bool recentStickersLoaded_ = false;
  QList<ContactChoice> contactResults_;
  QList<ContactChoice> contacts_;
  std::optional<Message> replyToMessage_;
  std::optional<Message> editingMessage_;
  bool canSendMessages_ = false;
  UnreadDividers unreadDividers_;
  std::optional<QString> messagingError_;
  // The composer text the last Jabber or IRC send refused, with the sentence it was refused
  // with, and whether the composer has changed since (or another chat was opened); until the
  // next send.
  struct Refusal {
    QString text;
    QString sentence;
    bool edited = false;
  };
  std::optional<Refusal> refusal_;

  // The pending draft save: a child timer, so it dies with the view model and never fires for
  // a view model that is gone.
  QTimer *draftSaveTimer_;
  QString pendingDraftText_;
  QString pendingDraftChatID_;
  UnconfirmedDrafts unconfirmedDrafts_;
};
