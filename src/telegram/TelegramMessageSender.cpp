/*
 * Builds the JSON for chat actions and passes it to TelegramSession::send(). Small builders nest
 * into one another: object() stamps the type, the file and text builders wrap single values, and
 * the content builders assemble those into the content of a message. The sending methods first
 * turn their textual ids into numbers and leave early when one does not parse, then compose the
 * fields of the request. Media goes through sendContent(), while sendText() builds its sendMessage
 * itself because it may need a reply target. No call waits for TDLib's answer.
 */
#include "telegram/TelegramMessageSender.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// TDLib request and object names.
const QString sendMessageRequest = QStringLiteral("sendMessage");
const QString editMessageTextRequest = QStringLiteral("editMessageText");
const QString deleteMessagesRequest = QStringLiteral("deleteMessages");
const QString forwardMessagesRequest = QStringLiteral("forwardMessages");
const QString addReactionRequest = QStringLiteral("addMessageReaction");
const QString removeReactionRequest = QStringLiteral("removeMessageReaction");

using TdlibValues::typeKey;

using TdlibValues::idFromText;

// Members are inserted after the type, and insert() replaces an existing key, so a repeated name
// keeps its last value and a member named like typeKey would overwrite the type.
// object("inputFileId", {{"id", 7}}) gives an object with two entries, the type and id 7.
QJsonObject object(const QString &type,
                   std::initializer_list<std::pair<QString, QJsonValue>> members) {
  QJsonObject result{{typeKey, type}};
  for (const auto &[key, value] : members)
    result.insert(key, value);
  return result;
}

// Entities are never sent: the text goes out exactly as typed, without markup.
QJsonObject formattedText(const QString &text) {
  return object(QStringLiteral("formattedText"),
                {{QStringLiteral("text"), text}, {QStringLiteral("entities"), QJsonArray()}});
}

// Only the path travels in the request; TDLib reads the file itself, so the file has to stay in
// place after the call has returned.
QJsonObject localFile(const QString &path) {
  return object(QStringLiteral("inputFileLocal"), {{QStringLiteral("path"), path}});
}

// Refers to a file TDLib already knows by its numeric id, so no path is needed. Such ids hold for
// the running TDLib instance and must not be kept across restarts.
QJsonObject remoteFile(qint64 fileID) {
  return object(QStringLiteral("inputFileId"), {{QStringLiteral("id"), fileID}});
}

QJsonObject textContent(const QString &text) {
  return object(QStringLiteral("inputMessageText"), {{QStringLiteral("text"), formattedText(text)},
                                                     {QStringLiteral("clear_draft"), true}});
}

QJsonObject reactionType(const QString &emoji) {
  return object(QStringLiteral("reactionTypeEmoji"), {{QStringLiteral("emoji"), emoji}});
}

// Written out for optional objects that are not supplied; TDLib reads a JSON null in such a place
// as an absent object.
const QJsonValue null = QJsonValue::Null;

// Nothing is measured from a file: TDLib and the server work out sizes and durations of what
// they receive, so every dimension goes out as 0.
QJsonObject photoContent(const QString &path, const QString &caption) {
  // The file and its measurements belong to the inner object, the caption and display flags to the
  // outer message. A field put at the wrong level would not be found there by TDLib. The video,
  // animation, audio and document builders are split the same way.
  const auto photo = object(QStringLiteral("inputPhoto"),
                            {{QStringLiteral("photo"), localFile(path)},
                             {QStringLiteral("thumbnail"), null},
                             {QStringLiteral("video"), null},
                             {QStringLiteral("added_sticker_file_ids"), QJsonArray()},
                             {QStringLiteral("width"), 0},
                             {QStringLiteral("height"), 0}});
  return object(QStringLiteral("inputMessagePhoto"),
                {{QStringLiteral("photo"), photo},
                 {QStringLiteral("caption"), formattedText(caption)},
                 {QStringLiteral("show_caption_above_media"), false},
                 {QStringLiteral("has_spoiler"), false}});
}

