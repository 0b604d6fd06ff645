#pragma once

#include "core/CompactText.h"
#include "jabber/JabberPendingRequests.h"
#include "xmpp/XmlElement.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class JabberConversations;
class JabberSession;
struct JabberConversation;

// The chat messages of the Jabber session: sending the user's text (refused before it is stored
// when its stanza is larger than the server takes) and following it until the server confirmed
// it has it (or it failed, timed out or bounced), and taking in the contacts' messages,
// once each, dated by their delay stamp when they waited offline, counted unread unless their
// chat is the one in front. Messages live in the conversations; every change is published
// through them: the user's sends at once, what the stream brings at the end of the turn. The
// session owns this and reaches it through sendText() and receiveMessage(); it lends its connection
// state and its tracked sends through `Session`.
//
// Nothing here grows with the stored history per message: the remote ids of each
// conversation's incoming messages and the positions of its outgoing ones are kept beside the
// table and brought up to date with the messages added since the last look.
class JabberMessages : public QObject {
  Q_OBJECT
public:
  // What is used of the session.
  struct Session {
    // Whether the account is online now.
    std::function<bool()> connected;
    // Registers a stanza that carries an id among the open sends (30 s time-out on the boot
    // clock) and hands it to the transport; the completion receives an element once the server
    // confirmed it, or the reason it failed, at most once, possibly before this returns.
    std::function<void(const XmlElement &stanza, JabberCompletion completion)> sendTracked;
    // The most bytes one stanza may take; none: XmppClientSettings::kDefaultStanzaBytes.
    std::function<qint64()> stanzaByteLimit;
  };
  // The seams as the session itself provides them: connected while its state is, and its own
  // tracked sends.
  static Session seamsOf(JabberSession &session);
  using Clock = std::function<QDateTime()>;

  static constexpr auto notConnectedText =
      "Reconnect to Jabber before sending. Your draft has been kept.";
  static constexpr auto unsendableText =
      "Message not sent: it contains control characters or broken characters that Jabber "
      "cannot carry. Remove them and try again.";
  // Followed by the message's size and the most the server takes, in KB.
  static constexpr auto tooLongText =
      "Message not sent: it takes %1 KB, more than the %2 KB a Jabber server takes in one "
      "message. Shorten it and try again. Your draft has been kept.";
  static constexpr auto failedPrefix = "Message not sent: ";
  static constexpr auto failedSuffix = " Copy the message to retry.";
  static constexpr auto bouncePrefix = "Jabber could not deliver a message to ";
  static constexpr auto bounceSuffix = ". Check the address and try again.";
  // Around the sender's address, when a message arrived that could not be read.
  static constexpr auto unreadablePrefix = "A message from ";
  static constexpr auto unreadableSuffix = " could not be read and is not shown.";
  static constexpr auto delayNs = "urn:xmpp:delay";

  JabberMessages(JabberConversations &conversations, Session session, Clock now = {},
                 QObject *parent = nullptr);
  ~JabberMessages() override;

  // Sends the text to the contact of the chat. True when the message was stored and handed to
  // the transport; false when nothing was sent (the reason, if any, is in the chat error).
  bool sendText(const QString &text, const QString &chatID);
  // One received "message" stanza.
  void receiveMessage(const XmlElement &message);
  // A chat message arrived that could not be read (its own tag): the chat error says so.
  void receiveUnreadable(const XmlElement &message);

  // A delay stamp as a UTC time: an internet date and time ("2024-05-01T09:30:00Z", or with
  // fractional seconds, or with a "+hh:mm"/"-hh:mm" offset); nothing when it is not one.
  static std::optional<QDateTime> parseDelayStamp(const QString &stamp);

private:
  // What is known of one conversation's messages up to `indexed`; valid while the message
  // before that position still carries `lastID` (message ids are new UUIDs, so a conversation
  // deleted and begun anew, or another history loaded, shows up as a mismatch).
  struct MessageIndex {
    qsizetype indexed = 0;
    CompactText lastID;
    QSet<QString> incomingRemoteIDs;
    QHash<QString, qsizetype> outgoingByRemoteID; // the first outgoing message per remote id
  };

  const MessageIndex &indexFor(const JabberConversation &conversation);
  // The position of the outgoing message whose remote id this is; -1 when there is none.
  qsizetype outgoingPosition(const QString &jid, const QString &remoteID);
  void completeSend(const QString &jid, const QString &stanzaID, const JabberResult &result);
  void receiveBounce(const QString &jid, const std::optional<QString> &id);

  JabberConversations &conversations_;
  Session session_;
  Clock now_;
  QHash<QString, MessageIndex> indexes_; // by bare address
  // The stanza being handed to the transport, and whether it was refused during the hand-over.
  QString handingOver_;
  bool refusedHandOver_ = false;
};
