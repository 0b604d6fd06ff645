#pragma once

#include <QJsonObject>
#include <QString>

class TelegramSession;

// The user's per-chat choices (mute, archive, pin, mark unread, draft, typing), each carried to
// TDLib as one untagged request through the session's send(). Nothing changes locally: the chat
// shows the new state only when TDLib reports it back with its update.
//
// A chat id that is not decimal text within 64 bits (a Jabber or IRC id, empty text, a lone
// sign) sends nothing and reports nothing.
class TelegramChatSettings {
public:
  // The longest mute TDLib takes: a mute is never set for a chosen period.
  static constexpr qint32 muteForever = 2147483647;

  explicit TelegramChatSettings(TelegramSession &session) : session_(session) {}

  void setMuted(bool muted, const QString &chatID) const;
  void setArchived(bool archived, const QString &chatID) const;
  // archived: whether the chat is in the archive, as the caller knows it; a chat is pinned
  // within the list it is in.
  void setPinned(bool pinned, const QString &chatID, bool archived) const;
  void setMarkedUnread(bool markedUnread, const QString &chatID) const;
  // Text that is only white space clears the draft; any other text is kept as typed.
  void saveDraft(const QString &text, const QString &chatID) const;
  void setTyping(bool typing, const QString &chatID) const;

private:
  // Adds the converted chat id to fields and sends; sends nothing when the id does not convert.
  void sendForChat(const QString &chatID, const QString &type, QJsonObject fields) const;

  TelegramSession &session_;
};
