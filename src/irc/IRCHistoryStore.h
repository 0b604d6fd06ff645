#pragma once

#include "core/ChatModel.h"
#include "irc/PreservedHistory.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class Preferences;

// One recorded message of an IRC conversation, as the session holds it and as it is stored.
struct IRCStoredMessage {
  QString id; // upper-case UUID text
  QString nickname;
  QString text;
  QDateTime date; // UTC; stored as seconds since 2001-01-01 00:00:00 UTC
  bool outgoing = false;
  MessageDeliveryState delivery = MessageDeliveryState::none;
  bool operator==(const IRCStoredMessage &) const = default;
};

// One conversation of an IRC account: a channel, a private talk or "$server".
struct IRCConversation {
  QString channel; // in the spelling it was created with
  QList<IRCStoredMessage> messages;
  QString draft;
  qint64 unread = 0;
  bool muted = false;
  bool archived = false;
  bool pinned = false;
  bool markedUnread = false;
  QDateTime activity; // UTC
  bool operator==(const IRCConversation &) const = default;
};

// Conversation key (folded name, or "$server") to conversation.
using IRCConversations = QHash<QString, IRCConversation>;

// The stored history of one IRC account, under keys derived from its account key A:
//   "irc.conversations.v1." + A               the conversation map as JSON, through
//                                             PreservedHistory (with ".backup", ".unreadable")
//   "irc.conversations.v1." + A + ".left"      folded names of the channels the user deleted
//   "irc.conversations.v1." + A + ".redirects" folded forwarded-to channel -> forwarded names
//
// The session uses it like this:
//   connect:      load() (on failure: stop saving, show loadFailedText), loadLeft() minus the
//                 folded configured channels, loadRedirects()
//   publish:      save() while the history is writable; on failure show
//                 saveFailedPrefix + the returned description
//   deleteChat:   saveLeft() with the whole suppressed set
//   470 reply:    recordRedirect() with the session's redirects map (it also stores the map)
//
// A loaded outgoing message still "sending" comes back "failed": nothing will ever complete or
// re-send it after a restart, so "Sending…" would otherwise show forever.
class IRCHistoryStore {
public:
  static constexpr auto keyPrefix = "irc.conversations.v1.";
  static constexpr auto leftSuffix = ".left";
  static constexpr auto redirectsSuffix = ".redirects";
  static constexpr auto loadFailedText =
      "Saved IRC history could not be read. The original has been preserved; new messages "
      "will not be saved until it is repaired.";
  static constexpr auto saveFailedPrefix = "Could not save IRC history: ";

  IRCHistoryStore(Preferences &preferences, QString accountKey);

  // "irc.conversations.v1." + the account key, unescaped ("/", "+" and "=" included).
  static QString historyKey(const QString &accountKey);
  QString historyKey() const { return historyKey(accountKey_); }
  QString leftKey() const { return historyKey() + QLatin1String(leftSuffix); }
  QString redirectsKey() const { return historyKey() + QLatin1String(redirectsSuffix); }

  struct LoadResult {
    IRCConversations conversations; // empty when nothing is stored or on failure
    std::optional<QString> error;   // set when neither the history nor its backup decodes
  };
  LoadResult load() const;
  // Fails only when the conversations cannot be encoded; then nothing is written and the
  // error's description is returned.
  std::optional<QString> save(const IRCConversations &conversations) const;

  // A value of another kind reads as empty.
  QSet<QString> loadLeft() const;
  void saveLeft(const QSet<QString> &folded) const;

  // Absent, or not a map of text lists in every entry: empty.
  QHash<QString, QStringList> loadRedirects() const;
  void saveRedirects(const QHash<QString, QStringList> &redirects) const;
  // The server forwarded `requested` into `target`: when both are valid channel names, the
  // list under the folded target gains `requested` (unless it holds that exact text) and the
  // whole map is stored, also when it did not change. Returns false for invalid names.
  bool recordRedirect(QHash<QString, QStringList> &redirects, const QString &requested,
                      const QString &target) const;

  // The JSON form, exposed for the store's codec and for tests.
  static std::optional<QByteArray> encode(const IRCConversations &conversations, QString *error);
  static std::optional<IRCConversations> decode(const QByteArray &bytes, QString *error);
  static const PreservedHistory::Codec<IRCConversations> &codec();

private:
  Preferences &preferences_;
  QString accountKey_;
};
