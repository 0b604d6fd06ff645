#include "irc/IRCHistoryEncoder.h"
#include "irc/IRCHistoryStore.h"

#include <QRandomGenerator>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

QDateTime at(qint64 msecs) {
  return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

IRCStoredMessage message(int n, const QString &text, MessageDeliveryState delivery = {}) {
  return {QStringLiteral("0F6E3C6A-0C38-4C55-A1B4-%1").arg(n, 12, 10, QLatin1Char('0')),
          QStringLiteral("nick%1").arg(n % 3),
          text,
          at(1'700'000'000'000 + n * 1'001),
          n % 2 == 0,
          delivery};
}

IRCConversation conversation(const QString &channel, QList<IRCStoredMessage> messages) {
  IRCConversation result;
  result.channel = channel;
  result.messages = std::move(messages);
  result.activity = at(1'700'000'500'250);
  return result;
}

// Texts that JSON must escape or that sort unusually, in texts, drafts, channels and keys.
IRCConversations fixture() {
  const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\x9f\x8f\xb3\xef\xb8\x8f");
  IRCConversation tea =
      conversation(QStringLiteral("#Tea"),
                   {message(1, QStringLiteral("plain")),
                    message(2, QStringLiteral("say \"hi\" \\ back\\"), MessageDeliveryState::sent),
                    message(3, QStringLiteral("ctl \x01\x02\x1f\t\n\r\b\f end")),
                    message(4, emoji + QStringLiteral(" \u2028\u2029 \u00e9 \uFFFD"),
                            MessageDeliveryState::sending),
                    message(5, QStringLiteral("\"messages\":[]"), MessageDeliveryState::read),
                    message(6, QString(), MessageDeliveryState::failed)});
  tea.draft = QStringLiteral("draft with \"messages\":[] and },{");
  tea.unread = 4;
  tea.pinned = true;
  IRCConversation server = conversation(QStringLiteral("$server"), {message(7, "notice")});
  server.archived = true;
  server.markedUnread = true;
  IRCConversation cafe = conversation(QString::fromUtf8("#caf\xc3\xa9"), {});
  cafe.muted = true;
  cafe.activity = at(-1'234); // before 1970
  IRCConversation smile = conversation(QStringLiteral("#") + emoji, {message(8, emoji)});
  IRCConversation privateUse = conversation(QStringLiteral("#\uE000"), {message(9, "pua")});
  IRCConversation talk = conversation(QStringLiteral("Ann"), {message(10, "psst")});
  talk.unread = -2;
  return {{QStringLiteral("#tea"), tea},
          {QStringLiteral("$server"), server},
          {QString::fromUtf8("#caf\xc3\xa9"), cafe},
          {QStringLiteral("#") + emoji, smile},
          {QStringLiteral("#\uE000"), privateUse},
          {QStringLiteral("ann"), talk},
          {QStringLiteral("\"quoted\"\\key"), conversation(QStringLiteral("odd"), {})}};
}

QByteArray reference(const IRCConversations &conversations) {
  QString error;
  const std::optional<QByteArray> bytes = IRCHistoryStore::encode(conversations, &error);
  EXPECT_TRUE(bytes) << error.toStdString();
  return bytes.value_or(QByteArray());
}

// An edit, and where it changed messages other than by adding them at the end (what a session
// tells the encoder).
struct Edit {
  const char *name;
  std::function<void(IRCConversations &)> apply;
  QHash<QString, qsizetype> told = {};
};

IRCConversation &tea(IRCConversations &c) {
  return c[QStringLiteral("#tea")];
}

// Applied one after the other, as a session's history changes between saves.
const Edit edits[] = {
    {"nothing changed", [](IRCConversations &) {}},
    {"a delivery state changes",
     [](IRCConversations &c) { tea(c).messages[3].delivery = MessageDeliveryState::sent; },
     {{QStringLiteral("#tea"), 3}}},
    {"a message is appended",
     [](IRCConversations &c) { tea(c).messages.append(message(11, "new \"one\"")); }},
    {"a text is edited in place",
     [](IRCConversations &c) {
       tea(c).messages[0].text = tea(c).messages[0].text.toString() + "!";
     },
     {{QStringLiteral("#tea"), 0}}},
    {"a conversation is deleted",
     [](IRCConversations &c) { c.remove(QString::fromUtf8("#caf\xc3\xa9")); }},
    {"the draft, unread count and flags change",
     [](IRCConversations &c) {
       tea(c).draft.clear();
       tea(c).unread = 0;
       tea(c).muted = true;
       c[QStringLiteral("ann")].activity = at(1'800'000'000'001);
     }},
    {"a conversation is added",
     [](IRCConversations &c) {
       c.insert(QStringLiteral("#new"), conversation(QStringLiteral("#New"), {message(12, "hi")}));
     }},
    {"one conversation goes and another comes (as many as before)",
     [](IRCConversations &c) {
       const IRCConversation added = c.take(QStringLiteral("#new"));
       c.insert(QStringLiteral("#newer"), added);
     }},
    {"the oldest message is dropped",
     [](IRCConversations &c) { tea(c).messages.removeFirst(); },
     {{QStringLiteral("#tea"), 0}}},
    {"a message is inserted in the middle",
     [](IRCConversations &c) { tea(c).messages.insert(2, message(13, "between")); },
     {{QStringLiteral("#tea"), 2}}},
    {"two messages share an id",
     [](IRCConversations &c) {
       IRCStoredMessage twin = tea(c).messages[1];
       twin.text = QStringLiteral("twin");
       tea(c).messages.insert(1, twin);
     },
     {{QStringLiteral("#tea"), 1}}},
    {"messages are reversed",
     [](IRCConversations &c) { std::reverse(tea(c).messages.begin(), tea(c).messages.end()); },
     {{QStringLiteral("#tea"), 0}}},
    {"a conversation loses its messages",
     [](IRCConversations &c) { c[QStringLiteral("$server")].messages.clear(); },
     {{QStringLiteral("$server"), 0}}},
    {"everything is deleted", [](IRCConversations &c) { c.clear(); }},
    {"a history is built again",
     [](IRCConversations &c) { c = fixture(); },
     {{QStringLiteral("#tea"), 0}, {QStringLiteral("$server"), 0}, {QStringLiteral("ann"), 0}}},
};

// What the encoder writes, joined. The conversations it then hands out as quiet are held
// deflated, as a session's store holds them, so that the next edit reaches deflated ones.
std::optional<QByteArray> written(IRCHistoryEncoder &encoder, const IRCConversations &history) {
  const std::optional<DataPieces> pieces = encoder.encode(history, nullptr);
  const QByteArrayList quiet = encoder.takeQuietMembers();
  encoder.adoptDeflated(quiet, DataPieces::deflateEach(quiet));
  return pieces ? pieces->join() : std::nullopt;
}

TEST(IRCHistoryEncoder, WritesExactlyTheBytesOfTheWholeEncodingThroughEveryEdit) {
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  ASSERT_EQ(written(encoder, history), reference(history));
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply(history);
    for (auto told = edit.told.cbegin(); told != edit.told.cend(); ++told)
      encoder.changed(told.key(), told.value());
    EXPECT_EQ(written(encoder, history), reference(history));
    // The same content held in lists that share nothing with the ones encoded before.
    IRCConversations copy;
    for (auto it = history.cbegin(); it != history.cend(); ++it) {
      IRCConversation detached = it.value();
      detached.messages = QList<IRCStoredMessage>(it->messages.cbegin(), it->messages.cend());
      copy.insert(it.key(), detached);
    }
    EXPECT_EQ(written(encoder, copy), reference(history));
  }
}

// A session hands each turn's changed conversations over ahead of a save (some named twice,
// some gone, most with no message changed): the save writes the same bytes.
TEST(IRCHistoryEncoder, PreparedConversationsAreWrittenAsAWholeEncodingWritesThem) {
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  ASSERT_EQ(written(encoder, history), reference(history));
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    const QStringList before = history.keys();
    edit.apply(history);
    QHash<QString, qsizetype> changed = edit.told;
    for (const QString &key : before + history.keys())
      changed.insert(key,
                     std::min(changed.value(key, LLONG_MAX), history.value(key).messages.size()));
    encoder.prepare(history, changed);
    encoder.prepare(history, changed);
    EXPECT_EQ(written(encoder, history), reference(history));
  }
}

// A history just loaded is encoded a slice at a time, while the turns between the slices change
// it as a session's do: no slice encodes more than its share (and a message the turn before it
// changed), the save after the last one encodes no more than what the turns changed, and it
// writes the same bytes.
TEST(IRCHistoryEncoder, ALoadedHistoryIsEncodedInSlicesAndWrittenAsAWhole) {
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  QList<IRCStoredMessage> many;
  for (int n = 0; n < 40; ++n)
    many.append(message(100 + n, QStringLiteral("loaded %1").arg(n)));
  history.insert(QStringLiteral("#big"), conversation(QStringLiteral("#Big"), many));
  IRCConversation &big = history[QStringLiteral("#big")];
  encoder.encodeLater(history.keys());

  // What a turn between two slices does, in turn.
  const std::function<void()> turns[] = {
      [&] { big.messages.append(message(200, QStringLiteral("came while loading"))); },
      [&] { // already encoded
        big.messages[0].delivery = MessageDeliveryState::read;
        encoder.changed(QStringLiteral("#big"), 0);
      },
      [&] { big.unread += 1; },
      [&] {
        big.messages[38].text = QStringLiteral("edited before its slice");
        encoder.changed(QStringLiteral("#big"), 38);
      },
      [&] {
        history.insert(QStringLiteral("ann2"),
                       conversation(QStringLiteral("Ann2"), {message(201, "hi")}));
        encoder.prepare(history, {{QStringLiteral("ann2"), 0}});
      },
  };
  constexpr qsizetype share = 7;
  int slices = 0;
  bool more = true;
  while (more) {
    const qint64 before = encoder.encodedMessages();
    more = encoder.prepareSlice(history, share);
    EXPECT_LE(encoder.encodedMessages() - before, share + 1);
    if (slices < int(std::size(turns)))
      turns[slices]();
    ++slices;
    ASSERT_LT(slices, 100);
  }
  EXPECT_GT(slices, 40 / share);
  EXPECT_FALSE(encoder.behind());
  const qint64 sliced = encoder.encodedMessages();
  EXPECT_EQ(written(encoder, history), reference(history));
  EXPECT_LE(encoder.encodedMessages() - sliced, 3);
}

// Conversations come over many saves (mostly one at a time, as private senders write, some
// handed over ahead of the save as a session's turn does, now and then hundreds at once) and go,
// under keys that differ in case only, in letters beyond ASCII, or as prefixes of one another;
// now and then one comes that cannot be stored. Each save writes the bytes of the whole
// encoding, its conversations in the order QJsonObject gives them.
TEST(IRCHistoryEncoder, ConversationsComingAndGoingAreWrittenInTheWholeEncodingsOrder) {
  const QString names[] = {u"ann"_qs,
                           u"Ann"_qs,
                           u"an"_qs,
                           u"#tea"_qs,
                           u"#Tea"_qs,
                           u"#tea\u00e9"_qs,
                           u"\u00e9mile"_qs,
                           u"\u00c9mile"_qs,
                           u"\uE000"_qs,
                           u"\uFFFD"_qs,
                           QString::fromUtf8("\xf0\x9f\x98\x80")};
  constexpr int saves = 120;
  constexpr int manyEvery = 40;
  constexpr int faultEvery = 30;
  constexpr int many = 300;
  QRandomGenerator random(5);
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  int next = 100;
  // A name, then more names at random: keys that begin other keys, or differ from them in case.
  const auto newKey = [&] {
    QString key;
    do {
      key = names[random.bounded(int(std::size(names)))];
      while (random.bounded(3) != 0)
        key += names[random.bounded(int(std::size(names)))];
    } while (history.contains(key));
    return key;
  };
  for (int save = 1; save <= saves; ++save) {
    SCOPED_TRACE(save);
    const int coming = save % manyEvery == 0 ? many : int(random.bounded(3));
    for (int i = 0; i < coming; ++i) {
      const QString key = newKey();
      history.insert(key, conversation(key, {message(++next, QStringLiteral("hello"))}));
      if (random.bounded(2))
        encoder.prepare(history, {{key, 0}});
    }
    if (save % faultEvery == 0) {
      const QString key = newKey();
      history.insert(key, conversation(key, {message(++next, QStringLiteral("no time"))}));
      history[key].messages[0].date = QDateTime();
      EXPECT_FALSE(encoder.encode(history, nullptr));
      history[key].messages[0].date = at(1'700'000'000'000);
    }
    for (int gone = int(random.bounded(2)); gone > 0; --gone)
      history.remove(std::next(history.cbegin(), random.bounded(int(history.size()))).key());
    ASSERT_EQ(written(encoder, history), reference(history));
  }
  EXPECT_GT(history.size(), saves / manyEvery * many);
}

// Thousands of new conversations prepared over a few turns (a flood of private senders before
// the first save): the slices, not the save, give them their places in the order, walk them and,
// after that first save, hand them out; the save finds every one where the walk left it, and
// writes the bytes of the whole encoding. Some go and come while the slices work.
TEST(IRCHistoryEncoder, ManyNewConversationsAreOrderedAndWalkedByTheSlicesAheadOfTheSave) {
  constexpr int senders = 3 * IRCHistoryEncoder::sliceConversations;
  constexpr int perTurn = 500;
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  encoder.encodeLater(history.keys()); // as loaded
  for (int turn = 0; turn * perTurn < senders; ++turn) {
    QHash<QString, qsizetype> changed;
    for (int i = turn * perTurn; i < (turn + 1) * perTurn; ++i) {
      const QString key = u"stranger"_qs + QString::number(i);
      history.insert(key, conversation(key, {message(1000 + i, QStringLiteral("hello"))}));
      changed.insert(key, 0);
    }
    encoder.prepare(history, changed);
    EXPECT_TRUE(encoder.behind()) << "turn " << turn;
    // A slice between turns, as the session's.
    encoder.prepareSlice(history);
  }
  int slices = 0;
  while (encoder.prepareSlice(history)) {
    if (slices == 1) {
      history.remove(u"stranger7"_qs);
      history.insert(u"latecomer"_qs, conversation(u"Latecomer"_qs, {message(9, "late")}));
      encoder.prepare(history, {{u"latecomer"_qs, 0}});
    }
    ASSERT_LT(++slices, 100);
  }
  EXPECT_GT(slices, 2);
  const std::optional<DataPieces> pieces = encoder.encode(history, nullptr);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->join(), reference(history));
  EXPECT_EQ(encoder.lastUnwalked(), 0) << "conversations the save found out of the walk's order";
  // The first save hands out none of them itself; the slices do, all of them.
  EXPECT_TRUE(encoder.takeQuietMembers().isEmpty());
  EXPECT_TRUE(encoder.behind());
  QByteArrayList quiet;
  while (encoder.prepareSlice(history))
    quiet += encoder.takeQuietMembers();
  quiet += encoder.takeQuietMembers();
  EXPECT_EQ(quiet.size(), history.size());
  encoder.adoptDeflated(quiet, DataPieces::deflateEach(quiet));
  history[u"stranger1"_qs].messages.append(message(5, "again"));
  EXPECT_EQ(written(encoder, history), reference(history));
}

