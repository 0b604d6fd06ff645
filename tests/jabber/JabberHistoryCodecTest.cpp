/*
 * Checks that a table of Jabber conversations turns into JSON and back without loss, and that an
 * encoder which keeps its work between saves agrees with one that starts afresh. The incremental
 * tests share a pattern: change the table, tell the encoder which conversations changed and from
 * which message index on, then compare its joined pieces with a one-shot encoding of the same
 * table. Work may also be done ahead of the save, in which case the save itself is given an empty
 * set of changes. The last group feeds the decoder JSON with one thing altered at a time and
 * expects a refusal with an error text, or a table where the alteration is allowed.
 */
#include "jabber/JabberHistoryCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The text should end in Z: without an offset Qt reads it as local time, and the moment would then
// depend on the machine's time zone.
QDateTime utcAt(const char *text) {
  return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toUTC();
}

// All messages made here carry the same date, so tests tell them apart by id, text and state.
// Leaving out the last argument gives a message with no remote id, which is not the same as one
// whose remote id is an empty string.
JabberStoredMessage storedMessage(const QString &id, const QString &text, bool outgoing,
                                  MessageDeliveryState delivery,
                                  std::optional<QString> remoteID = std::nullopt) {
  return JabberStoredMessage{
      id, std::move(remoteID), text, utcAt("2024-05-01T10:00:00.250Z"), outgoing, delivery};
}

// Between them the two conversations set each of the four flags once, and cover a message with a
// remote id, one without, and an empty message list. Tests rely on the positions: ann's message 0
// is outgoing and sent, message 1 is incoming.
JabberConversationTable sampleTable() {
  JabberConversation annConversation;
  annConversation.jid = QStringLiteral("ann@example.com");
  annConversation.messages = {
      storedMessage(QStringLiteral("2F1C6A0E-4C55-4E0A-9A0B-5B9C2F1D0E01"), QStringLiteral("hi"),
                    true, MessageDeliveryState::sent,
                    QStringLiteral("2F1C6A0E-4C55-4E0A-9A0B-5B9C2F1D0E01")),
      storedMessage(QStringLiteral("2F1C6A0E-4C55-4E0A-9A0B-5B9C2F1D0E02"),
                    QStringLiteral("\"quoted\" \\ and \u00E9"), false, MessageDeliveryState::none),
  };
  annConversation.lastActivity = utcAt("2024-05-01T10:00:01.500Z");
  annConversation.unreadCount = 2;
  annConversation.draft = QStringLiteral("draft text");
  annConversation.muted = true;
  annConversation.markedUnread = true;
  JabberConversation bobConversation;
  bobConversation.jid = QStringLiteral("bob@example.org");
  // One and a half seconds after the start of 2001, so that the written number can be checked as
  // plain 1.5.
  bobConversation.lastActivity = utcAt("2001-01-01T00:00:01.500Z");
  bobConversation.pinned = true;
  bobConversation.archived = true;
  // Each key equals the jid inside its conversation, which lets the tests use either to find an
  // entry.
  return {{annConversation.jid, annConversation}, {bobConversation.jid, bobConversation}};
}

// A set leaves the order of members out of the comparison, while an extra member fails it just as
// a missing one does.
QSet<QString> memberNames(const QJsonObject &object) {
  const QStringList names = object.keys();
  return QSet<QString>(names.cbegin(), names.cend());
}

