#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The drafts the user changed that their session has not published back yet. A session publishes
// its chats on its own schedule: a publication made before it heard of the user's latest draft
// (or of the message that cleared it) still carries an earlier one, and that earlier draft must
// not come back over what the user wrote. A draft the session publishes that the user never
// wrote is someone else's change (another device) and is taken as it comes.
class UnconfirmedDrafts {
public:
  // Earlier drafts handed to a session that a publication may still carry, per chat.
  static constexpr qsizetype heldEarlierDrafts = 16;

  // The user's draft of the chat is now text; shown is the draft the chat had until now.
  void wrote(const QString &chatID, const QString &text, const QString &shown);
  // The chat's draft was handed to its session.
  void handedOver(const QString &chatID, const QString &text);
  // The draft the chat shows, given the one its session published.
  QString reconciled(const QString &chatID, const QString &published);
  void forget(const QString &chatID) { drafts_.remove(chatID); }
  bool isEmpty() const { return drafts_.isEmpty(); }

private:
  struct Draft {
    QString text;
    // What the session published before the user's change, and the drafts handed over since.
    QStringList earlier;
  };
  QHash<QString, Draft> drafts_;
};