QJsonObject documentContent(const QString &path, const QString &caption) {
  // With detection left on, TDLib may look at the file's type and send it as something other than
  // a plain document.
  const auto document = object(QStringLiteral("inputDocument"),
                               {{QStringLiteral("document"), localFile(path)},
                                {QStringLiteral("thumbnail"), null},
                                {QStringLiteral("disable_content_type_detection"), false}});
  return object(QStringLiteral("inputMessageDocument"),
                {{QStringLiteral("document"), document},
                 {QStringLiteral("caption"), formattedText(caption)}});
}

// A sticker carries its file directly; TDLib has no wrapper object for a sent sticker.
QJsonObject stickerContent(const QJsonObject &file, qint64 width, qint64 height,
                           const QString &emoji) {
  // The file comes from localFile() or remoteFile(); both fit, because the sticker field takes a
  // TDLib input file of either sort. Zero width and height mean that the size is not known.
  return object(QStringLiteral("inputMessageSticker"), {{QStringLiteral("sticker"), file},
                                                        {QStringLiteral("thumbnail"), null},
                                                        {QStringLiteral("width"), width},
                                                        {QStringLiteral("height"), height},
                                                        {QStringLiteral("emoji"), emoji}});
}

QJsonObject videoContent(const QString &path, const QString &caption) {
  const auto video = object(QStringLiteral("inputVideo"),
                            {{QStringLiteral("video"), localFile(path)},
                             {QStringLiteral("thumbnail"), null},
                             {QStringLiteral("cover"), null},
                             {QStringLiteral("start_timestamp"), 0},
                             {QStringLiteral("added_sticker_file_ids"), QJsonArray()},
                             {QStringLiteral("duration"), 0},
                             {QStringLiteral("width"), 0},
                             {QStringLiteral("height"), 0},
                             {QStringLiteral("supports_streaming"), true}});
  return object(QStringLiteral("inputMessageVideo"),
                {{QStringLiteral("video"), video},
                 {QStringLiteral("caption"), formattedText(caption)},
                 {QStringLiteral("show_caption_above_media"), false},
                 {QStringLiteral("self_destruct_type"), null},
                 {QStringLiteral("has_spoiler"), false}});
}

// A GIF goes out as an animation so that it plays looped and silent like one, not as a video.
QJsonObject animationContent(const QString &path, const QString &caption) {
  const auto animation = object(QStringLiteral("inputAnimation"),
                                {{QStringLiteral("animation"), localFile(path)},
                                 {QStringLiteral("thumbnail"), null},
                                 {QStringLiteral("added_sticker_file_ids"), QJsonArray()},
                                 {QStringLiteral("duration"), 0},
                                 {QStringLiteral("width"), 0},
                                 {QStringLiteral("height"), 0}});
  return object(QStringLiteral("inputMessageAnimation"),
                {{QStringLiteral("animation"), animation},
                 {QStringLiteral("caption"), formattedText(caption)},
                 {QStringLiteral("show_caption_above_media"), false},
                 {QStringLiteral("has_spoiler"), false}});
}

// A voice note carries its file directly; TDLib has no wrapper object for it.
QJsonObject voiceContent(const QString &path, const QString &caption) {
  return object(QStringLiteral("inputMessageVoiceNote"),
                {{QStringLiteral("voice_note"), localFile(path)},
                 {QStringLiteral("duration"), 0},
                 {QStringLiteral("waveform"), QString()},
                 {QStringLiteral("caption"), formattedText(caption)},
                 {QStringLiteral("self_destruct_type"), null}});
}

QJsonObject audioContent(const QString &path, const QString &caption) {
  // The title is taken from the file's name and the performer stays empty; tags inside the file
  // are not read here. "/music/Song.mp3" goes out with the title "Song".
  const auto audio = object(QStringLiteral("inputAudio"),
                            {{QStringLiteral("audio"), localFile(path)},
                             {QStringLiteral("album_cover_thumbnail"), null},
                             {QStringLiteral("duration"), 0},
                             {QStringLiteral("title"), TelegramMessageSender::audioTitle(path)},
                             {QStringLiteral("performer"), QString()}});
  return object(
      QStringLiteral("inputMessageAudio"),
      {{QStringLiteral("audio"), audio}, {QStringLiteral("caption"), formattedText(caption)}});
}

} // namespace