TEST(JabberHistoryCodec, WritesTheDocumentedMembersAndReadsThemBack) {
  const JabberConversationTable table = sampleTable();
  const std::optional<QByteArray> bytes = JabberHistoryCodec::encode(table, nullptr);
  ASSERT_TRUE(bytes);
  // A line break inside a text is written as an escape, so a raw newline byte could only come from
  // indented output.
  EXPECT_FALSE(bytes->contains('\n')) << "compact JSON";

  // Read with Qt's own parser and not with decode, so that a mistake made alike in both directions
  // of the codec would still show.
  const QJsonObject top = QJsonDocument::fromJson(*bytes).object();
  const QJsonObject bobObject = top.value(QStringLiteral("bob@example.org")).toObject();
  // Bob has no messages and no draft set here, yet all nine members are expected: the decoder
  // fails on a missing one, so empty values must be written too.
  EXPECT_EQ(memberNames(bobObject),
            (QSet<QString>{"jid", "messages", "lastActivity", "unreadCount", "draft", "muted",
                           "archived", "pinned", "markedUnread"}));
  EXPECT_DOUBLE_EQ(bobObject.value(QStringLiteral("lastActivity")).toDouble(), 1.5)
      << "seconds since 2001-01-01 UTC";
  const QJsonArray messages =
      top.value(QStringLiteral("ann@example.com")).toObject().value("messages").toArray();
  ASSERT_EQ(messages.size(), 2);
  const QJsonObject sent = messages[0].toObject();
  // This message has a remote id and thus all six members; the other one below shows the only
  // member that may be absent.
  EXPECT_EQ(memberNames(sent),
            (QSet<QString>{"id", "remoteID", "text", "date", "outgoing", "delivery"}));
  EXPECT_EQ(sent.value(QStringLiteral("delivery")).toString(), QStringLiteral("sent"));
  EXPECT_FALSE(messages[1].toObject().contains(QStringLiteral("remoteID")))
      << "an absent remote id is left out";

  EXPECT_EQ(JabberHistoryCodec::decode(*bytes, nullptr), table);
}

