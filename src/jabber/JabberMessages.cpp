/*
 * Text goes out as a stanza that is checked, then stored as a sending message and only then handed
 * to the transport; its completion finds the message again by stanza id and settles it. Incoming
 * stanzas pass filters on sender, type, body and known id before they are stored. Both directions
 * look messages up through an index per conversation, which catches up with new messages when it
 * is asked, not when they are added. The positions it gives hold only as long as no earlier
 * message is removed.
 */
#include "jabber/JabberMessages.h"

#include "jabber/JabberAddress.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberText.h"
#include "jabber/JabberXml.h"
#include "xmpp/XmppStanzaWriter.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {

const QString kJabberMessageType = QStringLiteral("type");
const QString kJabberMessageErrorType = QStringLiteral("error");
// "normal" is what a message without a type is.
const std::array<QLatin1String, 2> kJabberChatMessageTypes = {QLatin1String("chat"),
                                                              QLatin1String("normal")};

// Full date, "T", time to the second, optional fraction, then "Z" or a signed offset.
const QRegularExpression &jabberDelayStampPattern() {
  // Built once, on the first call. Groups 1 to 6 are the date and time, 7 the fraction, 8 the "Z",
  // and 9 to 11 the offset's sign, hours and minutes.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?"
                     "(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
  return pattern;
}

} // namespace

JabberMessages::JabberMessages(JabberConversations &conversations, Session session, Clock now,
                               QObject *parent)
    : QObject(parent), conversations_(conversations), session_(std::move(session)),
      now_(std::move(now)) {
  // Without a given clock the system's UTC time is used, so now_ can be called without a check.
  if (!now_)
    now_ = [] { return QDateTime::currentDateTimeUtc(); };
}

JabberMessages::~JabberMessages() = default;

JabberMessages::Session JabberMessages::seamsOf(JabberSession &session) {
  // The functions may outlive the session, so they hold a guarded pointer: once it is gone they
  // report no connection and the default limit, and a send does nothing.
  QPointer<JabberSession> held(&session);
  return {
      [held] { return held && held->state().kind == JabberSession::State::Kind::connected; },
      [held](const XmlElement &stanza, JabberCompletion completion) {
        if (held)
          held->sendTracked(stanza, std::move(completion));
      },
      [held] { return held ? held->stanzaByteLimit() : XmppClientSettings::kDefaultStanzaBytes; }};
}

