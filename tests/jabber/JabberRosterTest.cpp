/*
 * Feeds the roster XML without a server and compares what it shows, publishes and stores. Replies
 * go through the session, which matches them to open requests by id, while the fixture's push()
 * and presence() hand stanzas straight to the roster. The roster saves when the turn ends, so
 * storedContacts() and storedRequests() turn the event loop before they read. The encoder, the
 * codec, the initials and the character filter are tested by themselves, and the last test does
 * its writing in a child process that ends without cleaning up.
 */
#include "JabberRosterFixture.h"
#include "jabber/JabberText.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The roster: results and pushes, presence, the requests of others and the stored form.
namespace {

using StateKind = JabberSession::State::Kind;

QStringList rosterSummary(const QList<JabberContact> &contacts) {
  QStringList lines;
  for (const JabberContact &contact : contacts)
    lines.append(QStringLiteral("%1 \"%2\" %3%4%5 [%6] \"%7\"")
                     .arg(contact.jid, contact.displayName, contact.subscription,
                          contact.subscriptionPending ? " pending" : "",
                          contact.isOnline ? " online" : "", contact.groups.join(","),
                          contact.statusMessage));
  return lines;
}

using JabberRosterTest = JabberRosterFixture;

// Bob comes twice and keeps his first place with the values of the last item, so his groups are
// gone as well. Carol's address is put in lower case and, like Erin's, stands in for the missing
// name. The items with a resource, with only a domain or with no address are left out. Erin's
// unknown subscription "weird" is kept as it came, and a missing one reads "none".
TEST_F(JabberRosterTest, ARosterResultIsTakenInItsOrderNormalisedAndStored) {
  connectAndAskRoster();
  const QStringList asked = sentStanzas();
  ASSERT_EQ(asked, QStringList{"iq get"});
  EXPECT_EQ(rosterStanza(transports.last().sent[0]).children[0].ns, "jabber:iq:roster");
  // Having asked is not enough: the roster counts as loaded only once the result is in.
  EXPECT_FALSE(roster.rosterLoaded());

  replyToLast("<query xmlns='jabber:iq:roster'>"
              "<item jid='bob@example.com' name='Bob' subscription='both'>"
              "<group>Friends</group><group/><group>Work</group></item>"
              "<item jid='Carol@EXAMPLE.com' ask='subscribe'/>"
              "<item jid='dave@example.com/phone' name='resource'/>"
              "<item jid='example.com' name='no node'/>"
              "<item name='no address'/>"
              "<item jid='erin@example.com' name='' subscription='weird'/>"
              "<item jid='bob@example.com' name='Robert' subscription='to'/>"
              "</query>");

  const QStringList expected{
      R"(bob@example.com "Robert" to [] "")",
      R"(carol@example.com "carol@example.com" none pending [] "")",
      R"(erin@example.com "erin@example.com" weird [] "")",
  };
  EXPECT_EQ(rosterSummary(roster.contacts()), expected);
  EXPECT_TRUE(roster.rosterLoaded());
  EXPECT_EQ(roster.requestError(), std::nullopt);
  // This call turns the event loop, which lets the save run. The next line can therefore read the
  // optional without testing it again.
  ASSERT_TRUE(storedContacts().has_value());
  EXPECT_EQ(*storedContacts(), roster.contacts());
  EXPECT_GT(publishes, 0);

  // A later result replaces the list: contacts it leaves out are gone.
  roster.refreshRoster();
  replyToLast("<query xmlns='jabber:iq:roster'><item jid='erin@example.com' name='Erin'/></query>");
  EXPECT_EQ(rosterSummary(roster.contacts()), QStringList{R"(erin@example.com "Erin" none [] "")"});
}

// The ways a fetch can end without giving a roster.
enum class RosterFetchEnd { errorReply, resultWithoutQuery, disconnected };

struct RosterFailureCase {
  const char *name;
  RosterFetchEnd end;
  const char *error;
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside the type.
// Failures then print the case's name and not its bytes.
void PrintTo(const RosterFailureCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberRosterFailureTest : public JabberRosterFixture,
                                public ::testing::WithParamInterface<RosterFailureCase> {};

// The first fetch succeeds and shows one contact, so that there is something for the failed second
// one to leave alone.
TEST_P(JabberRosterFailureTest, AFailedRosterFetchSaysWhyAndKeepsTheShownContacts) {
  goOnline("<item jid='bob@example.com' name='Bob'/>");
  roster.refreshRoster();
  switch (GetParam().end) {
  case RosterFetchEnd::errorReply:
    errorToLast("item-not-found");
    break;
  case RosterFetchEnd::resultWithoutQuery:
    // Called without content, this answers the request with a result that has no query element.
    replyToLast();
    break;
  case RosterFetchEnd::disconnected:
    // No reply comes here. The session ends its open requests when the transport goes, and the
    // roster learns of it through the completion it passed along with the request.
    transports.last().report(JabberTransportEvent::disconnected("gone", false));
    break;
  }
  EXPECT_EQ(roster.requestError(), QString(GetParam().error));
  EXPECT_EQ(roster.contacts().size(), 1);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberRosterFailureTest,
    ::testing::Values(
        RosterFailureCase{"ErrorReply", RosterFetchEnd::errorReply,
                          "Could not load Jabber contacts: Jabber server: item-not-found."},
        RosterFailureCase{"ResultWithoutQuery", RosterFetchEnd::resultWithoutQuery,
                          "The Jabber server returned an invalid roster."},
        RosterFailureCase{"Disconnected", RosterFetchEnd::disconnected,
                          "Could not load Jabber contacts: Jabber disconnected. Reconnect and "
                          "try again."}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberRosterTest, RefreshingWhileNotConnectedSendsNothing) {
  // This only starts the attempt. As no connected event is reported, the link tells the roster
  // that it is not connected, and the refresh ends there.
  session->connect(kRosterAccount);
  roster.refreshRoster();
  EXPECT_TRUE(transports.last().sent.isEmpty());
}

// Carol is on the roster without a subscription and Dave is not on it at all; both requests are
// recorded. The pushes then treat them differently: removing Carol leaves her request open, while
// "from" for Dave means he already sees the user's presence, which settles his.
TEST_F(JabberRosterTest, PushesUpdateInPlaceRemoveAndSettleRequests) {
  goOnline("<item jid='bob@example.com' name='Bob' subscription='to'/>"
           "<item jid='carol@example.com' subscription='none'/>");
  presence("from='carol@example.com/pc' type='subscribe'");
  presence("from='dave@example.com/pc' type='subscribe'");
  presence("from='bob@example.com/phone'", "here");
  ASSERT_EQ(requestAddresses(), (QStringList{"carol@example.com", "dave@example.com"}));

  // A renamed contact stays in place and keeps its online state.
  push("<item jid='bob@example.com' name='Bobby' subscription='to'><group>G</group></item>");
  // Removal drops the contact and its resources but not its request.
  push("<item jid='carol@example.com' subscription='remove'/>");
  // Sharing presence with someone answers their request.
  push("<item jid='dave@example.com' subscription='from'/>");

  // Bob keeps the first place although he was renamed, and the online state and text from his
  // phone survive the push, which carries neither. Dave is appended.
  EXPECT_EQ(rosterSummary(roster.contacts()),
            (QStringList{R"(bob@example.com "Bobby" to online [G] "here")",
                         R"(dave@example.com "dave@example.com" from [] "")"}));
  EXPECT_EQ(requestAddresses(), QStringList{"carol@example.com"});
  EXPECT_EQ(*storedRequests(), roster.requests());
  EXPECT_EQ(*storedContacts(), roster.contacts());
  // Carol comes back without her old resource.
  push("<item jid='carol@example.com'/>");
  EXPECT_FALSE(roster.contact("carol@example.com")->isOnline);
}

TEST_F(JabberRosterTest, ContactsFollowTheirResourcesAndGoOfflineWhenTheConnectionStops) {
  goOnline("<item jid='bob@example.com' name='Bob' subscription='both'/>");
  presence("from='bob@example.com/phone'", "On the road");
  // Sent without a status element. The laptop then counts with an empty text, which sorts before
  // "On the road", so no text is shown although Bob is online.
  presence("from='bob@example.com/laptop'");
  EXPECT_TRUE(roster.contact("bob@example.com")->isOnline);
  EXPECT_EQ(roster.contact("bob@example.com")->statusMessage, "");
  // The chat's view of the same contact, with the initials "B" made from his name.
  const JabberChatContact shownBob{"bob@example.com", "Bob", "B", true};
  EXPECT_EQ(roster.chatContact("bob@example.com"), shownBob);

  presence("from='bob@example.com/laptop' type='unavailable'");
  EXPECT_EQ(roster.contact("bob@example.com")->statusMessage, "On the road");
  // An unknown resource going away changes nothing.
  presence("from='bob@example.com/tablet' type='unavailable'");
  EXPECT_TRUE(roster.contact("bob@example.com")->isOnline);
  presence("from='bob@example.com/phone' type='unavailable'");
  EXPECT_FALSE(roster.contact("bob@example.com")->isOnline);
  EXPECT_EQ(roster.contact("bob@example.com")->statusMessage, "");

  presence("from='bob@example.com/phone'", "back");
  // Counted from here, so that exactly one publish can be asked of the stranger's presence and
  // none of the ignored type.
  const int before = publishes;
  // Presence of someone not in the roster still republishes (a conversation may show it).
  presence("from='zed@example.com/x'");
  EXPECT_EQ(publishes, before + 1);
  // A type this client does not act on is ignored.
  presence("from='bob@example.com/phone' type='probe'");
  EXPECT_EQ(publishes, before + 1);

  // Told to the roster directly. The session still counts as connected, which is why the refresh
  // below can go out without a new attempt.
  roster.connectionStopped();
  EXPECT_EQ(rosterSummary(roster.contacts()), QStringList{R"(bob@example.com "Bob" both [] "")"});
  // The resources went too: a new result after reconnecting shows him offline.
  roster.refreshRoster();
  push("<item jid='bob@example.com' name='Bob' subscription='both'/>");
  EXPECT_FALSE(roster.contact("bob@example.com")->isOnline);
}

// The texts go to resources r1, r2 and so on in this order; the last field is the one text
// expected to be shown.
struct StatusOrderCase {
  const char *name;
  QStringList statuses;
  QString shown;
};

void PrintTo(const StatusOrderCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberRosterStatusOrderTest : public JabberRosterFixture,
                                    public ::testing::WithParamInterface<StatusOrderCase> {};

// Each text needs a resource of its own, because a second presence from the same resource would
// replace the first and leave no choice to make.
TEST_P(JabberRosterStatusOrderTest, TheSmallestStatusTextIsShown) {
  goOnline("<item jid='bob@example.com' subscription='both'/>");
  int resource = 0;
  for (const QString &status : GetParam().statuses)
    presence(QStringLiteral("from='bob@example.com/r%1'").arg(++resource), status);
  EXPECT_EQ(roster.contact("bob@example.com")->statusMessage, GetParam().shown);
}

// In the first case Z (U+005A) comes before a (U+0061), so "Zebra" is shown; an order that ignores
// case would pick "apple". In the last one the emoji's first UTF-16 unit is D83D, below FF21, so
// comparing units would pick the emoji.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberRosterStatusOrderTest,
    ::testing::Values(
        StatusOrderCase{"UpperCaseBeforeLowerCase", {"apple", "Zebra"}, "Zebra"},
        // Composed, é (U+00E9) sorts after f; decomposed it would start with e.
        StatusOrderCase{"ComparedComposed", {QString::fromUtf16(u"e\u0301t\u00E9"), "f"}, "f"},
        // By scalar an emoji (U+1F600) sorts after U+FF21, though its UTF-16 unit is smaller.
        StatusOrderCase{"ByScalarNotByUtf16",
                        {QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF21")},
                        QString::fromUtf16(u"\uFF21")}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberRosterTest, SubscriptionRequestsAreRecordedUpdatedAndWithdrawn) {
  goOnline("<item jid='fran@example.com' subscription='from'/>"
           "<item jid='gus@example.com' subscription='to'/>");
  // Taken before the clock moves on, to tell the time of the first request from that of the repeat
  // a minute later.
  const QDateTime first = clock;
  presence("from='erin@example.com/pc' type='subscribe'", QString(600, u'x'));
  clock = clock.addSecs(60);
  presence("from='erin@example.com/other' type='subscribe'", "please");
  // Someone who already sees the user's presence asks for nothing new.
  presence("from='fran@example.com' type='subscribe'", "again");
  presence("from='gus@example.com' type='subscribe'");

  ASSERT_EQ(roster.requests().size(), 2);
  // The repeat from another resource is the same request, since only the bare address counts. It
  // takes the newer text but keeps its place and the time it was first received.
  EXPECT_EQ(roster.requests()[0], (JabberSubscriptionRequest{"erin@example.com", first, "please"}));
  // "to" lets the user see Gus and not the reverse, so his request is a real one, unlike Fran's.
  // It bears the later time and, having no status, an empty message.
  EXPECT_EQ(roster.requests()[1], (JabberSubscriptionRequest{"gus@example.com", clock, ""}));
  EXPECT_EQ(*storedRequests(), roster.requests());

  presence("from='hank@example.com' type='subscribe'", QString(600, u'y'));
  // Messages are cut to 500 characters. Erin's long one cannot show this, as "please" has replaced
  // it.
  EXPECT_EQ(roster.requests().last().message, QString(500, u'y'));

  // Answers to the user's own requests do not touch the requests of others.
  presence("from='erin@example.com' type='subscribed'");
  presence("from='erin@example.com' type='unsubscribed'");
  EXPECT_EQ(roster.requests().size(), 3);
  presence("from='erin@example.com/pc' type='unsubscribe'");
  EXPECT_EQ(requestAddresses(), (QStringList{"gus@example.com", "hank@example.com"}));
  EXPECT_EQ(*storedRequests(), roster.requests());
  // The roster request was taken off the record when goOnline() answered it, so any stanza left
  // here would be one the requests had caused.
  EXPECT_EQ(sentStanzas(), QStringList()) << "requests are not answered by themselves";

  presence("from='nobody@example.com/x' type='error'");
  // The error names the bare address, without the resource "/x" it came from.
  EXPECT_EQ(roster.requestError(),
            "A Jabber request to nobody@example.com was rejected or could not be delivered. "
            "Check the address and try again.");
}

// The account as the user typed it, and the full address with resource that the stanzas carry.
struct OwnAddressCase {
  const char *name;
  QString account;
  QString from;
};

void PrintTo(const OwnAddressCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberRosterOwnAddressTest : public JabberRosterFixture,
                                   public ::testing::WithParamInterface<OwnAddressCase> {};

// However the account's address was typed, its own resources are the user's other clients,
// never a contact or someone asking.
TEST_P(JabberRosterOwnAddressTest, TheAccountsOwnResourcesAreNotContacts) {
  goOnline({}, {GetParam().account, "", 5222, "secret"});
  // The own address is put on the roster first. Without an entry there would be nothing that the
  // presence below could wrongly turn online.
  push("<item jid='" + GetParam().from.section('/', 0, 0) + "' subscription='both'/>");
  presence("from='" + GetParam().from + "'", "other client");
  presence("from='" + GetParam().from + "' type='subscribe'");
  EXPECT_TRUE(roster.requests().isEmpty());
  // The entry stays listed, since the server's roster has it, but it neither goes online nor
  // leaves a request.
  ASSERT_EQ(roster.contacts().size(), 1);
  EXPECT_FALSE(roster.contacts()[0].isOnline);
}

// In the last case both parts differ in case outside ASCII, Å against å in the name and ä against
// Ä in the domain, so folding only ASCII letters would take the two for different people.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberRosterOwnAddressTest,
    ::testing::Values(
        OwnAddressCase{"SameText", "alice@example.com", "alice@example.com/laptop"},
        OwnAddressCase{"TypedInCapitals", "Alice@Example.COM", "alice@example.com/laptop"},
        OwnAddressCase{"Internationalised", QString::fromUtf16(u"\u00C5lice@Ex\u00E4mple.test"),
                       QString::fromUtf16(u"\u00E5lice@ex\u00C4mple.test/phone")}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// The session takes roster pushes from the account's own bare address in any spelling, and not
// from the domain or another resource; it answers those it takes.
TEST(JabberRosterPushSender, ThePushFromTheOwnBareAddressIsAcceptedInAnySpelling) {
  // Whether a push from this sender gets a reply, which is how a test can tell from outside that
  // the session took it.
  struct Case {
    QString from;
    bool answered;
  };
  const QString account = QString::fromUtf16(u"\u00C5lice@Ex\u00E4mple.test");
  const QList<Case> cases{
      {QString::fromUtf16(u"\u00E5lice@ex\u00C4mple.test"), true},
      {account, true},
      {QString::fromUtf16(u"ex\u00E4mple.test"), false},
      {QString::fromUtf16(u"\u00E5lice@ex\u00E4mple.test/phone"), false},
      {"mallory@evil.test", false},
  };
  for (const Case &c : cases) {
    // A fresh session for each sender, so that a reply to one push cannot be counted for the next.
    testsupport::TempPreferences preferences;
    ScriptedTransports transports;
    JabberSession session(*preferences, transports.factory());
    session.connect(JabberAccount{account, "", 5222, "secret"});
    transports.last().report(JabberTransportEvent::connected());
    // Drops whatever the session wrote while coming online, so that the count below is the reply
    // to the push alone.
    transports.last().sent.clear();
    session.receive("<iq type='set' id='push-1' from='" + c.from +
                    "'><query xmlns='jabber:iq:roster'><item jid='bob@example.com'/></query></iq>");
    EXPECT_EQ(transports.last().sent.size(), c.answered ? 1 : 0) << c.from.toStdString();
  }
}

TEST_F(JabberRosterTest, StoredUnderTheNormalisedAddressAndLoadedOffline) {
  goOnline("<item jid='bob@example.com' name='Bob' subscription='both'/>",
           {"Alice@EXAMPLE.com", "", 5222, "secret"});
  presence("from='bob@example.com/phone'", "here");
  push("<item jid='bob@example.com' name='Bob' subscription='both'/>");
  presence("from='carol@example.com' type='subscribe'", "hi");
  ASSERT_TRUE(storedContacts().has_value());
  EXPECT_TRUE((*storedContacts())[0].isOnline) << "the roster is saved as it is";

  int otherPublishes = 0;
  JabberSession other(*preferences, transports.factory());
  JabberRoster reloaded(*preferences, rosterLinkTo(other, otherPublishes));
  // Needed before loading though the attempt never gets online: the link knows no address until
  // the session has an account, and the storage keys are built from it.
  other.connect(JabberAccount{"alice@example.com", "", 5222, "secret"});
  reloaded.loadContacts();
  reloaded.loadRequests();
  // Bob was stored as online with the text "here" and is loaded offline with none, because no
  // resource of his is known yet. The requests come back unchanged.
  EXPECT_EQ(rosterSummary(reloaded.contacts()), QStringList{R"(bob@example.com "Bob" both [] "")"});
  EXPECT_EQ(reloaded.requests(), roster.requests());
}

TEST_F(JabberRosterTest, PushesAreSavedOnceAtTheEndOfTheTurnWithTheRosterAsItIsThen) {
  goOnline("<item jid='bob@example.com' name='Bob' subscription='both'/>");
  // Run before counting starts, so that this save is not mistaken for one caused by the pushes.
  QCoreApplication::processEvents(); // the result's own save
  const QString key = QLatin1String(JabberRoster::rosterKeyPrefix) + "alice@example.com";
  int writes = 0;
  // Counts only writes to the roster's own key; a change to other preferences does not matter
  // here.
  QObject::connect(preferences.preferences.get(), &Preferences::changed,
                   [&](const QString &written) { writes += written == key ? 1 : 0; });

  push("<item jid='carol@example.com' name='Carol' subscription='both'/>");
  push("<item jid='dave@example.com' name='Dave' subscription='both'/>");
  // After the last push, still in the turn.
  presence("from='bob@example.com/phone'", "here");
  EXPECT_EQ(writes, 0);
  // Reading turns the event loop, which brings the single write for both pushes.
  const std::optional<QList<JabberContact>> stored = storedContacts();
  EXPECT_EQ(writes, 1);
  ASSERT_TRUE(stored.has_value());
  // Bob is stored online although his presence came after the last push: the save takes the roster
  // as it is when it runs, not as it was when the push asked for it.
  EXPECT_EQ(rosterSummary(*stored), (QStringList{R"(bob@example.com "Bob" both online [] "here")",
                                                 R"(carol@example.com "Carol" both [] "")",
                                                 R"(dave@example.com "Dave" both [] "")"}));

  // A load in the same turn reads what is due, not the bytes of the turn before.
  push("<item jid='erin@example.com' name='Erin'/>");
  // The load must first write the save still due. Otherwise it would read the three contacts of
  // the turn before and Erin would be lost; instead there are four contacts and a second write.
  roster.loadContacts();
  EXPECT_EQ(roster.contacts().size(), 4);
  EXPECT_EQ(writes, 2);
}

// One encoder goes through all the steps, so whatever it carries over from one list must not show
// in the bytes of the next. The codec, which starts afresh each time, gives the bytes to match.
TEST(JabberRosterEncoder, WritesWhatEncodingTheWholeListWrites) {
  const JabberContact bob{"bob@example.com", "Bob", "", false, "both", false, {}};
  // Beside the presence, this value holds quotes, an accented letter and a line separator, so
  // escaping is compared as well.
  const JabberContact bobOnline{"bob@example.com",
                                "Bob",
                                "on \"the\" road",
                                true,
                                "both",
                                false,
                                {"Work", QString::fromUtf16(u"caf\u00E9 \u2028")}};
  const JabberContact carol{"carol@example.com", "", "", false, "none", true, {}};
  const JabberContact carolRenamed{"carol@example.com", "Carol <3", "", false, "to", false, {}};
  // The order matters, as each list is a change to the one before: a contact altered, added,
  // moved, doubled, dropped and brought back.
  const QList<std::pair<const char *, QList<JabberContact>>> steps{
      {"empty", {}},
      {"one", {bob}},
      {"its presence changed", {bobOnline}},
      {"another added", {bobOnline, carol}},
      {"reordered and renamed", {carolRenamed, bob}},
      {"the same address twice", {bob, bob}},
      {"all gone", {}},
      {"back after being forgotten", {carol}},
  };
  JabberRosterEncoder encoder;
  for (const auto &[name, contacts] : steps)
    EXPECT_EQ(encoder.encodeContacts(contacts), JabberRosterCodec::encodeContacts(contacts))
        << name;
}

TEST_F(JabberRosterTest, AnUnreadableStoredRosterShowsNothingUntilTheFirstResult) {
  const QString key = QLatin1String(JabberRoster::rosterKeyPrefix) + "alice@example.com";
  const QString requestsKey = QLatin1String(JabberRoster::requestsKeyPrefix) + "alice@example.com";
  // One entry lacks a field: the whole list is refused.
  const QByteArray unreadable = R"([{"jid":"bob@example.com","displayName":"Bob",
      "statusMessage":"","isOnline":false,"subscription":"both","subscriptionPending":false,
      "groups":[]},{"jid":"carol@example.com"}])";
  // Stored before connecting, because the fixture loads both lists at the start of the attempt.
  preferences->setBytes(key, unreadable);
  preferences->setBytes(requestsKey, "not json");
  connectAndAskRoster();
  EXPECT_TRUE(roster.contacts().isEmpty());
  EXPECT_TRUE(roster.requests().isEmpty());
  // Neither the failed load nor the roster request may write over the old bytes; only a roster
  // that has arrived does.
  EXPECT_EQ(preferences->bytesValue(key), unreadable) << "kept until a roster replaces it";

  replyToLast("<query xmlns='jabber:iq:roster'><item jid='dave@example.com'/></query>");
  ASSERT_TRUE(storedContacts().has_value());
  EXPECT_EQ(storedContacts()->size(), 1);
}

TEST(JabberRosterCodec, ReadsTheStoredFieldsIgnoringOthers) {
  const QByteArray json = R"([{"jid":"bob@example.com","displayName":"Bob","statusMessage":"x",
      "isOnline":true,"subscription":"to","subscriptionPending":true,"groups":["A","B"],
      "extra":1}])";
  const auto contacts = JabberRosterCodec::decodeContacts(json);
  ASSERT_TRUE(contacts.has_value());
  EXPECT_EQ(*contacts,
            (QList<JabberContact>{{"bob@example.com", "Bob", "x", true, "to", true, {"A", "B"}}}));

  const auto requests = JabberRosterCodec::decodeRequests(
      R"([{"jid":"erin@example.com","receivedAt":1.5,"message":"hi","other":null}])");
  ASSERT_TRUE(requests.has_value());
  // The number counts seconds from the start of 2001 in UTC, so 1.5 is one second and 500
  // milliseconds past that midnight. The round trip below must keep the half second too.
  EXPECT_EQ(requests->at(0).receivedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));
  EXPECT_EQ(JabberRosterCodec::decodeRequests(JabberRosterCodec::encodeRequests(*requests)),
            requests);
  // A missing field makes the whole list unreadable rather than leaving a default value in it. The
  // same goes for an object where an array is expected.
  EXPECT_EQ(JabberRosterCodec::decodeRequests(R"([{"jid":"erin@example.com","message":""}])"),
            std::nullopt);
  EXPECT_EQ(JabberRosterCodec::decodeContacts(R"({"jid":"bob@example.com"})"), std::nullopt);
}

// A first letter is what a reader sees as one character: e with a combining accent stays whole and
// becomes a capital with its accent, and an emoji is not split into its two UTF-16 units. Extra
// spaces give no empty words, a third word is ignored, and a name without any word gives "?".
TEST(JabberContactInitials, FirstLettersOfTheFirstTwoWords) {
  const QList<std::pair<QString, QString>> cases{
      {"ann lee", "AL"},
      {"ann", "A"},
      {"  ann   lee  smith ", "AL"},
      {"ann\tlee", "A"}, // only spaces separate words
      {"   ", "?"},
      {"", "?"},
      {QString::fromUtf16(u"\u00E9lan vital"), QString::fromUtf16(u"\u00C9V")},
      {QString::fromUtf16(u"e\u0301lan"), QString::fromUtf16(u"E\u0301")},
      {QString::fromUtf16(u"\U0001F600 x"), QString::fromUtf16(u"\U0001F600X")},
  };
  for (const auto &[name, initials] : cases) {
    JabberContact contact;
    contact.displayName = name;
    EXPECT_EQ(contact.initials(), initials) << name.toStdString();
  }
}

// Tab, line feed and carriage return are the control characters XML allows, so they stay. A
// surrogate is dropped only when it is not part of a proper pair, and the last case keeps a valid
// pair along with U+FFFD and a private-use character.
TEST(JabberTextForbiddenCharacters, OnlyWhatXmlCannotCarryIsStripped) {
  const QList<std::pair<QString, QString>> cases{
      {QString(QChar(0x00)) + "a", "a"},
      {"a" + QString(QChar(0x08)) + QChar(0x0B) + QChar(0x0C) + QChar(0x0E) + QChar(0x1F), "a"},
      {QString::fromUtf16(u"a\uFFFEb\uFFFF"), "ab"},
      {QString("a") + QChar(0xD83D) + "b", "ab"},   // lone high surrogate
      {QString("a") + QChar(0xDE00), "a"},          // lone low surrogate
      {QString(QChar(0xDE00)) + QChar(0xD83D), ""}, // a pair the wrong way
      {QString::fromUtf16(u"\t\n\r \uFFFD\uE000\U0001F600"),
       QString::fromUtf16(u"\t\n\r \uFFFD\uE000\U0001F600")},
  };
  for (const auto &[text, kept] : cases) {
    EXPECT_EQ(JabberText::withoutForbiddenXmlCharacters(text), kept);
    // The test for forbidden characters must agree with the stripping: true exactly when stripping
    // changes the text.
    EXPECT_EQ(JabberText::containsForbiddenXmlCharacters(text), text != kept);
  }
}

// Hands the path of the preferences file to the child process, so that parent and child work on
// the same one.
constexpr auto rosterRestartVariable = "QUORVEX_JABBER_ROSTER_PREFERENCES";

// The child's part: a roster result and a request arrive and the turn ends; in the next turn
// another asks, the first asks again and a third asks and takes it back; then the process ends
// without any destructor running once the preferences' writer has caught up, so only what the
// turns wrote is on disk.
[[noreturn]] void keepRosterAndExit(const QString &path) {
  auto *preferences = new Preferences(path);
  ScriptedTransports *transports = new ScriptedTransports;
  auto *session = new JabberSession(*preferences, transports->factory());
  int *publishes = new int(0);
  auto *roster = new JabberRoster(*preferences, rosterLinkTo(*session, *publishes));
  session->connect(JabberAccount{"alice@example.com", "", 5222, "secret"});
  transports->last().report(JabberTransportEvent::connected());
  transports->last().sent.clear();
  roster->refreshRoster();
  // The session completes a request only by a reply with the same id, so it is read back from what
  // was sent.
  const QString id = rosterStanza(transports->last().sent.takeLast()).attribute("id");
  session->receive("<iq type='result' id='" + id +
                   "'><query xmlns='jabber:iq:roster'><item jid='bob@example.com' name='Bob' "
                   "subscription='to'><group>Work</group></item></query></iq>");
  roster->receivePresence(
      rosterStanza("<presence from='carol@example.com/pc' type='subscribe'><status>hello"
                   "</status></presence>"));
  // Ends the first turn, so that Bob and Carol's request are saved before the next changes arrive.
  // The second turn then alters a list that has been stored once.
  QCoreApplication::processEvents();
  for (const char *presence :
       {"<presence from='dave@example.com' type='subscribe'><status>hi</status></presence>",
        "<presence from='carol@example.com/pc' type='subscribe'><status>hello again</status>"
        "</presence>",
        "<presence from='erin@example.com' type='subscribe'/>",
        "<presence from='erin@example.com' type='unsubscribe'/>"})
    roster->receivePresence(rosterStanza(presence));
  QCoreApplication::processEvents();
  // The order counts: what is set is handed over first, then the wait lasts until the writer has
  // finished. Exiting without the wait could cut a write short.
  preferences->sync();
  preferences->waitForWrites();
  // Ends without exit handlers or static destructors, so no late save can stand in for one a turn
  // should have made.
  std::_Exit(0);
}

TEST(JabberRosterAcrossRestart, TheRosterAndTheRequestsAreThereAfterARestart) {
  // The child runs this same test by its filter, enters here and never returns, so the code below
  // is the parent's alone.
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD"))
    keepRosterAndExit(qEnvironmentVariable(rosterRestartVariable));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.conf"));
  // Waits for the child to end, so the file is complete before it is opened below.
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral("JabberRosterAcrossRestart.*"),
                                               {{rosterRestartVariable, path}}));

  Preferences restarted(path);
  ScriptedTransports transports;
  JabberSession session(restarted, transports.factory());
  int publishes = 0;
  JabberRoster roster(restarted, rosterLinkTo(session, publishes));
  // Gives the loads an address for their keys. The transport never reports a connection, so
  // everything shown below comes from the file.
  session.connect(JabberAccount{"alice@example.com", "", 5222, "secret"});
  roster.loadContacts();
  roster.loadRequests();
  EXPECT_EQ(rosterSummary(roster.contacts()), QStringList{R"(bob@example.com "Bob" to [Work] "")"});
  // Carol keeps her first place with the newer text, Dave follows, and Erin, who asked and
  // withdrew within one turn, is not there.
  ASSERT_EQ(roster.requests().size(), 2);
  EXPECT_EQ(roster.requests()[0].jid, "carol@example.com");
  EXPECT_EQ(roster.requests()[0].message, "hello again");
  EXPECT_EQ(roster.requests()[1].jid, "dave@example.com");
  EXPECT_EQ(roster.requests()[1].message, "hi");
}

} // namespace