// Texts come back exactly as they were, whatever they hold; a zero-width no-break space at the
// start of one is a character of the text, not a byte order mark to drop.
TEST(JabberHistoryCodec, TextsReadBackWithEveryCharacterTheyHeld) {
  // The unpaired surrogate has no valid UTF-8 form and the NUL could end a C string early, so both
  // are put in as single QChars.
  const QString texts[] = {
      QStringLiteral("\uFEFFbegins with a zero-width no-break space"),
      QStringLiteral("an emoji \U0001F600 and \u00E9, \u20AC"),
      QString(QChar(0xD800)) + QStringLiteral(" an unpaired surrogate"),
      QStringLiteral("control\ncharacters\t\u0001 and a NUL ") + QChar(0),
      QStringLiteral("\"quotes\" \\ backslashes / slashes"),
  };
  JabberConversationTable table;
  for (const QString &text : texts) {
    JabberConversation conversation;
    // The text leads the jid, and the jid is also the table key, so the same characters are tried
    // at the start of an object key as well as in values.
    conversation.jid = text + QStringLiteral("@example.org");
    conversation.draft = text;
    conversation.lastActivity = utcAt("2024-05-01T10:00:00.250Z");
    // The text serves as id, body and remote id at once, so that every string member of a message
    // is covered.
    conversation.messages = {storedMessage(text, text, true, MessageDeliveryState::sent, text)};
    table.insert(conversation.jid, conversation);
  }
  const std::optional<QByteArray> bytes = JabberHistoryCodec::encode(table, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(JabberHistoryCodec::decode(*bytes, nullptr), table);
}

// The kept pieces must add up to what a fresh encoding of the same table writes.
TEST(JabberHistoryCodec, TheEncoderThatKeepsItsWorkWritesWhatAFreshOneWrites) {
  JabberConversationTable table = sampleTable();
  JabberHistoryEncoder encoder;
  // Maps a conversation's key to the index of the first message that may have changed; 0 means the
  // whole list has to be encoded.
  QHash<QString, qsizetype> all;
  for (const QString &key : table.keys())
    all.insert(key, 0);
  // This first save fills the encoder with pieces. The checks below are about what the second save
  // reuses, replaces and drops.
  ASSERT_TRUE(encoder.encode(table, all, nullptr));

  const QString annKey = QStringLiteral("ann@example.com");
  table[annKey].messages.append(
      storedMessage(QStringLiteral("2F1C6A0E-4C55-4E0A-9A0B-5B9C2F1D0E03"), QStringLiteral("new"),
                    true, MessageDeliveryState::sending));
  // Touching message 0 is why ann is named with 0 below; the appended message alone would have
  // allowed the index 2.
  table[annKey].messages[0].delivery = MessageDeliveryState::failed;
  table[annKey].unreadCount = 0;
  // The removal is not reported to the encoder, as the changes below name only ann and carol. The
  // expected bytes hold no bob, so the encoder has to go by the table for which conversations
  // exist.
  table.remove(QStringLiteral("bob@example.org"));
  JabberConversation carol;
  carol.jid = QStringLiteral("carol@example.net");
  carol.lastActivity = utcAt("2024-06-01T00:00:00Z");
  table.insert(carol.jid, carol);

  const std::optional<DataPieces> kept =
      encoder.encode(table, {{annKey, 0}, {carol.jid, 0}}, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->join(), JabberHistoryCodec::encode(table, nullptr));
  EXPECT_EQ(JabberHistoryCodec::decode(kept->join().value(), nullptr), table);
  // Unchanged conversations are not looked at again: one not named keeps its old bytes.
  table[annKey].draft = QStringLiteral("not named as changed");
  // Callers therefore have to name every conversation they change, or the change stays out of the
  // save. Here the table and the bytes differ on purpose, and the result must equal the earlier
  // pieces.
  EXPECT_EQ(encoder.encode(table, {}, nullptr), kept);
}

// The kept JSON is patched in place across saves: each save after a change in the middle, at
// the end, or after the list grew or shrank, must still read back as the table, with the
// messages in one run, in runs of one message each, and in runs of a few.
class JabberHistoryRuns : public testing::TestWithParam<qsizetype> {};

INSTANTIATE_TEST_SUITE_P(RunSizes, JabberHistoryRuns, testing::Values(qsizetype(64 * 1024), 1, 150),
                         [](const testing::TestParamInfo<qsizetype> &runs) {
                           // GoogleTest allows only letters, digits and underscores in such a
                           // name, and each must be unique; the first value gives
                           // runsOfUpTo65536Bytes.
                           return "runsOfUpTo" + std::to_string(runs.param) + "Bytes";
                         });

// The encoder writes its JSON itself: the bytes of a conversation are the ones QJsonDocument
// writes for the same object, so that a history written before reads and compares the same.
// (One conversation: the conversations follow one another in the table's order.)
TEST(JabberHistoryCodec, TheBytesAreTheOnesAJsonDocumentWrites) {
  JabberConversationTable table = sampleTable();
  table.remove(QStringLiteral("bob@example.org"));
  JabberConversation &ann = table[QStringLiteral("ann@example.com")];
  // Control characters with a short escape and without one, a character beyond the 16-bit range, a
  // line separator, an unpaired surrogate and an empty text: the places where two JSON writers
  // could choose different bytes.
  const QString texts[] = {QStringLiteral("ctl \x01\x1f\t\n\r\b\f end"),
                           QString::fromUtf8("\xf0\x9f\x98\x80 \u2028 \xc3\xbf"),
                           QStringLiteral("lone ") + QChar(0xd800), QString()};
  int n = 0;
  for (const QString &text : texts) {
    // The last argument makes a remote id that is set even for the empty text, so that message has
    // the member with an empty value.
    ann.messages.append(storedMessage(QStringLiteral("ID-%1").arg(n), text, n % 2 == 0,
                                      MessageDeliveryState::read, text));
    ++n;
  }
  // The other dates come out as 736250400.25 seconds and this one as 736250400, so numbers with
  // and without a fraction are both compared.
  ann.messages.last().date = utcAt("2024-05-01T10:00:00.000Z"); // a whole number of seconds
  const std::optional<QByteArray> bytes = JabberHistoryCodec::encode(table, nullptr);
  ASSERT_TRUE(bytes);
  // Parsing and writing again must change nothing. Qt writes object members sorted by key, so this
  // also holds the encoder to that order, along with Qt's escapes and number format.
  EXPECT_EQ(*bytes, QJsonDocument::fromJson(*bytes).toJson(QJsonDocument::Compact));
}

// A history just loaded is handed over whole and encoded a slice per call, while messages come
// and an earlier one changes between the calls: the save writes what a fresh encoder writes.
TEST(JabberHistoryCodec, AHistoryJustLoadedIsPreparedASliceAtATime) {
  JabberConversationTable table = sampleTable();
  const QString annKey = QStringLiteral("ann@example.com");
  // With the two messages already there ann has five more than two full slices, so one call can't
  // finish her.
  for (int i = 0; i < 2 * JabberHistoryEncoder::sliceMessages + 3; ++i)
    table[annKey].messages.append(storedMessage(QStringLiteral("L-%1").arg(i),
                                                QStringLiteral("loaded %1").arg(i), false,
                                                MessageDeliveryState::none));
  QHash<QString, qsizetype> changed;
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    changed.insert(it.key(), 0);
  JabberHistoryEncoder encoder;
  int calls = 0;
  // The encoder takes what it has finished out of the changes and returns true while work is left.
  // The caller must go on recording new changes in the same hash between calls.
  while (encoder.prepare(table, changed)) {
    // A message comes, and the delivery state of one already encoded changes.
    JabberConversation &ann = table[annKey];
    ann.messages.append(storedMessage(QStringLiteral("N-%1").arg(calls), QStringLiteral("new"),
                                      true, MessageDeliveryState::sending));
    ann.messages[1].delivery = MessageDeliveryState::failed;
    // The entry may be gone or may stand at another index by now. Taking the smaller value keeps
    // work that is still due: 0 stays 0, since message 0 is not yet encoded, while 40 would drop
    // to 1 because message 1 has changed.
    const auto found = changed.find(annKey);
    if (found == changed.end())
      changed.insert(annKey, 1);
    else
      *found = std::min<qsizetype>(*found, 1);
    // Message 1 is named again on every turn, so an encoder that started over each time would
    // never finish; this bound turns such a loop into a failure.
    ASSERT_LT(++calls, 20);
  }
  // Only calls that left work behind are counted, so an encoder doing everything in its first call
  // would leave this at 0.
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(changed.isEmpty());
  // The changes are empty by now, so the save has to consist of what the calls above prepared.
  const std::optional<DataPieces> pieces = encoder.encode(table, changed, nullptr);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->join(), JabberHistoryCodec::encode(table, nullptr));
}