std::optional<QDateTime> JabberMessages::parseDelayStamp(const QString &stamp) {
  const QRegularExpressionMatch match = jabberDelayStampPattern().match(stamp);
  if (!match.hasMatch())
    return std::nullopt;
  const auto number = [&match](int group) { return match.captured(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  // Milliseconds are all a QDateTime keeps of the fraction.
  const int milliseconds = match.captured(7).left(3).leftJustified(3, u'0').toInt();
  // The fraction was cut or padded on the right to three digits: ".5" gives 500, ".123456" gives
  // 123, none gives 0. The pattern checks digits only, so month 13, 30 February or second 60 is
  // turned away by the validity test.
  const QTime time(number(4), number(5), number(6), milliseconds);
  if (!date.isValid() || !time.isValid())
    return std::nullopt;
  int offsetSeconds = 0;
  // Without a "Z" the pattern guarantees a sign, hours and minutes, so groups 9 to 11 can be read
  // here.
  if (!match.hasCaptured(8)) {
    const int hours = number(10);
    const int minutes = number(11);
    if (hours > 23 || minutes > 59)
      return std::nullopt;
    offsetSeconds = (hours * 60 + minutes) * 60;
    if (match.captured(9) == QLatin1String("-"))
      offsetSeconds = -offsetSeconds;
  }
  // The offset says how far the written time is ahead of UTC, so it is taken off: 11:30 at
  // "+02:00" loses 7200 seconds and becomes 09:30, and 04:30 at "-05:00" becomes 09:30 too.
  return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

bool JabberMessages::sendText(const QString &text, const QString &chatID) {
  // Cleared first, so that an error present after a false return belongs to this attempt.
  conversations_.setChatError(std::nullopt);
  if (!session_.connected()) {
    conversations_.setChatError(QLatin1String(notConnectedText));
    return false;
  }
  // An unknown chat or an empty text ends the attempt without an error text.
  const std::optional<QString> jid = conversations_.findByChatID(chatID);
  if (!jid || text.isEmpty())
    return false;
  // Refused before it is stored: the stanza could not be written, and a stored message that
  // can never go out would only fail later with a less useful sentence.
  if (JabberText::containsForbiddenXmlCharacters(text)) {
    conversations_.setChatError(QLatin1String(unsendableText));
    return false;
  }

  const QString id = JabberSession::newStanzaID();
  const XmlElement stanza = XmlElement::make(QStringLiteral("message"))
                                .withAttribute(QStringLiteral("id"), id)
                                .withAttribute(QStringLiteral("to"), *jid)
                                .withAttribute(kJabberMessageType, QStringLiteral("chat"))
                                .withChild(XmlElement::make(QStringLiteral("body")).withText(text));
  // Refused while the draft is still there: a server ends the connection over a stanza larger
  // than it takes, and the message would be lost with it.
  const qint64 limit = session_.stanzaByteLimit ? session_.stanzaByteLimit()
                                                : XmppClientSettings::kDefaultStanzaBytes;
  // Measured on the serialized stanza, so the tags and the address count as well as the text. A
  // stanza of exactly the limit still goes out.
  if (const qint64 bytes = XmppStanzaWriter::serialize(stanza).size(); bytes > limit) {
    constexpr qint64 kilobyte = 1024;
    // The size is rounded up and the limit down, so the first number shown is larger than the
    // second even for one byte too many: 262145 bytes against 262144 reads 257 KB and 256 KB.
    conversations_.setChatError(QString::fromLatin1(tooLongText)
                                    .arg((bytes + kilobyte - 1) / kilobyte)
                                    .arg(limit / kilobyte));
    return false;
  }
  const QDateTime now = now_();
  // Stored before the hand-over, because the completion may run inside sendTracked() and must find
  // the message in the table.
  conversations_.updateConversation(
      *jid,
      [&](JabberConversation &conversation) {
        // Sent under its stanza id, which is also its remote id: a bounce names it by that.
        conversation.messages.append(
            JabberStoredMessage{id, id, text, now, true, MessageDeliveryState::sending});
        conversation.lastActivity = now;
      },
      JabberConversations::MessagesTouched::appended);

  // The completion may come long after this call, even after this object is gone, so it holds a
  // guarded pointer and its own copies of the address and id.
  QPointer<JabberMessages> self(this);
  const QString bareJid = *jid;
  // Marks the time spent inside sendTracked(). A failure reported in that span makes this call
  // return false, though the message stays in the chat as failed; one reported later only changes
  // the message. Both members must be set before the call, since the completion may run within it.
  handingOver_ = id;
  refusedHandOver_ = false;
  session_.sendTracked(stanza, [self, bareJid, id](const JabberResult &result) {
    if (self)
      self->completeSend(bareJid, id, result);
  });
  handingOver_.clear();
  conversations_.publishChats();
  return !refusedHandOver_;
}

void JabberMessages::completeSend(const QString &jid, const QString &stanzaID,
                                  const JabberResult &result) {
  const bool failed = std::holds_alternative<JabberError>(result);
  if (failed && stanzaID == handingOver_)
    refusedHandOver_ = true;
  // Looked up now and not remembered from sendText(), since the chat's messages may have changed
  // in between.
  const qsizetype position = outgoingPosition(jid, stanzaID);
  if (position < 0)
    return; // the chat was deleted meanwhile
  const JabberStoredMessage &message =
      conversations_.conversations().constFind(jid)->messages[position];
  // A bounce settles a message for good: a later report of the stream changes nothing.
  if (message.id != stanzaID || message.delivery != MessageDeliveryState::sending)
    return;
  // The change goes by position, and `message` is not used past this point: it refers into the
  // table that is about to be modified.
  conversations_.updateMessageAt(
      jid, position, [position, failed](JabberConversation &conversation) {
        conversation.messages[position].delivery =
            failed ? MessageDeliveryState::failed : MessageDeliveryState::sent;
      });
  if (failed)
    conversations_.setChatError(QLatin1String(failedPrefix) +
                                std::get<JabberError>(result).message +
                                QLatin1String(failedSuffix));
  conversations_.publishChatsLater();
}

void JabberMessages::receiveMessage(const XmlElement &message) {
  const std::optional<QString> from = JabberXml::attribute(message, QStringLiteral("from"));
  if (!from)
    return;
  const std::optional<QString> jid = JabberAddress::normalized(*from, true);
  if (!jid)
    return;
  const std::optional<QString> &account = conversations_.accountAddress();
  if (account && JabberAddress::same(*account, *jid))
    return; // the user's own address is never a conversation

  const QString type =
      JabberXml::attribute(message, kJabberMessageType).value_or(QStringLiteral("normal"));
  const std::optional<QString> id = JabberXml::attribute(message, QStringLiteral("id"));
  // Taken before the type filter below, which would drop it. A bounce settles a message already
  // sent and is not stored as one.
  if (type == kJabberMessageErrorType) {
    receiveBounce(*jid, id);
    return;
  }
  if (std::find(kJabberChatMessageTypes.begin(), kJabberChatMessageTypes.end(), type) ==
      kJabberChatMessageTypes.end())
    return;
  // A stanza without text, such as a typing notice, must neither add an empty message nor raise
  // the unread count.
  const XmlElement *body = message.child(QStringLiteral("body"));
  if (!body || body->text.isEmpty())
    return;

  // A message delivered twice is stored once. Ids are compared within one conversation, as two
  // senders may pick the same one; a message without an id cannot be recognized and is stored each
  // time.
  const JabberConversationTable &table = conversations_.conversations();
  if (const auto existing = table.constFind(*jid); id && existing != table.cend())
    if (indexFor(*existing).incomingRemoteIDs.contains(*id))
      return;

  // The arrival time stands when there is no delay stamp, or one that cannot be parsed.
  const QDateTime now = now_();
  QDateTime date = now;
  if (const XmlElement *delay = message.child(QStringLiteral("delay"), QLatin1String(delayNs)))
    if (const std::optional<QString> stamp = JabberXml::attribute(*delay, QStringLiteral("stamp")))
      // A stamp from the future counts as now: a sender must not pin its chat to the top.
      if (const std::optional<QDateTime> stamped = parseDelayStamp(*stamp);
          stamped && *stamped < now)
        date = *stamped;

  const bool unread = conversations_.activeChatID() != conversations_.chatID(*jid);
  conversations_.updateConversation(
      *jid,
      [&](JabberConversation &conversation) {
        // The message gets an id of its own beside the sender's, which may be absent; indexFor()
        // relies on each stored message having a distinct id.
        conversation.messages.append(JabberStoredMessage{
            JabberSession::newStanzaID(), id, body->text, date, false, MessageDeliveryState::none});
        // A message that waited offline must not move the chat back: with the last activity at
        // 12:00, one stamped 09:30 leaves it at 12:00.
        conversation.lastActivity = std::max(conversation.lastActivity, date);
        if (unread)
          ++conversation.unreadCount;
      },
      JabberConversations::MessagesTouched::appended);
  conversations_.publishChatsLater();
}

void JabberMessages::receiveUnreadable(const XmlElement &message) {
  // Nothing is stored here and no unread count changes; the chat error is the only trace of the
  // message.
  const std::optional<QString> from = JabberXml::attribute(message, QStringLiteral("from"));
  const std::optional<QString> jid = from ? JabberAddress::normalized(*from, true) : std::nullopt;
  // Errors and headlines were never a message of a chat.
  const QString type =
      JabberXml::attribute(message, kJabberMessageType).value_or(QStringLiteral("normal"));
  if (!jid || std::find(kJabberChatMessageTypes.begin(), kJabberChatMessageTypes.end(), type) ==
                  kJabberChatMessageTypes.end())
    return;
  conversations_.setChatError(QLatin1String(unreadablePrefix) + *jid +
                              QLatin1String(unreadableSuffix));
}

void JabberMessages::receiveBounce(const QString &jid, const std::optional<QString> &id) {
  if (!id)
    return;
  // Searched only in the chat of the address the bounce came from, so it cannot fail a message
  // sent to someone else. Unlike a completion it also overrides a message already marked as sent.
  const qsizetype position = outgoingPosition(jid, *id);
  if (position < 0)
    return;
  // Its open send, if any, stays until the stream reports or the time-out comes; the completion
  // then finds the message settled and leaves it.
  conversations_.updateMessageAt(jid, position, [position](JabberConversation &conversation) {
    conversation.messages[position].delivery = MessageDeliveryState::failed;
  });
  conversations_.setChatError(QLatin1String(bouncePrefix) + jid + QLatin1String(bounceSuffix));
  conversations_.publishChatsLater();
}

qsizetype JabberMessages::outgoingPosition(const QString &jid, const QString &remoteID) {
  const JabberConversationTable &table = conversations_.conversations();
  const auto conversation = table.constFind(jid);
  if (conversation == table.cend())
    return -1;
  return indexFor(*conversation).outgoingByRemoteID.value(remoteID, -1);
}

const JabberMessages::MessageIndex &
JabberMessages::indexFor(const JabberConversation &conversation) {
  // Creates an empty index on the first look. The returned reference points into the hash, so use
  // it before asking for another conversation, which may move the entries.
  MessageIndex &index = indexes_[conversation.jid];
  const QList<JabberStoredMessage> &messages = conversation.messages;
  // Only the last indexed message is compared, so messages must be added at the end; a change of
  // remote ids further up goes unnoticed. With 5 indexed, the message at position 4 must still
  // carry lastID, and the scan goes on at 5. The test for 0 keeps it from reading position -1.
  const bool stillValid = index.indexed <= messages.size() &&
                          (index.indexed == 0 || messages[index.indexed - 1].id == index.lastID);
  if (!stillValid)
    index = MessageIndex{};
  for (qsizetype position = index.indexed; position < messages.size(); ++position) {
    const JabberStoredMessage &message = messages[position];
    if (!message.remoteID)
      continue;
    if (message.outgoing) {
      if (!index.outgoingByRemoteID.contains(*message.remoteID)) // the first one counts
        index.outgoingByRemoteID.insert(*message.remoteID, position);
    } else
      index.incomingRemoteIDs.insert(*message.remoteID);
  }
  index.indexed = messages.size();
  index.lastID = messages.isEmpty() ? CompactText() : messages.last().id;
  return index;
}
