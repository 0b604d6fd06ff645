// The composer side of ChatViewModel: drafts, typing, emoji shortcuts, reply and edit modes,
// per-message actions, the attachment queue and sending.

#include "core/ChatViewModel.h"
#include "core/EmojiShortcuts.h"

#include <algorithm>

namespace {

const QString unicodeEmoticonPack = QStringLiteral("unicode");

} // namespace

void ChatViewModel::cancelDraftSave() {
  draftSaveTimer_->stop();
  pendingDraftText_.clear();
  pendingDraftChatID_.clear();
}

void ChatViewModel::saveDraftNow() {
  const QString text = pendingDraftText_;
  const QString chatID = pendingDraftChatID_;
  pendingDraftText_.clear();
  pendingDraftChatID_.clear();
  if (!draftHandler)
    return;
  unconfirmedDrafts_.handedOver(chatID, text);
  draftHandler(text, chatID);
}

void ChatViewModel::setDraftText(const QString &chatID, const QString &text) {
  Chat *chat = chats_.edit(chatID);
  if (!chat)
    return;
  unconfirmedDrafts_.wrote(chatID, text, chat->draftText);
  chat->draftText = text;
  emit chatDraftChanged(chatID, text);
}

void ChatViewModel::clearSentDraft(const QString &chatID) {
  // A pending save holds the text just sent, or an older one: neither may reach the session
  // after the message.
  if (pendingDraftChatID_ == chatID) {
    cancelDraftSave();
  } else if (draftSaveTimer_->isActive()) {
    draftSaveTimer_->stop();
    saveDraftNow();
  }
  setDraftText(chatID, QString());
  pendingDraftChatID_ = chatID;
  saveDraftNow();
}

void ChatViewModel::composerChanged() {
  // An edit rewrites a sent message; it is never anyone's draft.
  if (editingMessage_ || !selectedChatID_)
    return;
  const QString chatID = *selectedChatID_;
  setDraftText(chatID, composerText_);
  // The chat list shows the draft at once; the session hears of it once typing pauses.
  cancelDraftSave();
  pendingDraftText_ = composerText_;
  pendingDraftChatID_ = chatID;
  draftSaveTimer_->start();
}

QString ChatViewModel::draftTextOf(const QString &chatID) const {
  const Chat *chat = chats_.find(chatID);
  return chat ? chat->draftText : QString();
}

void ChatViewModel::loadDraft(const QString &chatID) {
  // Another chat is being opened: a draft of the chat left that still waits for its save goes
  // to its session now. Cancelled by the next change of the composer, it would be lost.
  if (draftSaveTimer_->isActive() && pendingDraftChatID_ != chatID) {
    draftSaveTimer_->stop();
    saveDraftNow();
  }
  if (editingMessage_)
    return;
  setComposerText(draftTextOf(chatID));
}

void ChatViewModel::reportTyping() {
  if (!selectedChatID_ || !typingHandler)
    return;
  // Whether anything but white space is written, without a trimmed copy of a long text.
  const bool writing = std::any_of(composerText_.cbegin(), composerText_.cend(),
                                   [](QChar unit) { return !unit.isSpace(); });
  typingHandler(writing, *selectedChatID_);
}

std::optional<QString>
ChatViewModel::withEmojiShortcuts(const QString &text,
                                  const std::optional<QString> &selection) const {
  const QString choice = selection
                             ? *selection
                             : preferences_.stringValue(QLatin1String(PreferenceKeys::emoticonPack),
                                                        unicodeEmoticonPack);
  // Picture packs draw emoticons in the transcript; only system emoji are typed in.
  if (choice != unicodeEmoticonPack)
    return std::nullopt;
  if (lastWithShortcuts_ && *lastWithShortcuts_ == text)
    return text;
  // Only what changed since the last text known to hold no shortcut is looked at.
  lastWithShortcuts_ = shortcutFreeText_ ? applyEmojiShortcutTable(text, *shortcutFreeText_)
                                         : applyEmojiShortcutTable(text);
  return lastWithShortcuts_;
}