TEST_P(JabberHistoryRuns, TheKeptEncodingFollowsChangesAcrossManySaves) {
  JabberConversationTable table = sampleTable();
  const QString annKey = QStringLiteral("ann@example.com");
  const QString bobKey = QStringLiteral("bob@example.org");
  // Ann now has six messages: the two of the sample at 0 and 1, and ID-0 to ID-3 at 2 to 5. The
  // indexes in the steps below count on this.
  for (int i = 0; i < 4; ++i)
    table[annKey].messages.append(storedMessage(QStringLiteral("ID-%1").arg(i),
                                                QStringLiteral("message %1").arg(i), true,
                                                MessageDeliveryState::sending));
  JabberHistoryEncoder encoder(GetParam());
  ASSERT_TRUE(encoder.encode(table, {{annKey, 0}, {bobKey, 0}}, nullptr));
  // The same changes handed over ahead of each save, as a session does turn by turn.
  JabberHistoryEncoder prepared(GetParam());
  ASSERT_TRUE(prepared.encode(table, {{annKey, 0}, {bobKey, 0}}, nullptr));

  // Each change with the first message it may touch, as the conversations name it.
  using Delivery = MessageDeliveryState;
  // The index is a lower bound: messages before it must be untouched, but it may be smaller than
  // the first real change. Cutting the list to three messages is named with 0 although the first
  // three stay as they were.
  struct Step {
    const char *name;
    qsizetype firstChanged;
    std::function<void(JabberConversation &)> change;
  };
  // The steps build on one another and can't be reordered: the list goes from six messages to
  // seven, nine, three, none and one.
  const std::vector<Step> steps{
      {"a middle message is settled", 3,
       [](JabberConversation &c) { c.messages[3].delivery = Delivery::sent; }},
      {"an earlier and a later one, one longer and one shorter", 2,
       [](JabberConversation &c) {
         c.messages[2].delivery = Delivery::failed;
         c.messages[5].delivery = Delivery::sent;
       }},
      {"one appended and the first settled", 0,
       [](JabberConversation &c) {
         // Going from sent to failed makes the JSON of the first message two bytes longer, so
         // whatever follows it in the same run has to move.
         c.messages[0].delivery = Delivery::failed;
         c.messages.append(storedMessage(QStringLiteral("ID-9"), QStringLiteral("late"), false,
                                         Delivery::none, QStringLiteral("r9")));
       }},
      {"two appended, nothing before them touched", 7,
       [](JabberConversation &c) {
         // Seven messages stand before this step, so the index 7 is the old length and points at
         // the first new one.
         for (const char *id : {"ID-11", "ID-12"})
           c.messages.append(storedMessage(QString::fromLatin1(id), QStringLiteral("more"), true,
                                           Delivery::sending));
       }},
      {"the list cut short", 0, [](JabberConversation &c) { c.messages.resize(3); }},
      {"the list emptied", 0, [](JabberConversation &c) { c.messages.clear(); }},
      {"a new list begun", 0,
       [](JabberConversation &c) {
         c.messages.append(storedMessage(QStringLiteral("ID-10"), QStringLiteral("again"), true,
                                         Delivery::sending));
       }},
  };
  // Counts the runs given back deflated over all steps, to prove at the end that this path was
  // taken at all.
  qsizetype deflatedRuns = 0;
  for (const auto &[name, firstChanged, change] : steps) {
    change(table[annKey]);
    // Bob is not named after the first save, so his bytes come from the kept pieces in every step.
    const std::optional<DataPieces> pieces =
        encoder.encode(table, {{annKey, firstChanged}}, nullptr);
    ASSERT_TRUE(pieces) << name;
    EXPECT_EQ(pieces->join(), JabberHistoryCodec::encode(table, nullptr)) << name;
    EXPECT_EQ(JabberHistoryCodec::decode(pieces->join().value(), nullptr), table) << name;

    // A hash of its own, because prepare removes the entries it has dealt with. These lists are
    // short enough for a single call to leave it empty.
    QHash<QString, qsizetype> changed{{annKey, firstChanged}};
    prepared.prepare(table, changed);
    EXPECT_TRUE(changed.isEmpty()) << name;
    const std::optional<DataPieces> preparedPieces = prepared.encode(table, changed, nullptr);
    ASSERT_TRUE(preparedPieces) << name;
    // Work done ahead and work done during the save must give the same bytes, whether or not some
    // runs are held deflated.
    EXPECT_EQ(preparedPieces->join(), pieces->join()) << name;
    // The runs it handed out held deflated from now on, as a session holds them, so that the
    // next step's changes reach deflated runs.
    const QByteArrayList quiet = prepared.takeQuietRuns();
    // The deflated data goes back together with the runs it was made from. Joining must still
    // yield plain JSON, as the next step compares it with the other encoder's output.
    prepared.adoptDeflated(quiet, DataPieces::deflateEach(quiet));
    deflatedRuns += quiet.size();
  }
  EXPECT_GT(deflatedRuns, 0) << "no step reached a deflated run";
}

