#include "jabber/JabberMessages.h"

#include "ScriptedJabberTransport.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberHistoryCodec.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberText.h"
#include "jabber/JabberXml.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

// Chat messages through the real session (its tracked sends, time-outs and connection stop)
// over a transport the test drives, stored in real conversations over a real preferences file.
// The session hands received "message" stanzas on; here the test hands them in itself.
namespace {

using namespace std::chrono_literals;
using Delivery = MessageDeliveryState;

QDateTime messagesTestTime(const char *text) {
  return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

const QString kMessagesAccount = QStringLiteral("Me@Example.com"); // kept as the user typed it
const QString kBobJid = QStringLiteral("bob@example.org");

// A received stanza; attributes and children only where given.
struct StanzaShape {
  const char *from = "bob@example.org/phone";
  const char *type = "chat";
  const char *id = "m-1";
  const char *body = "hello";
  const char *stamp = nullptr;
  const char *delayNs = "urn:xmpp:delay";
};

XmlElement receivedStanza(const StanzaShape &shape) {
  XmlElement message = XmlElement::make("message");
  if (shape.from)
    message = std::move(message).withAttribute("from", shape.from);
  if (shape.type)
    message = std::move(message).withAttribute("type", shape.type);
  if (shape.id)
    message = std::move(message).withAttribute("id", shape.id);
  if (shape.body)
    message = std::move(message).withChild(XmlElement::make("body").withText(shape.body));
  if (shape.stamp)
    message = std::move(message).withChild(
        XmlElement::make("delay", shape.delayNs).withAttribute("stamp", shape.stamp));
  return message;
}

class JabberMessagesTest : public ::testing::Test {
protected:
  QDateTime now = messagesTestTime("2024-05-01T12:00:00Z");
  testsupport::TempPreferences preferences;
  // The session keeps conversations of its own, which these tests leave aside: theirs run on
  // the test's clock.
  testsupport::TempPreferences sessionPreferences;
  ScriptedTransports transports;
  std::unique_ptr<JabberSession> session;
  std::unique_ptr<JabberConversations> conversations;
  std::unique_ptr<JabberMessages> messages;

  void SetUp() override { make(); }

  void make(std::chrono::milliseconds requestTimeout = 30s) {
    messages.reset();
    JabberSession::Timing timing;
    timing.requestTimeout = requestTimeout;
    session =
        std::make_unique<JabberSession>(*sessionPreferences, transports.factory(), nullptr, timing);
    conversations = std::make_unique<JabberConversations>(*preferences, [this] { return now; });
    conversations->setAccountAddress(kMessagesAccount);
    conversations->loadConversations();
    messages = std::make_unique<JabberMessages>(*conversations, JabberMessages::seamsOf(*session),
                                                [this] { return now; });
  }
  void goOnline() {
    session->connect(JabberAccount{kMessagesAccount, "", 5222, "secret"});
    transports.last().report(JabberTransportEvent::connected());
    ASSERT_EQ(session->state().kind, JabberSession::State::Kind::connected);
    transports.last().sent.clear();
  }
  QString chatID(const QString &jid) const {
    return QStringLiteral("jabber:") + kMessagesAccount + u':' + jid;
  }
  void openBob() { ASSERT_EQ(conversations->openChat(kBobJid), chatID(kBobJid)); }
  const JabberConversation *conversation(const QString &jid = kBobJid) const {
    const auto found = conversations->conversations().constFind(jid);
    return found == conversations->conversations().cend() ? nullptr : &*found;
  }
  qsizetype stored(const QString &jid = kBobJid) const {
    return conversation(jid) ? conversation(jid)->messages.size() : 0;
  }
  const JabberStoredMessage &last(const QString &jid = kBobJid) const {
    return conversation(jid)->messages.last();
  }
  // What the stream brings is published at the end of the event-loop turn.
  static void endTurn() { QCoreApplication::processEvents(); }
  // The delivery state of the chat's last message as published.
  std::optional<Delivery> published(const QString &jid = kBobJid) const {
    for (const Chat &chat : conversations->chats())
      if (chat.id == chatID(jid) && !chat.messages.isEmpty())
        return chat.messages.last().deliveryState;
    return std::nullopt;
  }
  // Sends to bob and returns the stanza id the transport was given.
  QString sendToBob(const QString &text = QStringLiteral("hi")) {
    EXPECT_TRUE(messages->sendText(text, chatID(kBobJid)));
    const std::optional<XmlElement> stanza = JabberXml::parse(transports.last().sent.value(0));
    transports.last().sent.clear();
    return stanza ? stanza->attribute("id") : QString();
  }
  void report(const JabberTransportEvent &event) { transports.last().report(event); }
  std::optional<QString> error() const { return conversations->chatError(); }
  static QString failedText(const QString &description) {
    return QLatin1String(JabberMessages::failedPrefix) + description +
           QLatin1String(JabberMessages::failedSuffix);
  }
};

// Receiving

struct ReceivedShapeCase {
  const char *name;
  StanzaShape shape;
  const char *storedUnder; // nullptr: dropped
};

void PrintTo(const ReceivedShapeCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberMessagesReceiveShapeTest : public JabberMessagesTest,
                                       public ::testing::WithParamInterface<ReceivedShapeCase> {};

TEST_P(JabberMessagesReceiveShapeTest, KeepsChatAndNormalMessagesWithABodyFromOthers) {
  const ReceivedShapeCase &c = GetParam();
  messages->receiveMessage(receivedStanza(c.shape));
  if (!c.storedUnder) {
    EXPECT_TRUE(conversations->conversations().isEmpty());
    return;
  }
  ASSERT_EQ(conversations->conversations().keys(), QStringList{c.storedUnder});
  const JabberStoredMessage &message = last(c.storedUnder);
  EXPECT_EQ(message.text, QString::fromUtf8(c.shape.body)) << "taken as it came, not trimmed";
  EXPECT_EQ(message.remoteID,
            c.shape.id ? std::optional<QString>(c.shape.id) : std::optional<QString>());
  EXPECT_FALSE(message.outgoing);
  EXPECT_EQ(message.delivery, Delivery::none);
  EXPECT_FALSE(QUuid::fromString(message.id.toString()).isNull());
  EXPECT_EQ(message.date, now);
  EXPECT_EQ(conversation(c.storedUnder)->unreadCount, 1);
  endTurn();
  EXPECT_EQ(published(c.storedUnder), Delivery::none);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, JabberMessagesReceiveShapeTest,
    ::testing::Values(
        ReceivedShapeCase{"ChatFromAResourceGoesToTheBareAddress", {}, "bob@example.org"},
        ReceivedShapeCase{"AddressCaseFolded", {.from = "Bob@EXAMPLE.org/Desk"}, "bob@example.org"},
        ReceivedShapeCase{"NoTypeIsNormal", {.type = nullptr}, "bob@example.org"},
        ReceivedShapeCase{"Normal", {.type = "normal"}, "bob@example.org"},
        ReceivedShapeCase{"NoIdStillTaken", {.id = nullptr}, "bob@example.org"},
        ReceivedShapeCase{"BlanksKept", {.body = "  hi  "}, "bob@example.org"},
        ReceivedShapeCase{"StrangerOpensAChat", {.from = "zed@elsewhere.net"}, "zed@elsewhere.net"},
        ReceivedShapeCase{"Groupchat", {.type = "groupchat"}, nullptr},
        ReceivedShapeCase{"Headline", {.type = "headline"}, nullptr},
        ReceivedShapeCase{"EmptyType", {.type = ""}, nullptr},
        ReceivedShapeCase{"TypeComparedExactly", {.type = "Chat"}, nullptr},
        ReceivedShapeCase{"NoSender", {.from = nullptr}, nullptr},
        ReceivedShapeCase{"SenderWithoutLocalPart", {.from = "example.org"}, nullptr},
        ReceivedShapeCase{
            "OwnAddressAsTheServerWritesIt", {.from = "me@example.com/phone"}, nullptr},
        ReceivedShapeCase{"NoBody", {.body = nullptr}, nullptr},
        ReceivedShapeCase{"EmptyBody", {.body = ""}, nullptr}));

TEST_F(JabberMessagesTest, AStanzaReceivedTwiceIsStoredOnceButEqualBodiesWithoutIdBothCount) {
  messages->receiveMessage(receivedStanza({.id = "dup"}));
  endTurn();
  QSignalSpy publications(conversations.get(), &JabberConversations::chatsChanged);
  messages->receiveMessage(receivedStanza({.from = "bob@example.org/laptop", .id = "dup"}));
  endTurn();
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(conversation()->unreadCount, 1);
  EXPECT_EQ(publications.size(), 0) << "a duplicate changes nothing";

  messages->receiveMessage(receivedStanza({.id = nullptr}));
  messages->receiveMessage(receivedStanza({.id = nullptr}));
  EXPECT_EQ(stored(), 3);
  // The same id from someone else is another message.
  messages->receiveMessage(receivedStanza({.from = "ann@example.org", .id = "dup"}));
  EXPECT_EQ(stored("ann@example.org"), 1);
}

TEST_F(JabberMessagesTest, WhatOneTurnBringsIsPublishedOnceAtItsEndAndTheUsersSendAtOnce) {
  QSignalSpy publications(conversations.get(), &JabberConversations::chatsChanged);
  const auto shownOrder = [&] {
    QStringList ids;
    for (const Chat &chat : conversations->chats())
      ids.append(chat.id.section(u':', -1));
    return ids;
  };
  // New chats all start now: the same activity orders them by address.
  for (const char *from : {"carl@example.org/c", "ann@example.org/a", "bob@example.org/b"})
    messages->receiveMessage(receivedStanza({.from = from, .id = from}));
  EXPECT_EQ(publications.size(), 0);
  EXPECT_TRUE(conversations->chats().isEmpty());
  endTurn();
  EXPECT_EQ(publications.size(), 1);
  EXPECT_EQ(shownOrder(), QStringList({"ann@example.org", "bob@example.org", "carl@example.org"}));

  // A later message moves its chat up; one that waited offline since before leaves it in place.
  now = now.addSecs(60);
  messages->receiveMessage(receivedStanza({.from = "carl@example.org", .id = "later"}));
  messages->receiveMessage(
      receivedStanza({.from = "ann@example.org", .id = "old", .stamp = "2024-05-01T09:00:00Z"}));
  endTurn();
  EXPECT_EQ(publications.size(), 2);
  EXPECT_EQ(shownOrder(), QStringList({"carl@example.org", "ann@example.org", "bob@example.org"}));
  EXPECT_EQ(conversations->chats()[1].preview, "hello");
  EXPECT_EQ(conversations->chats()[1].unreadCount, 2);

  goOnline();
  now = now.addSecs(60);
  sendToBob("first!");
  EXPECT_EQ(publications.size(), 3) << "without waiting for the turn to end";
  EXPECT_EQ(shownOrder(), QStringList({"bob@example.org", "carl@example.org", "ann@example.org"}));
  EXPECT_EQ(conversations->chats()[0].preview, "first!");
  endTurn();
  EXPECT_EQ(publications.size(), 3) << "nothing else changed";
}

TEST_F(JabberMessagesTest, ADeletedChatForgetsItsRemoteIdsAndAReloadedHistoryStillKnowsThem) {
  messages->receiveMessage(receivedStanza({.id = "a"}));
  messages->receiveMessage(receivedStanza({.id = "b"}));
  conversations->deleteChat(chatID(kBobJid));
  messages->receiveMessage(receivedStanza({.id = "x"}));
  messages->receiveMessage(receivedStanza({.id = "a"}));
  messages->receiveMessage(receivedStanza({.id = "b"}));
  EXPECT_EQ(stored(), 3) << "the chat began anew";

  // Another process reads the saved history: it knows both ids, and one new message.
  conversations->saveConversations();
  auto reopened = preferences.reopen();
  JabberConversations restarted(*reopened, [this] { return now; });
  restarted.setAccountAddress(kMessagesAccount);
  restarted.loadConversations();
  JabberMessages again(restarted, {[] { return true; }, {}, {}}, [this] { return now; });
  for (const char *id : {"x", "a", "b", "c"})
    again.receiveMessage(receivedStanza({.id = id}));
  EXPECT_EQ(restarted.conversations().value(kBobJid).messages.size(), 4);
}

struct DelayCase {
  const char *name;
  const char *stamp;
  const char *delayNs;
  const char *date; // nullptr: the arrival time
};

void PrintTo(const DelayCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberMessagesDelayTest : public JabberMessagesTest,
                                public ::testing::WithParamInterface<DelayCase> {};

TEST_P(JabberMessagesDelayTest, DatesAnOfflineMessageByAPastStampOnly) {
  const DelayCase &c = GetParam();
  messages->receiveMessage(receivedStanza({.stamp = c.stamp, .delayNs = c.delayNs}));
  ASSERT_EQ(stored(), 1);
  const QDateTime expected = c.date ? messagesTestTime(c.date) : now;
  EXPECT_EQ(last().date, expected);
  EXPECT_EQ(conversation()->lastActivity, now) << "a new chat starts now and never goes back";
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, JabberMessagesDelayTest,
    ::testing::Values(
        DelayCase{"Utc", "2024-05-01T09:30:00Z", "urn:xmpp:delay", "2024-05-01T09:30:00Z"},
        DelayCase{"FractionalSeconds", "2024-05-01T09:30:00.250Z", "urn:xmpp:delay",
                  "2024-05-01T09:30:00.250Z"},
        DelayCase{"LongFraction", "2024-05-01T09:30:00.123456Z", "urn:xmpp:delay",
                  "2024-05-01T09:30:00.123Z"},
        DelayCase{"EastOffset", "2024-05-01T11:30:00+02:00", "urn:xmpp:delay",
                  "2024-05-01T09:30:00Z"},
        DelayCase{"WestOffsetAcrossMidnight", "2024-04-30T23:30:00-05:30", "urn:xmpp:delay",
                  "2024-05-01T05:00:00Z"},
        DelayCase{"FutureCountsAsNow", "2024-05-01T12:00:01Z", "urn:xmpp:delay", nullptr},
        DelayCase{"FarFutureCountsAsNow", "2099-01-01T00:00:00Z", "urn:xmpp:delay", nullptr},
        DelayCase{"NoZone", "2024-05-01T09:30:00", "urn:xmpp:delay", nullptr},
        DelayCase{"NoSeconds", "2024-05-01T09:30Z", "urn:xmpp:delay", nullptr},
        DelayCase{"SpaceForT", "2024-05-01 09:30:00Z", "urn:xmpp:delay", nullptr},
        DelayCase{"NoSuchDay", "2024-02-30T09:30:00Z", "urn:xmpp:delay", nullptr},
        DelayCase{"OffsetOutOfRange", "2024-05-01T09:30:00+24:00", "urn:xmpp:delay", nullptr},
        DelayCase{"EmptyStamp", "", "urn:xmpp:delay", nullptr},
        DelayCase{"OtherNamespace", "2024-05-01T09:30:00Z", "jabber:x:delay", nullptr}));

TEST_F(JabberMessagesTest, ADelayedMessageNeverMovesAChatBackAndCountsUnreadUnlessActive) {
  openBob();
  now = messagesTestTime("2024-05-01T13:00:00Z");
  messages->receiveMessage(receivedStanza({.id = "late", .stamp = "2024-05-01T08:00:00Z"}));
  EXPECT_EQ(conversation()->lastActivity, messagesTestTime("2024-05-01T12:00:00Z"));
  messages->receiveMessage(receivedStanza({.id = "fresh"}));
  EXPECT_EQ(conversation()->lastActivity, now);
  EXPECT_EQ(conversation()->unreadCount, 2);

  conversations->setActiveChat(chatID(kBobJid));
  messages->receiveMessage(receivedStanza({.id = "seen"}));
  EXPECT_EQ(conversation()->unreadCount, 0);
  conversations->setActiveChat(std::nullopt);
  messages->receiveMessage(receivedStanza({.id = "away"}));
  EXPECT_EQ(conversation()->unreadCount, 1);
}

// Sending

TEST_F(JabberMessagesTest, AMessageGoesOutAsOneChatStanzaAndIsSentWhenTheStreamWroteIt) {
  goOnline();
  openBob();
  now = messagesTestTime("2024-05-01T12:05:00Z");
  const QString text = QStringLiteral(" <b>&amp;</b> \"quoted\" 'text' \U0001F600\n");
  ASSERT_TRUE(messages->sendText(text, chatID(kBobJid)));
  ASSERT_EQ(transports.last().sent.size(), 1);
  const std::optional<XmlElement> stanza = JabberXml::parse(transports.last().sent[0]);
  ASSERT_TRUE(stanza);
  const QString id = stanza->attribute("id");
  EXPECT_EQ(id, QUuid::fromString(id).toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(stanza->name, "message");
  EXPECT_EQ(stanza->attributes.size(), 3);
  EXPECT_EQ(stanza->attribute("to"), kBobJid);
  EXPECT_EQ(stanza->attribute("type"), "chat");
  ASSERT_EQ(stanza->children.size(), 1);
  EXPECT_EQ(stanza->children[0].name, "body");
  EXPECT_EQ(stanza->children[0].text, text);

  const JabberStoredMessage expected{id, id, text, now, true, Delivery::sending};
  EXPECT_EQ(last(), expected);
  EXPECT_EQ(conversation()->lastActivity, now);
  EXPECT_EQ(published(), Delivery::sending);
  EXPECT_EQ(error(), std::nullopt);

  report(JabberTransportEvent::sent(id));
  EXPECT_EQ(last().delivery, Delivery::sent);
  endTurn();
  EXPECT_EQ(published(), Delivery::sent);
  EXPECT_EQ(conversation()->unreadCount, 0);
}

TEST_F(JabberMessagesTest, NothingIsSentOfflineToAnUnknownChatWithoutTextOrWithUnsendableText) {
  openBob();
  session->connect(JabberAccount{kMessagesAccount, "", 5222, "secret"}); // still connecting
  EXPECT_FALSE(messages->sendText("hi", chatID(kBobJid)));
  EXPECT_EQ(error(), QLatin1String(JabberMessages::notConnectedText));

  transports.last().report(JabberTransportEvent::connected());
  EXPECT_FALSE(messages->sendText("", chatID(kBobJid)));
  EXPECT_EQ(error(), std::nullopt) << "cleared at the start of every send";
  EXPECT_FALSE(messages->sendText("hi", chatID("nobody@example.org")));
  EXPECT_FALSE(messages->sendText("hi", "jabber:other@example.com:" + kBobJid));
  EXPECT_EQ(error(), std::nullopt);

  EXPECT_FALSE(messages->sendText(QStringLiteral("bell \a"), chatID(kBobJid)));
  EXPECT_EQ(error(), QLatin1String(JabberMessages::unsendableText));

  EXPECT_EQ(stored(), 0);
  // Only what going online sends: the roster request and the initial presence.
  EXPECT_EQ(transports.last().sent.filter("<message"), QStringList{});
  EXPECT_EQ(transports.last().sent.last(), QLatin1String(JabberSession::initialPresence));
  EXPECT_EQ(session->pendingRequests().count(JabberPendingRequests::Table::sends), 0);
}

struct XmlTextCase {
  const char *name;
  QString text;
  bool allowed;
};

void PrintTo(const XmlTextCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberTextXmlCharacters : public ::testing::TestWithParam<XmlTextCase> {};

TEST_P(JabberTextXmlCharacters, AllowsExactlyTheCharactersOfXml) {
  EXPECT_EQ(!JabberText::containsForbiddenXmlCharacters(GetParam().text), GetParam().allowed);
}

QString utf16(std::initializer_list<char16_t> units) {
  QString text;
  for (char16_t unit : units)
    text.append(QChar(unit));
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Characters, JabberTextXmlCharacters,
    ::testing::Values(XmlTextCase{"Empty", QString(), true},
                      XmlTextCase{"TabLineFeedReturn", QStringLiteral("a\tb\nc\rd"), true},
                      XmlTextCase{"SpaceAndAbove", utf16({0x20, 0x7F, 0xD7FF}), true},
                      XmlTextCase{"PrivateUseToReplacement", utf16({0xE000, 0xFFFD}), true},
                      XmlTextCase{"SurrogatePair", QStringLiteral("\U0001F600\U0010FFFF"), true},
                      XmlTextCase{"Nul", utf16({u'a', 0x0}), false},
                      XmlTextCase{"Backspace", utf16({0x8}), false},
                      XmlTextCase{"VerticalTab", utf16({0xB}), false},
                      XmlTextCase{"FormFeed", utf16({0xC}), false},
                      XmlTextCase{"ShiftOut", utf16({0xE}), false},
                      XmlTextCase{"UnitSeparator", utf16({0x1F}), false},
                      XmlTextCase{"NonCharacterFFFE", utf16({0xFFFE}), false},
                      XmlTextCase{"NonCharacterFFFF", utf16({0xFFFF}), false},
                      XmlTextCase{"LoneHighSurrogateAtTheEnd", utf16({u'a', 0xD83D}), false},
                      XmlTextCase{"LoneLowSurrogate", utf16({0xDE00, u'a'}), false},
                      XmlTextCase{"PairReversed", utf16({0xDE00, 0xD83D}), false},
                      XmlTextCase{"HighSurrogateTwice", utf16({0xD83D, 0xD83D, 0xDE00}), false}));

enum class SendFailure { refusedHandOver, reportedFailed, disconnected };

struct SendFailureCase {
  const char *name;
  SendFailure how;
  const char *description;
};

void PrintTo(const SendFailureCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberMessagesFailureTest : public JabberMessagesTest,
                                  public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(JabberMessagesFailureTest, AFailedMessageStaysInTheChatWithTheReason) {
  const SendFailureCase &c = GetParam();
  goOnline();
  openBob();
  if (c.how == SendFailure::refusedHandOver) {
    transports.last().refuseSend = JabberError{c.description};
    EXPECT_FALSE(messages->sendText("hi", chatID(kBobJid)));
  } else {
    const QString id = sendToBob();
    if (c.how == SendFailure::reportedFailed)
      report(JabberTransportEvent::sendFailed(id, c.description));
    else if (c.how == SendFailure::disconnected)
      report(JabberTransportEvent::disconnected("gone", true));
    report(JabberTransportEvent::sent(id)); // too late: settled once
  }
  ASSERT_EQ(stored(), 1);
  EXPECT_EQ(last().delivery, Delivery::failed);
  endTurn();
  EXPECT_EQ(published(), Delivery::failed);
  EXPECT_EQ(error(), failedText(c.description));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, JabberMessagesFailureTest,
    ::testing::Values(
        SendFailureCase{"TransportRefusesIt", SendFailure::refusedHandOver, "Not connected."},
        SendFailureCase{"StreamReportsItFailed", SendFailure::reportedFailed, "Stream closed."},
        SendFailureCase{"ConnectionStops", SendFailure::disconnected,
                        JabberSession::disconnectedText}));

// A server that reads slowly (a stall, a rate limit) confirms late: the message waits for it as
// long as its stream lives, never for a roster change's time-out.
TEST_F(JabberMessagesTest, AMessageWaitsForItsConfirmationPastTheRequestsTimeOut) {
  make(40ms);
  goOnline();
  openBob();
  const QString id = sendToBob();
  // A roster change's presence, beside it, times out.
  std::optional<JabberResult> presence;
  session->sendTracked(XmlElement::make("presence").withAttribute("id", "P1"),
                       [&](const JabberResult &result) { presence = result; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return presence.has_value(); }));
  ASSERT_TRUE(std::holds_alternative<JabberError>(*presence));
  EXPECT_EQ(std::get<JabberError>(*presence).message,
            QLatin1String(JabberPendingRequests::timeoutText));
  endTurn();
  EXPECT_EQ(last().delivery, Delivery::sending);
  report(JabberTransportEvent::sent(id));
  EXPECT_EQ(last().delivery, Delivery::sent);
  EXPECT_EQ(error(), std::nullopt);
}

TEST_F(JabberMessagesTest, ABounceFailsTheMessageWithItsIdWhateverItWasAndNothingElse) {
  goOnline();
  openBob();
  const QString delivered = sendToBob("first");
  report(JabberTransportEvent::sent(delivered));
  const QString waiting = sendToBob("second");

  // Ids that name no message of bob's, or no id at all: nothing changes.
  messages->receiveMessage(receivedStanza({.type = "error", .id = "unknown"}));
  messages->receiveMessage(receivedStanza({.type = "error", .id = nullptr}));
  messages->receiveMessage(
      receivedStanza({.from = "ann@example.org", .type = "error", .id = qPrintable(delivered)}));
  EXPECT_EQ(error(), std::nullopt);
  EXPECT_EQ(conversation()->messages[0].delivery, Delivery::sent);
  EXPECT_EQ(conversations->conversations().size(), 1) << "a bounce opens no chat";

  const QString bounceText = QLatin1String(JabberMessages::bouncePrefix) + kBobJid +
                             QLatin1String(JabberMessages::bounceSuffix);
  messages->receiveMessage(receivedStanza(
      {.from = "BOB@example.org/phone", .type = "error", .id = qPrintable(delivered)}));
  EXPECT_EQ(conversation()->messages[0].delivery, Delivery::failed);
  EXPECT_EQ(error(), bounceText);

  messages->receiveMessage(receivedStanza({.type = "error", .id = qPrintable(waiting)}));
  EXPECT_EQ(last().delivery, Delivery::failed);
  // The stream's later word on the bounced message changes nothing.
  report(JabberTransportEvent::sent(waiting));
  EXPECT_EQ(last().delivery, Delivery::failed);
  endTurn();
  EXPECT_EQ(published(), Delivery::failed);
  EXPECT_EQ(error(), bounceText);
  EXPECT_EQ(conversation()->unreadCount, 0);
}

// A save after messages were added looks again only at what may have changed since: a message
// settled later, in the middle of the list, must still reach the stored history.
TEST_F(JabberMessagesTest, MessagesSettledAfterLaterOnesWereSavedAreSavedSettled) {
  goOnline();
  openBob();
  const QString first = sendToBob("first");
  const QString second = sendToBob("second");
  messages->receiveMessage(receivedStanza({.id = "m-2", .body = "a reply"}));
  // Each change saved as the conversations save once the changes stop.
  conversations->saveConversations(); // saved with both still sending
  report(JabberTransportEvent::sent(first));
  conversations->saveConversations();
  messages->receiveMessage(receivedStanza({.type = "error", .id = qPrintable(second)}));
  conversations->saveConversations();

  const auto saved = JabberHistoryCodec::decode(
      preferences.reopen()->bytesValue(QLatin1String(JabberConversations::historyKeyPrefix) +
                                       kMessagesAccount),
      nullptr);
  ASSERT_TRUE(saved);
  const QList<JabberStoredMessage> &kept = saved->value(kBobJid).messages;
  ASSERT_EQ(kept.size(), 3);
  EXPECT_EQ(kept[0].delivery, Delivery::sent);
  EXPECT_EQ(kept[1].delivery, Delivery::failed);
  EXPECT_EQ(kept, conversation()->messages);
}

TEST_F(JabberMessagesTest, AReportForADeletedChatChangesNothing) {
  goOnline();
  openBob();
  const QString first = sendToBob();
  const QString second = sendToBob();
  conversations->deleteChat(chatID(kBobJid));
  report(JabberTransportEvent::sent(first));
  EXPECT_EQ(conversation(), nullptr);

  // Bob writes again before the second report comes: his new chat has no such message.
  messages->receiveMessage(receivedStanza({}));
  report(JabberTransportEvent::sendFailed(second, "Stream closed."));
  ASSERT_EQ(stored(), 1);
  EXPECT_FALSE(last().outgoing);
  EXPECT_EQ(error(), std::nullopt);
}

} // namespace
