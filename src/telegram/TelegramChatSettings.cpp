/*
 * Builds the JSON for each per-chat request and hands it to the session. Each setter prepares only
 * the fields of its own request; sendForChat then converts the chat id, adds it and sends. No
 * result is kept or awaited here, so two calls in a row are simply two requests in that order.
 */
#include "telegram/TelegramChatSettings.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using TdlibValues::typeKey;

// True names the archive, false the main list. For setArchived this is the destination, so
// unarchiving is a move to the main list; for setPinned it is the list whose pin changes.
QJsonObject chatSettingsListObject(bool archive) {
  return QJsonObject{
      {typeKey, archive ? QStringLiteral("chatListArchive") : QStringLiteral("chatListMain")}};
}

// Only the mute duration is the chat's own; everything else goes back to the account defaults.
QJsonObject chatSettingsNotificationObject(bool muted) {
  // Each use_default_ flag decides whether the value beside it counts. Unmuting therefore sends
  // use_default_mute_for false with mute_for 0, which keeps the chat audible even where the
  // default for its kind of chat is muted.
  return QJsonObject{
      {typeKey, QStringLiteral("chatNotificationSettings")},
      {QStringLiteral("use_default_mute_for"), false},
      {QStringLiteral("mute_for"), muted ? TelegramChatSettings::muteForever : 0},
      {QStringLiteral("use_default_sound"), true},
      {QStringLiteral("sound_id"), 0},
      {QStringLiteral("use_default_show_preview"), true},
      {QStringLiteral("show_preview"), true},
      {QStringLiteral("use_default_mute_stories"), true},
      {QStringLiteral("mute_stories"), false},
      {QStringLiteral("use_default_story_sound"), true},
      {QStringLiteral("story_sound_id"), 0},
      {QStringLiteral("use_default_show_story_poster"), true},
      {QStringLiteral("show_story_poster"), true},
      {QStringLiteral("use_default_disable_pinned_message_notifications"), true},
      {QStringLiteral("disable_pinned_message_notifications"), false},
      {QStringLiteral("use_default_disable_mention_notifications"), true},
      {QStringLiteral("disable_mention_notifications"), false},
  };
}

QJsonValue chatSettingsDraftObject(const QString &text) {
  // Trimming is only the test: "  hi " is sent with its spaces, while "   " gives null, which
  // TDLib takes as removing the draft.
  if (text.trimmed().isEmpty())
    return QJsonValue::Null;
  const QJsonObject formatted{{typeKey, QStringLiteral("formattedText")},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("entities"), QJsonArray()}};
  const QJsonObject content{{typeKey, QStringLiteral("draftMessageContentText")},
                            {QStringLiteral("text"), formatted},
                            {QStringLiteral("link_preview_options"), QJsonValue::Null}};
  return QJsonObject{{typeKey, QStringLiteral("draftMessage")},
                     {QStringLiteral("reply_to"), QJsonValue::Null},
                     {QStringLiteral("date"), QDateTime::currentSecsSinceEpoch()},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("effect_id"), 0},
                     {QStringLiteral("suggested_post_info"), QJsonValue::Null}};
}

} // namespace

void TelegramChatSettings::sendForChat(const QString &chatID, const QString &type,
                                       QJsonObject fields) const {
  // The setters pass ids as text but TDLib wants a number, so the conversion happens here, once
  // for all of them.
  const std::optional<qint64> id = TdlibValues::idFromText(chatID);
  if (!id)
    return;
  // The fields came by value, so adding the id changes only this call's copy.
  fields.insert(QStringLiteral("chat_id"), *id);
  session_.send(type, fields);
}

void TelegramChatSettings::setMuted(bool muted, const QString &chatID) const {
  sendForChat(chatID, QStringLiteral("setChatNotificationSettings"),
              {{QStringLiteral("notification_settings"), chatSettingsNotificationObject(muted)}});
}

void TelegramChatSettings::setArchived(bool archived, const QString &chatID) const {
  sendForChat(chatID, QStringLiteral("addChatToList"),
              {{QStringLiteral("chat_list"), chatSettingsListObject(archived)}});
}

void TelegramChatSettings::setPinned(bool pinned, const QString &chatID, bool archived) const {
  sendForChat(chatID, QStringLiteral("toggleChatIsPinned"),
              {{QStringLiteral("chat_list"), chatSettingsListObject(archived)},
               {QStringLiteral("is_pinned"), pinned}});
}

void TelegramChatSettings::setMarkedUnread(bool markedUnread, const QString &chatID) const {
  sendForChat(chatID, QStringLiteral("toggleChatIsMarkedAsUnread"),
              {{QStringLiteral("is_marked_as_unread"), markedUnread}});
}

void TelegramChatSettings::saveDraft(const QString &text, const QString &chatID) const {
  sendForChat(chatID, QStringLiteral("setChatDraftMessage"),
              {{QStringLiteral("topic_id"), QJsonValue::Null},
               {QStringLiteral("draft_message"), chatSettingsDraftObject(text)}});
}

void TelegramChatSettings::setTyping(bool typing, const QString &chatID) const {
  // Stopping is an action of its own, sent through the same request, so the other side's typing
  // notice can end without waiting to lapse.
  const QJsonObject action{
      {typeKey, typing ? QStringLiteral("chatActionTyping") : QStringLiteral("chatActionCancel")}};
  sendForChat(chatID, QStringLiteral("sendChatAction"),
              {{QStringLiteral("topic_id"), QJsonValue::Null},
               {QStringLiteral("business_connection_id"), QStringLiteral("")},
               {QStringLiteral("action"), action}});
}