void ChatViewModel::applyEmojiShortcuts(const std::optional<QString> &selection) {
  const std::optional<QString> replaced = withEmojiShortcuts(composerText_, selection);
  shortcutFreeText_ = replaced;
  if (replaced && *replaced != composerText_)
    setComposerText(*replaced);
}

bool ChatViewModel::selectedChatIsTextOnly() const {
  const std::optional<Chat> chat = selectedChat();
  return chat && (ChatIds::isJabber(chat->id) || ChatIds::isIRC(chat->id));
}

void ChatViewModel::beginReply(const Message &message) {
  if (selectedChatIsTextOnly())
    return;
  setEditingMessage(std::nullopt);
  setReplyToMessage(message);
}

void ChatViewModel::beginEditing(const Message &message) {
  if (selectedChatIsTextOnly())
    return;
  setReplyToMessage(std::nullopt);
  setEditingMessage(message);
  setComposerText(message.text);
}

void ChatViewModel::cancelMessageAction() {
  const bool wasEditing = editingMessage_.has_value();
  setReplyToMessage(std::nullopt);
  setEditingMessage(std::nullopt);
  // The pane saves every composer change as the chat's draft: an emptied composer after an edit
  // would wipe the draft the edit had set aside, so the draft comes back instead.
  setComposerText(wasEditing && selectedChatID_ ? draftTextOf(*selectedChatID_) : QString());
}

void ChatViewModel::deleteMessage(const Message &message) {
  if (selectedChatIsTextOnly())
    return;
  // The deletion shows when the session republishes the chat's messages.
  if (selectedChatID_ && liveDeleteHandler)
    liveDeleteHandler(message.id, *selectedChatID_);
}

void ChatViewModel::toggleReaction(const QString &emoji, const Message &message) {
  if (selectedChatIsTextOnly() || !selectedChatID_)
    return;
  bool chosen = false;
  for (const MessageReaction &reaction : message.reactions) {
    if (reaction.emoji == emoji) {
      chosen = reaction.isChosen;
      break;
    }
  }
  if (liveReactionHandler)
    liveReactionHandler(emoji, chosen, message.id, *selectedChatID_);
}

void ChatViewModel::queueAttachment(const QString &path, ComposerAttachment::Kind kind) {
  queueAttachments({{path, std::move(kind)}});
}

void ChatViewModel::queueAttachments(
    const QList<std::pair<QString, ComposerAttachment::Kind>> &files) {
  if (selectedChatIsTextOnly() || files.isEmpty())
    return;
  QList<ComposerAttachment> queue = pendingAttachments_;
  queue.reserve(queue.size() + files.size());
  for (const auto &[path, kind] : files)
    queue.append(ComposerAttachment{QUuid::createUuid(), path, kind});
  setPendingAttachments(queue);
}

void ChatViewModel::queueSticker(const StickerChoice &sticker) {
  queueAttachment(sticker.path, sticker);
}

void ChatViewModel::queuePhoto(const QString &path) {
  queueAttachment(path, ComposerAttachment::Photo{});
}

void ChatViewModel::queueDocument(const QString &path) {
  queueAttachment(path, ComposerAttachment::Document{});
}

void ChatViewModel::queueRichMedia(const QString &path, MessageMediaKind kind) {
  queueAttachment(path, ComposerAttachment::Media{kind});
}

void ChatViewModel::removePendingAttachment(const QUuid &id) {
  QList<ComposerAttachment> queue = pendingAttachments_;
  queue.removeIf([&id](const ComposerAttachment &attachment) { return attachment.id == id; });
  setPendingAttachments(queue);
}

// Sending.

void ChatViewModel::sendMessage() {
  if (!canSendMessages_)
    return;
  const QString text = composerText_.trimmed();
  if (!selectedChatID_)
    return;
  const QString chatID = *selectedChatID_;

  if (selectedChatIsTextOnly()) {
    sendTextOnly(text, chatID);
    return;
  }
  // While editing, send applies the edit: queued attachments wait for a later send rather
  // than carrying the edited text away as a caption.
  const bool appliesEdit = editingMessage_ && liveEditHandler;
  if (!pendingAttachments_.isEmpty() && !appliesEdit)
    sendAttachments(text, chatID);
  else
    sendText(text, chatID);
}