TEST(IRCHistoryEncoder, FailsLikeTheWholeEncodingAndRecovers) {
  IRCHistoryEncoder encoder;
  IRCConversations history = fixture();
  ASSERT_TRUE(encoder.encode(history, nullptr));

  // A message with no time, and (after the fault is mended) a date the decoder could not read
  // back and an unread count beyond what a JSON number holds exactly: each fails both forms
  // with the same description, and the encoder is fine afterwards.
  const std::function<void(IRCConversations &)> faults[] = {
      [](IRCConversations &c) { tea(c).messages[2].date = QDateTime(); },
      [](IRCConversations &c) { tea(c).messages[2].date = at(978'307'200'000 + 2e17); },
      [](IRCConversations &c) { c[QStringLiteral("ann")].activity = at(-2e17); },
      [](IRCConversations &c) { c[QStringLiteral("ann")].unread = qint64(1) << 62; },
  };
  for (const auto &fault : faults) {
    IRCConversations broken = history;
    fault(broken);
    encoder.changed(QStringLiteral("#tea"), 2); // as a session tells it of a message changed
    QString expected, error;
    EXPECT_FALSE(IRCHistoryStore::encode(broken, &expected));
    EXPECT_FALSE(encoder.encode(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(written(encoder, history), reference(history));
  }
}

} // namespace