// Cuts at the last dot only when something stands before it. "Song.live.mp3" has its last dot at 9
// and gives "Song.live"; ".hidden" has it at 0 and "README" yields -1, so both stay whole. An
// empty path gives an empty title.
QString TelegramMessageSender::audioTitle(const QString &path) {
  const QString name = QFileInfo(path).fileName();
  // A leading dot marks a hidden file, not an extension.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > 0 ? name.left(dot) : name;
}

// Expects a chat id that has already been parsed, and sends without a reply target. The media
// methods end here, after their own checks.
void TelegramMessageSender::sendContent(qint64 chatID, const QJsonObject &content) const {
  session_.send(sendMessageRequest, {{QStringLiteral("chat_id"), chatID},
                                     {QStringLiteral("input_message_content"), content}});
}

void TelegramMessageSender::sendText(const QString &text, const QString &chatID,
                                     const std::optional<QString> &replyToMessageID) const {
  // Trimming comes before the empty check, so text of nothing but spaces or line breaks sends
  // nothing. Line breaks inside the text stay.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return;
  const auto chat = idFromText(chatID);
  if (!chat)
    return;
  QJsonObject fields{{QStringLiteral("chat_id"), *chat},
                     {QStringLiteral("input_message_content"), textContent(trimmed)}};
  // A reply target that is not an id is dropped; the text still goes out.
  if (const auto reply = replyToMessageID ? idFromText(*replyToMessageID) : std::nullopt)
    fields.insert(QStringLiteral("reply_to"),
                  object(QStringLiteral("inputMessageReplyToMessage"),
                         {{QStringLiteral("message_id"), *reply},
                          {QStringLiteral("quote"), null},
                          {QStringLiteral("checklist_task_id"), 0},
                          {QStringLiteral("poll_option_id"), QString()}}));
  session_.send(sendMessageRequest, fields);
}

void TelegramMessageSender::editText(const QString &messageID, const QString &text,
                                     const QString &chatID) const {
  // Message ids are unique only within their chat, so both ids must parse before a request makes
  // sense. deleteMessage() and setReaction() need the pair for the same reason.
  const auto chat = idFromText(chatID);
  const auto message = idFromText(messageID);
  if (!chat || !message)
    return;
  session_.send(editMessageTextRequest,
                {{QStringLiteral("chat_id"), *chat},
                 {QStringLiteral("message_id"), *message},
                 {QStringLiteral("reply_markup"), null},
                 {QStringLiteral("input_message_content"), textContent(text)}});
}

void TelegramMessageSender::deleteMessage(const QString &messageID, const QString &chatID) const {
  const auto chat = idFromText(chatID);
  const auto message = idFromText(messageID);
  if (!chat || !message)
    return;
  // TDLib takes a list here, so the single id is wrapped in an array. revoke asks for removal for
  // everyone in the chat, not just for this user.
  session_.send(deleteMessagesRequest, {{QStringLiteral("chat_id"), *chat},
                                        {QStringLiteral("message_ids"), QJsonArray{*message}},
                                        {QStringLiteral("revoke"), true}});
}

void TelegramMessageSender::forwardMessage(const QString &messageID, const QString &sourceChatID,
                                           const QString &targetChatID) const {
  const auto message = idFromText(messageID);
  const auto source = idFromText(sourceChatID);
  const auto target = idFromText(targetChatID);
  if (!message || !source || !target)
    return;
  // chat_id is the destination and from_chat_id the origin; swapped, the request would look for
  // the message in the wrong chat. With send_copy false the message stays a forward that names its
  // source. TDLib returns "@extra" unchanged with its answer, error or not, which ties the answer
  // to forwardPurpose.
  session_.send(forwardMessagesRequest, {{QStringLiteral("chat_id"), *target},
                                         {QStringLiteral("topic_id"), null},
                                         {QStringLiteral("from_chat_id"), *source},
                                         {QStringLiteral("message_ids"), QJsonArray{*message}},
                                         {QStringLiteral("options"), null},
                                         {QStringLiteral("send_copy"), false},
                                         {QStringLiteral("remove_caption"), false},
                                         {QStringLiteral("@extra"),
                                          QJsonObject{{QStringLiteral("purpose"), forwardPurpose}}}});
}