// A row expects to be refused unless it says otherwise, so only the harmless variations give a
// third value.
struct DamagedHistoryCase {
  std::string name;
  QByteArray json;
  bool decodes = false;
};

// GoogleTest finds this by its name and argument type, and prints the row's name where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const DamagedHistoryCase &c, std::ostream *out) {
  *out << c.name;
}

// Written without spaces, since the rows cut members out by their exact text.
constexpr auto goodMessage = R"({"id":"A","text":"t","date":1.5,"outgoing":true,)"
                             R"("delivery":"sent"})";

// A history with one conversation whose message is `message` and whose other members are
// `members` (the jid, then the rest).
QByteArray historyWith(const QByteArray &members, const QByteArray &message = goodMessage) {
  // The messages are put in after a comma, so the members passed in must not be empty or end with
  // a comma of their own.
  return R"({"a@b.c":{)" + members + R"(,"messages":[)" + message + "]}}";
}

// Has no comma at either end. To drop a member a row therefore takes the comma after it as well,
// or the one before it for markedUnread, which comes last.
constexpr auto allButMessages =
    R"("jid":"a@b.c","lastActivity":0,"unreadCount":0,"draft":"","muted":false,)"
    R"("archived":false,"pinned":false,"markedUnread":false)";

// Works on a copy, so the constant stays whole. The comma goes with the member to keep the JSON
// well formed: goodMessage without its id begins {"text":"t", and is refused for the missing
// member, not for its syntax. A member text that doesn't match would leave the JSON intact, and
// the row would fail because it decodes.
QByteArray without(QByteArray text, const QByteArray &member) {
  return text.replace(member, "");
}

class JabberHistoryDamage : public ::testing::TestWithParam<DamagedHistoryCase> {};