void ChatViewModel::sendTextOnly(const QString &text, const QString &chatID) {
  refusal_.reset();
  if (!pendingAttachments_.isEmpty() || editingMessage_) {
    setMessagingError(textOnlyChatError());
    return;
  }
  const auto &handler = ChatIds::isIRC(chatID) ? ircSendHandler : jabberSendHandler;
  if (text.isEmpty() || !handler)
    return;
  // A refused message stays in the composer so the user can try again; the session's own
  // sentence is already in messagingError, and goes once the user changes the text.
  if (!handler(text, chatID)) {
    if (messagingError_)
      refusal_ = Refusal{composerText_, *messagingError_};
    return;
  }
  clearSentDraft(chatID);
  setComposerText(QString());
  setReplyToMessage(std::nullopt);
}

void ChatViewModel::sendAttachments(const QString &text, const QString &chatID) {
  // All or nothing: a queue that cannot go out whole stays queued, composer included.
  for (const ComposerAttachment &attachment : std::as_const(pendingAttachments_)) {
    const bool ready = std::visit(
        [&](const auto &kind) {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, ComposerAttachment::Media>)
            return bool(liveRichMediaHandler);
          else if constexpr (std::is_same_v<Kind, StickerChoice>)
            return bool(liveStickerHandler) && (text.isEmpty() || bool(liveSendHandler));
          else if constexpr (std::is_same_v<Kind, ComposerAttachment::Photo>)
            return bool(livePhotoHandler);
          else
            return bool(liveDocumentHandler);
        },
        attachment.kind);
    if (!ready)
      return;
  }

  const QList<ComposerAttachment> queue = pendingAttachments_;
  const std::optional<QString> replyID =
      replyToMessage_ ? std::optional<QString>(replyToMessage_->id) : std::nullopt;
  bool first = true;
  for (const ComposerAttachment &attachment : queue) {
    // The text travels once, with the first attachment.
    const QString caption = first ? text : QString();
    first = false;
    std::visit(
        [&](const auto &kind) {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, ComposerAttachment::Media>) {
            liveRichMediaHandler(attachment.path, kind.mediaKind, caption, chatID);
          } else if constexpr (std::is_same_v<Kind, StickerChoice>) {
            // Stickers carry no caption: the text goes ahead of it as a message of its own.
            if (!caption.isEmpty())
              liveSendHandler(caption, chatID, replyID);
            liveStickerHandler(kind, chatID);
          } else if constexpr (std::is_same_v<Kind, ComposerAttachment::Photo>) {
            livePhotoHandler(attachment.path, caption, chatID);
          } else {
            liveDocumentHandler(attachment.path, caption, chatID);
          }
        },
        attachment.kind);
  }
  setPendingAttachments({});
  clearSentDraft(chatID);
  setComposerText(QString());
  setReplyToMessage(std::nullopt);
}

void ChatViewModel::sendText(const QString &text, const QString &chatID) {
  if (text.isEmpty())
    return;
  if (editingMessage_ && liveEditHandler) {
    liveEditHandler(editingMessage_->id, text, chatID);
    setEditingMessage(std::nullopt);
    // As when an edit is cancelled: the draft the edit set aside comes back.
    setComposerText(draftTextOf(chatID));
    return;
  }
  if (liveSendHandler) {
    liveSendHandler(text, chatID,
                    replyToMessage_ ? std::optional<QString>(replyToMessage_->id) : std::nullopt);
    setReplyToMessage(std::nullopt);
    clearSentDraft(chatID);
    setComposerText(QString());
    return;
  }
  // No session takes the message: keep it locally, as the service makes it.
  Chat *chat = chats_.edit(chatID);
  if (!chat)
    return;
  QList<Message> &messages = chat->messages;
  messages.append(service_->makeOutgoingMessage(text));
  if (messages.size() > messageCap)
    messages = messages.mid(messages.size() - messageCap);
  emit chatsChanged();
  clearSentDraft(chatID);
  setComposerText(QString());
}