void TelegramMessageSender::sendPhoto(const QString &path, const QString &caption,
                                      const QString &chatID) const {
  // One optional covers both failures: a missing file gives nullopt without parsing the id, and a
  // bad id gives nullopt from idFromText(). sendDocument() and sendRichMedia() use the same test.
  const auto chat = QFileInfo::exists(path) ? idFromText(chatID) : std::nullopt;
  if (!chat)
    return;
  sendContent(*chat, photoContent(path, caption.trimmed()));
}

void TelegramMessageSender::sendDocument(const QString &path, const QString &caption,
                                         const QString &chatID) const {
  const auto chat = QFileInfo::exists(path) ? idFromText(chatID) : std::nullopt;
  if (!chat)
    return;
  sendContent(*chat, documentContent(path, caption.trimmed()));
}

void TelegramMessageSender::sendRichMedia(const QString &path, MessageMediaKind kind,
                                          const QString &caption, const QString &chatID) const {
  const auto chat = QFileInfo::exists(path) ? idFromText(chatID) : std::nullopt;
  if (!chat)
    return;
  const QString trimmed = caption.trimmed();
  // There is no default, so a compiler that checks enum switches can point out a kind added later;
  // a value without a case sends nothing.
  switch (kind) {
  case MessageMediaKind::photo:
    sendPhoto(path, caption, chatID);
    return;
  case MessageMediaKind::sticker:
    // A sticker has no caption of its own: the caption goes out first as a message of its own.
    if (!trimmed.isEmpty())
      sendText(trimmed, chatID);
    // A bare file tells neither size nor emoji, hence the zeros and the empty text. The chat id
    // was checked before the switch, so a bad one stops the caption message as well as the
    // sticker.
    sendContent(*chat, stickerContent(localFile(path), 0, 0, QString()));
    return;
  case MessageMediaKind::video:
    sendContent(*chat, videoContent(path, trimmed));
    return;
  case MessageMediaKind::animation:
    sendContent(*chat, animationContent(path, trimmed));
    return;
  case MessageMediaKind::voice:
    sendContent(*chat, voiceContent(path, trimmed));
    return;
  case MessageMediaKind::audio:
    sendContent(*chat, audioContent(path, trimmed));
    return;
  }
}

void TelegramMessageSender::sendSticker(const StickerChoice &sticker, const QString &chatID) const {
  const auto chat = idFromText(chatID);
  if (!chat)
    return;
  sendContent(*chat, stickerContent(remoteFile(sticker.fileID), sticker.width, sticker.height,
                                    sticker.emoji));
}

void TelegramMessageSender::setReaction(const QString &emoji, bool chosen, const QString &messageID,
                                        const QString &chatID) const {
  const auto chat = idFromText(chatID);
  const auto message = idFromText(messageID);
  if (!chat || !message)
    return;
  QJsonObject fields{{QStringLiteral("chat_id"), *chat},
                     {QStringLiteral("message_id"), *message},
                     {QStringLiteral("reaction_type"), reactionType(emoji)}};
  // chosen is taken from the caller and not compared with the model. True sends
  // removeMessageReaction with the three fields above; false goes on to addMessageReaction below
  // with five.
  if (chosen) {
    session_.send(removeReactionRequest, fields);
    return;
  }
  // These two options belong to addMessageReaction alone, so they are inserted after the removal
  // has returned. update_recent_reactions lets TDLib count the emoji among the recently used ones.
  fields.insert(QStringLiteral("is_big"), false);
  fields.insert(QStringLiteral("update_recent_reactions"), true);
  session_.send(addReactionRequest, fields);
}