TEST_P(JabberHistoryDamage, AnyMissingOrMistypedMemberButTheRemoteIDFailsTheWholeHistory) {
  QString error;
  const auto table = JabberHistoryCodec::decode(GetParam().json, &error);
  // The error text is printed when a history that should be read was refused, which tells the
  // reason.
  EXPECT_EQ(table.has_value(), GetParam().decodes) << error.toStdString();
  if (!GetParam().decodes) {
    EXPECT_FALSE(error.isEmpty());
  }
}

// The complete history comes first and must decode, which shows that the rows built from the same
// parts fail through their one alteration. Allowed are a null remote id, an object with no
// conversations, members in another order and unknown members, even nested ones. Refused are,
// among others, a remote id of another type, an unread count of 1.5, an unknown delivery word and
// anything but white space after the closing brace. The row names become test names and must stay
// unique, with letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberHistoryDamage,
    ::testing::Values(
        DamagedHistoryCase{"Complete", historyWith(allButMessages), true},
        DamagedHistoryCase{"RemoteIDNull",
                           historyWith(allButMessages,
                                       R"({"id":"A","remoteID":null,"text":"t","date":1,)"
                                       R"("outgoing":true,"delivery":"read"})"),
                           true},
        DamagedHistoryCase{"EmptyObject", "{}", true},
        DamagedHistoryCase{"MembersInAnyOrderOthersPassedOver",
                           R"({"a@b.c":{"messages":[{"delivery":"sent","later":{"x":[1,null]},)"
                           R"("outgoing":true,"date":1.5,"text":"t","id":"A"}],"unknown":[],)" +
                               QByteArray(allButMessages) + "}}",
                           true},
        DamagedHistoryCase{"MoreAfterTheHistory", historyWith(allButMessages) + " {}"},
        DamagedHistoryCase{"MessagesNotAList",
                           R"({"a@b.c":{)" + QByteArray(allButMessages) + R"(,"messages":{}}})"},
        DamagedHistoryCase{"RemoteIDNumber",
                           historyWith(allButMessages,
                                       R"({"id":"A","remoteID":5,"text":"t","date":1,)"
                                       R"("outgoing":true,"delivery":"sent"})")},
        DamagedHistoryCase{"DeliveryUnknown",
                           historyWith(allButMessages,
                                       R"({"id":"A","text":"t","date":1,"outgoing":true,)"
                                       R"("delivery":"delivered"})")},
        DamagedHistoryCase{"MessageWithoutId",
                           historyWith(allButMessages, without(goodMessage, R"("id":"A",)"))},
        DamagedHistoryCase{"MessageWithoutText",
                           historyWith(allButMessages, without(goodMessage, R"("text":"t",)"))},
        DamagedHistoryCase{"MessageWithoutDate",
                           historyWith(allButMessages, without(goodMessage, R"("date":1.5,)"))},
        DamagedHistoryCase{
            "MessageWithoutOutgoing",
            historyWith(allButMessages, without(goodMessage, R"("outgoing":true,)"))},
        DamagedHistoryCase{"DateAsText",
                           historyWith(allButMessages,
                                       R"({"id":"A","text":"t","date":"1","outgoing":true,)"
                                       R"("delivery":"sent"})")},
        DamagedHistoryCase{"WithoutJid", historyWith(without(allButMessages, R"("jid":"a@b.c",)"))},
        DamagedHistoryCase{"WithoutDraft", historyWith(without(allButMessages, R"("draft":"",)"))},
        DamagedHistoryCase{"WithoutMarkedUnread",
                           historyWith(without(allButMessages, R"(,"markedUnread":false)"))},
        DamagedHistoryCase{"UnreadCountFraction",
                           historyWith(QByteArray(allButMessages)
                                           .replace(R"("unreadCount":0)", R"("unreadCount":1.5)"))},
        DamagedHistoryCase{"WithoutMessages", R"({"a@b.c":{)" + QByteArray(allButMessages) + "}}"},
        DamagedHistoryCase{"ConversationNotAnObject", R"({"a@b.c":[]})"},
        DamagedHistoryCase{"TopLevelArray", "[]"}, DamagedHistoryCase{"NotJson", "{\"a@b.c\":"}),
    [](const ::testing::TestParamInfo<DamagedHistoryCase> &row) { return row.param.name; });

} // namespace
