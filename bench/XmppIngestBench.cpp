// How fast a received XMPP stream is taken in: 100,000 mixed stanzas (chat messages with bodies,
// presences with status, roster pushes) arriving in 4 KiB reads, through XmppStreamReader, beside
// a bare libxml2 push parse of the same bytes with empty SAX handlers (the ceiling); then the
// whole path: the same reads, each one event-loop turn, through the reader and on into a
// connected Jabber session as its transport hands stanzas on, into published chats and the
// saved history (its files written by the preferences' own thread, waited for at the end),
// with 20 conversations of 3,000 stored messages each loaded from the preferences first; and
// one chat message alone, in a turn of its own, over that history: its main-thread time; and a
// flood from 6,000 strangers (a chat message and a subscription request each) into that session.
//
// Goals: the reader reaches at least half the ceiling's stanzas per second; the whole path at
// least 20,000 stanzas per second; one message at most 5 ms of main-thread time; the flood, from
// the connect on, at least 20,000 messages per second with no turn longer than 50 ms (the
// write-back of the loaded history included), and one message after it at most 5 ms; a connect
// with nothing arriving with no turn longer than 50 ms either, nor an inbox of 50,000 messages
// handed on at a stream's end.
#include "ScriptedJabberTransport.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberHistoryCodec.h"
#include "jabber/JabberSession.h"
#include "platform/Preferences.h"
#include "xmpp/XmppStanzaInbox.h"
#include "xmpp/XmppStanzaWriter.h"
#include "xmpp/XmppStreamReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <libxml/parser.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kIngestStanzas = 100000;
constexpr qsizetype kIngestReadSize = 4096;
// The contacts with a stored conversation, who send every chat message of the stream.
constexpr int kIngestPeers = 20;
constexpr int kIngestStoredPerPeer = 3000;
const QString kIngestAccount = QStringLiteral("me@example.org");

QByteArray ingestSentence(QRandomGenerator &random) {
  static const char *words[] = {
      "the",   "server", "is",          "back",  "anyone", "seen",
      "that",  "link",   "works",       "fine",  "now",    "thanks",
      "build", "green",  "caf\xc3\xa9", "&amp;", "&lt;3",  "\xf0\x9f\x99\x82"};
  QByteArray text;
  const int length = 3 + int(random.bounded(14));
  for (int i = 0; i < length; ++i) {
    if (i)
      text += ' ';
    text += words[random.bounded(int(std::size(words)))];
  }
  return text;
}

QByteArray ingestContact(QRandomGenerator &random) {
  return "user" + QByteArray::number(random.bounded(500)) + "@example.org";
}

QByteArray ingestPeer(int peer) {
  return "user" + QByteArray::number(peer) + "@example.org";
}

QByteArray ingestMessage(QRandomGenerator &random, const QByteArray &id, bool chatState) {
  QByteArray out = "<message from='" + ingestPeer(int(random.bounded(kIngestPeers))) +
                   "/phone' to='me@example.org/Quorvex-1' type='chat' id='m" + id + "'><body>" +
                   ingestSentence(random) + "</body>";
  if (chatState)
    out += "<active xmlns='http://jabber.org/protocol/chatstates'/>";
  return out + "</message>";
}

QByteArray ingestStream() {
  QRandomGenerator random(20261214);
  QByteArray out = "<?xml version='1.0'?><stream:stream from='example.org' id='bench' "
                   "version='1.0' xml:lang='en' xmlns='jabber:client' "
                   "xmlns:stream='http://etherx.jabber.org/streams'>";
  for (int i = 0; i < kIngestStanzas; ++i) {
    const int kind = int(random.bounded(100));
    const QByteArray id = QByteArray::number(i);
    if (kind < 60) {
      out += ingestMessage(random, id, kind < 20);
    } else if (kind < 90) {
      static const char *shows[] = {"away", "chat", "dnd", "xa"};
      out += "<presence from='" + ingestContact(random) + "/desktop'><show>" +
             shows[random.bounded(4)] + "</show><status>" + ingestSentence(random) +
             "</status><priority>" + QByteArray::number(random.bounded(10)) +
             "</priority><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' "
             "node='https://client.example' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/></presence>";
    } else {
      // A push carries exactly one item.
      out += "<iq type='set' id='push" + id + "'><query xmlns='jabber:iq:roster' ver='v" + id +
             "'><item jid='" + ingestContact(random) + "' name='Contact " + id +
             "' subscription='both'><group>Friends</group></item></query></iq>";
    }
    if (i % 1000 == 999)
      out += ' ';
  }
  out += "</stream:stream>";
  return out;
}

const QByteArray &ingestRecordedStream() {
  static const QByteArray stream = ingestStream();
  return stream;
}

void ingestCountStanza(void *context, const xmlChar *, const xmlChar *, const xmlChar *, int,
                       const xmlChar **, int, int, const xmlChar **) {
  // The least a handler can do: note that it was called.
  ++*static_cast<int *>(context);
}

void bareLibxml2Ceiling(benchmark::State &state) {
  const QByteArray &bytes = ingestRecordedStream();
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &ingestCountStanza;
  handler.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
  handler.characters = [](void *, const xmlChar *, int) {};
  handler.serror = [](void *, xmlErrorPtr) {};
  for (auto _ : state) {
    int elements = 0;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &elements, nullptr, 0, nullptr);
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    for (qsizetype at = 0; at < bytes.size(); at += kIngestReadSize)
      xmlParseChunk(context, bytes.constData() + at, int(qMin(kIngestReadSize, bytes.size() - at)),
                    0);
    xmlFreeParserCtxt(context);
    benchmark::DoNotOptimize(elements);
  }
  state.counters["stanzas_per_second"] = benchmark::Counter(
      double(kIngestStanzas) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB_per_second"] = benchmark::Counter(
      double(bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void streamReader(benchmark::State &state) {
  const QByteArray &bytes = ingestRecordedStream();
  for (auto _ : state) {
    XmppStreamReader reader;
    int stanzas = 0;
    bool failed = false;
    reader.onStanza = [&](const XmlElement &stanza) {
      benchmark::DoNotOptimize(stanza.name.size());
      ++stanzas;
    };
    reader.onError = [&](const XmppReaderError &) { failed = true; };
    for (qsizetype at = 0; at < bytes.size(); at += kIngestReadSize)
      reader.feed(QByteArrayView(bytes).sliced(at, qMin(kIngestReadSize, bytes.size() - at)));
    if (failed || stanzas != kIngestStanzas) {
      state.SkipWithError("the reader did not read every stanza");
      return;
    }
  }
  state.counters["stanzas_per_second"] = benchmark::Counter(
      double(kIngestStanzas) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB_per_second"] = benchmark::Counter(
      double(bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The stored history: kIngestPeers conversations of kIngestStoredPerPeer messages each.
JabberConversationTable ingestStoredHistory() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  JabberConversationTable table;
  for (int peer = 0; peer < kIngestPeers; ++peer) {
    JabberConversation conversation;
    conversation.jid = QString::fromLatin1(ingestPeer(peer));
    conversation.lastActivity = now.addSecs(-peer);
    conversation.messages.reserve(kIngestStoredPerPeer);
    for (int m = 0; m < kIngestStoredPerPeer; ++m) {
      const bool outgoing = m % 3 == 0;
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
      conversation.messages.append(JabberStoredMessage{
          id, outgoing ? std::optional(id) : std::optional(QStringLiteral("r%1").arg(m)),
          QStringLiteral("an earlier message of ordinary length, number %1").arg(m),
          now.addSecs(m - kIngestStoredPerPeer), outgoing,
          outgoing ? MessageDeliveryState::sent : MessageDeliveryState::none});
    }
    table.insert(conversation.jid, conversation);
  }
  return table;
}

// Handles every event the work so far has queued: the conversations' save at the end of the
// turn, and whatever it queues in turn.
void ingestSettle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

qsizetype ingestStoredMessages(const JabberSession &session) {
  qsizetype count = 0;
  for (const JabberConversation &conversation : session.conversations().conversations())
    count += conversation.messages.size();
  return count;
}

// A session online over a scripted transport, its history loaded from the preferences, and a
// reader with the stream opened, handing each stanza on as the transport does: as read, in a
// stanza event.
struct LoadedJabberSession {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
  ScriptedTransports transports;
  JabberSession session{preferences, transports.factory()};
  XmppStreamReader reader;
  qint64 historyWrites = 0;
  qsizetype storedBefore = 0;

  enum class Start { now, later };
  explicit LoadedJabberSession(Start start = Start::now) {
    PreservedHistory::save(ingestStoredHistory(),
                           QLatin1String(JabberConversations::historyKeyPrefix) + kIngestAccount,
                           preferences, JabberHistoryCodec::codec());
    reader.onStanza = [this](const XmlElement &stanza) {
      transports.last().report(JabberTransportEvent::received(stanza));
    };
    const QString historyKey =
        QLatin1String(JabberConversations::historyKeyPrefix) + kIngestAccount;
    QObject::connect(&preferences, &Preferences::changed, [this, historyKey](const QString &key) {
      if (key == historyKey)
        ++historyWrites;
    });
    if (start == Start::now) {
      connect();
      ingestSettle();
    }
  }
  // Connects and loads the stored history, in the caller's turn.
  void connect() {
    session.connect(JabberAccount{kIngestAccount, QString(), 5222, QStringLiteral("secret")});
    transports.last().report(JabberTransportEvent::connected());
    reader.feed(XmppStanzaWriter::streamHeader(QStringLiteral("example.org")));
    storedBefore = ingestStoredMessages(session);
  }
  // Connects, with the turn that follows: its time in nanoseconds. That turn decodes the stored
  // history here; the application decodes it on a thread of its own before the account
  // connects, so the benchmarks count it apart.
  qint64 connectTurn() {
    QElapsedTimer clock;
    clock.start();
    connect();
    ingestSettle();
    return clock.nsecsElapsed();
  }
  // Turns until the history was written once more (or three seconds passed), each turn timed
  // into `longest`.
  void turnUntilWritten(qint64 &longest) {
    const qint64 writesBefore = historyWrites;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer clock;
    while (historyWrites == writesBefore && waited.elapsed() < 3000) {
      clock.start();
      ingestSettle();
      longest = std::max(longest, clock.nsecsElapsed());
    }
  }
  // Whether the saved history, read by a store of its own as the next start reads it, holds
  // every message the session holds.
  bool readsBackWhole() {
    session.conversations().saveConversations();
    preferences.waitForWrites();
    Preferences reopened(preferences.fileName());
    const PreservedHistory::LoadResult<JabberConversationTable> read =
        PreservedHistory(reopened,
                         QLatin1String(JabberConversations::historyKeyPrefix) + kIngestAccount)
            .load(JabberConversationTable(), JabberHistoryCodec::codec());
    if (!read.value)
      return false;
    qsizetype messages = 0;
    for (const JabberConversation &conversation : *read.value)
      messages += conversation.messages.size();
    return read.value->size() == session.conversations().conversations().size() &&
           messages == ingestStoredMessages(session);
  }
  bool ready() const {
    return session.state().kind == JabberSession::State::Kind::connected &&
           storedBefore == qsizetype(kIngestPeers) * kIngestStoredPerPeer &&
           session.chats().size() == kIngestPeers;
  }
  qsizetype added() const { return ingestStoredMessages(session) - storedBefore; }
  // The roster pushes the session took and acknowledged.
  qsizetype pushesAnswered() const {
    const QStringList &sent = transports.made.back()->sent;
    return std::count_if(sent.begin(), sent.end(), [](const QString &xml) {
      return xml.contains(QLatin1String("type='result'")) &&
             xml.contains(QLatin1String("id='push"));
    });
  }
};

// A new loaded session, or none when its history did not load (the benchmark then fails).
std::unique_ptr<LoadedJabberSession> loadedSessionFor(benchmark::State &state) {
  auto loaded = std::make_unique<LoadedJabberSession>();
  if (loaded->ready())
    return loaded;
  state.SkipWithError("the stored history did not load");
  return nullptr;
}

void streamThroughSession(benchmark::State &state) {
  const QByteArray &bytes = ingestRecordedStream();
  const qsizetype messages = bytes.count("<message ");
  const qsizetype pushes = bytes.count("<iq type='set'");
  // Each read is one event-loop turn, and so one history save.
  const qsizetype readSize = state.range(0);
  // Where the time goes: handling the stanzas as they are read, the end of each turn (the
  // history save, handed to the preferences' writer), and waiting for the writer at the end.
  qint64 handling = 0;
  qint64 turnEnds = 0;
  qint64 finalWrites = 0;
  // Without the stream's header, which the reader has read already, and its closing tag: the
  // session's stream stays open.
  const qsizetype headerEnd = bytes.indexOf("streams'>") + qsizetype(std::strlen("streams'>"));
  const QByteArrayView body =
      QByteArrayView(bytes).sliced(headerEnd).chopped(qsizetype(std::strlen("</stream:stream>")));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<LoadedJabberSession> loaded = loadedSessionFor(state);
    if (!loaded)
      return;
    state.ResumeTiming();

    QElapsedTimer clock;
    for (qsizetype at = 0; at < body.size(); at += readSize) {
      clock.start();
      loaded->reader.feed(body.sliced(at, qMin(readSize, body.size() - at)));
      handling += clock.nsecsElapsed();
      clock.start();
      ingestSettle();
      turnEnds += clock.nsecsElapsed();
    }

    // The history files still being written belong to the path too.
    clock.start();
    loaded->preferences.waitForWrites();
    finalWrites += clock.nsecsElapsed();

    state.PauseTiming();
    if (loaded->added() != messages || loaded->pushesAnswered() != pushes ||
        loaded->historyWrites == 0) {
      static std::string failure;
      failure = QStringLiteral("%1 of %2 messages and %3 of %4 roster pushes reached the "
                               "session, %5 history saves")
                    .arg(loaded->added())
                    .arg(messages)
                    .arg(loaded->pushesAnswered())
                    .arg(pushes)
                    .arg(loaded->historyWrites)
                    .toStdString();
      state.SkipWithError(failure.c_str());
      return;
    }
    state.counters["history_saves"] = double(loaded->historyWrites);
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["stanzas_per_second"] = benchmark::Counter(
      double(kIngestStanzas) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["handling_s"] = double(handling) / 1e9;
  state.counters["turn_ends_s"] = double(turnEnds) / 1e9;
  state.counters["last_writes_s"] = double(finalWrites) / 1e9;
}

double ingestMilliseconds(std::vector<qint64> nanoseconds, double fraction) {
  std::sort(nanoseconds.begin(), nanoseconds.end());
  return double(nanoseconds[size_t(double(nanoseconds.size() - 1) * fraction)]) / 1e6;
}

// One chat message per event-loop turn: its bytes through the reader and the session, and the
// publication (the history is saved at most once a second while messages keep coming, so most
// turns carry no save).
void singleMessage(benchmark::State &state) {
  LoadedJabberSession loaded;
  if (!loaded.ready()) {
    state.SkipWithError("the stored history did not load");
    return;
  }
  QRandomGenerator random(7);
  std::vector<qint64> turns;
  const qint64 writesBefore = loaded.historyWrites;
  for (auto _ : state) {
    const QByteArray message =
        ingestMessage(random, "single" + QByteArray::number(qint64(turns.size())), false);
    QElapsedTimer timer;
    timer.start();
    loaded.reader.feed(message);
    ingestSettle();
    const qint64 elapsed = timer.nsecsElapsed();
    state.SetIterationTime(double(elapsed) / 1e9);
    turns.push_back(elapsed);
  }
  // The messages' history reaches the disk within about a second.
  QElapsedTimer waited;
  waited.start();
  while (loaded.historyWrites == writesBefore && waited.elapsed() < 3000)
    ingestSettle();
  if (loaded.added() != qsizetype(turns.size()) || loaded.historyWrites == writesBefore) {
    state.SkipWithError("a message was not stored, or the history was never saved");
    return;
  }
  state.counters["median_ms"] = ingestMilliseconds(turns, 0.5);
  state.counters["worst_ms"] = ingestMilliseconds(turns, 1.0);
}

// A flood from strangers: kFloodStrangers people the account has never heard of each send one
// chat message and ask once to see the user's presence, interleaved as a server relays them.
constexpr int kFloodStrangers = 6000;
// Ordinary messages from the stored contacts, each in a turn of its own, timed before the flood
// and again after it.
constexpr int kFloodOrdinaryTurns = 50;

QByteArray floodStranger(int stranger) {
  return "stranger" + QByteArray::number(stranger) + "@elsewhere.example";
}

QByteArray floodBody() {
  QRandomGenerator random(60006);
  QByteArray out;
  for (int i = 0; i < kFloodStrangers; ++i) {
    const QByteArray from = floodStranger(i) + "/bot";
    out += "<message from='" + from + "' to='me@example.org/Quorvex-1' type='chat' id='flood" +
           QByteArray::number(i) + "'><body>" + ingestSentence(random) + "</body></message>";
    out += "<presence from='" + from + "' to='me@example.org' type='subscribe'><status>" +
           ingestSentence(random) + "</status></presence>";
  }
  return out;
}

// The median main-thread time of one ordinary message from a stored contact, each in a turn
// of its own; every one of them must be stored.
std::optional<double> floodOrdinaryMedianMs(LoadedJabberSession &loaded, QRandomGenerator &random,
                                            const QByteArray &label) {
  const qsizetype storedBefore = ingestStoredMessages(loaded.session);
  std::vector<qint64> turns;
  for (int i = 0; i < kFloodOrdinaryTurns; ++i) {
    const QByteArray message = ingestMessage(random, label + QByteArray::number(i), false);
    QElapsedTimer timer;
    timer.start();
    loaded.reader.feed(message);
    ingestSettle();
    turns.push_back(timer.nsecsElapsed());
  }
  if (ingestStoredMessages(loaded.session) - storedBefore != kFloodOrdinaryTurns)
    return std::nullopt;
  return ingestMilliseconds(turns, 0.5);
}

// The main-thread time of one history save with nothing changed: what every turn that stores a
// message pays on top of the message itself, for the history as a whole.
double floodHistorySaveMs(LoadedJabberSession &loaded) {
  std::vector<qint64> saves;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer timer;
    timer.start();
    loaded.session.conversations().saveConversations();
    saves.push_back(timer.nsecsElapsed());
  }
  loaded.preferences.waitForWrites();
  return ingestMilliseconds(saves, 0.5);
}

// The flood through the whole path into a session holding the stored history, in reads of the
// argument's size, each one event-loop turn, from the connect on: the flood comes while the
// write-back of the loaded history is held (a second after the load), as a backlog waiting at
// connect does. Messages per second over all the turns, the longest single turn through the
// history save that follows, and one ordinary message's median time before (in a session of its
// own, past its write-back) and after. The history files the flood leaves to the preferences'
// writer are waited for outside the figures; a history save's own time, before and after, shows
// how much of an ordinary message's turn is the save of the whole history. Goals: the longest
// turn at most 50 ms, at least 20,000 messages per second, and an ordinary message after the
// flood at most 5 ms.
void strangerFlood(benchmark::State &state) {
  static const QByteArray body = floodBody();
  const qsizetype readSize = state.range(0);
  qint64 flooding = 0;
  qint64 longestTurn = 0;
  qint64 connectTurn = 0;
  double ordinaryBefore = 0;
  double ordinaryAfter = 0;
  double saveBefore = 0;
  double saveAfter = 0;
  QRandomGenerator random(11);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<double> before;
    {
      std::unique_ptr<LoadedJabberSession> quiet = loadedSessionFor(state);
      if (!quiet)
        return;
      before = floodOrdinaryMedianMs(*quiet, random, "before");
      saveBefore += floodHistorySaveMs(*quiet);
    }
    auto loaded = std::make_unique<LoadedJabberSession>(LoadedJabberSession::Start::later);
    state.ResumeTiming();

    qint64 turn = loaded->connectTurn();
    flooding += turn;
    QElapsedTimer clock;
    connectTurn = std::max(connectTurn, turn);
    const bool ready = loaded->ready();
    const qsizetype storedBefore = ingestStoredMessages(loaded->session);
    for (qsizetype at = 0; at < body.size(); at += readSize) {
      clock.start();
      loaded->reader.feed(QByteArrayView(body).sliced(at, qMin(readSize, body.size() - at)));
      ingestSettle();
      turn = clock.nsecsElapsed();
      flooding += turn;
      longestTurn = std::max(longestTurn, turn);
    }

    state.PauseTiming();
    // The history save that follows the flood (within about a second) is a turn of its own.
    loaded->turnUntilWritten(longestTurn);
    const qsizetype added = ingestStoredMessages(loaded->session) - storedBefore;
    const qsizetype requests = loaded->session.requests().size();
    const qsizetype chats = loaded->session.chats().size();
    loaded->preferences.waitForWrites();
    const std::optional<double> after = floodOrdinaryMedianMs(*loaded, random, "after");
    saveAfter += floodHistorySaveMs(*loaded);
    const bool whole = loaded->readsBackWhole();
    if (!before || !after || !ready || !whole || added != kFloodStrangers ||
        requests != kFloodStrangers || chats != kIngestPeers + kFloodStrangers) {
      static std::string failure;
      failure = QStringLiteral("%1 of %2 messages stored, %3 requests, %4 chats, read back %5")
                    .arg(added)
                    .arg(kFloodStrangers)
                    .arg(requests)
                    .arg(chats)
                    .arg(whole ? "whole" : "short")
                    .toStdString();
      state.SkipWithError(failure.c_str());
      return;
    }
    ordinaryBefore += *before;
    ordinaryAfter += *after;
    loaded.reset();
    state.ResumeTiming();
  }
  const double iterations = double(state.iterations());
  state.counters["messages_per_second"] =
      double(kFloodStrangers) * iterations / (double(flooding) / 1e9);
  state.counters["longest_turn_ms"] = double(longestTurn) / 1e6;
  state.counters["connect_turn_ms"] = double(connectTurn) / 1e6;
  state.counters["ordinary_before_ms"] = ordinaryBefore / iterations;
  state.counters["ordinary_after_ms"] = ordinaryAfter / iterations;
  state.counters["history_save_before_ms"] = saveBefore / iterations;
  state.counters["history_save_after_ms"] = saveAfter / iterations;
}

// Connecting with the stored history and nothing arriving: the longest turn after the connect's
// own (which decodes the history here, and is counted apart) through the write-back of what was
// loaded.
void quietConnect(benchmark::State &state) {
  qint64 longestTurn = 0;
  qint64 connectTurn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<LoadedJabberSession>(LoadedJabberSession::Start::later);
    state.ResumeTiming();
    connectTurn = std::max(connectTurn, loaded->connectTurn());
    const bool ready = loaded->ready();
    loaded->turnUntilWritten(longestTurn);
    state.PauseTiming();
    if (!ready || loaded->historyWrites == 0 || !loaded->readsBackWhole()) {
      state.SkipWithError("the history did not load, or was not written back whole");
      return;
    }
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["longest_turn_ms"] = double(longestTurn) / 1e6;
  state.counters["connect_turn_ms"] = double(connectTurn) / 1e6;
}

// An inbox of 50,000 chat messages read and counted, handed on as a stream does at its end: in
// turns of the inbox's own length, each message into the loaded session. The longest turn, until
// the last message is in; and the longest until the history was written after.
void inboxAtAnEnd(benchmark::State &state) {
  constexpr int waiting = 50000;
  qint64 longestTurn = 0;
  qint64 longestWriteTurn = 0;
  qint64 handing = 0;
  QRandomGenerator random(5);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<LoadedJabberSession> loaded = loadedSessionFor(state);
    if (!loaded)
      return;
    loaded->session.connect(std::nullopt);
    loaded->session.connect(
        JabberAccount{kIngestAccount, QString(), 5222, QStringLiteral("secret")});
    loaded->transports.last().report(JabberTransportEvent::connected());
    ingestSettle();
    const qsizetype storedBefore = ingestStoredMessages(loaded->session);
    XmppStanzaInbox inbox(
        {.handOn = [&](const XmlElement &stanza) { loaded->session.receive(stanza); },
         .roomAgain = [] {},
         .turnEnded = {}});
    XmppStreamReader reader;
    reader.onStanza = [&](const XmlElement &stanza) { inbox.push(stanza); };
    reader.feed(XmppStanzaWriter::streamHeader(QStringLiteral("example.org")));
    for (int i = 0; i < waiting; ++i)
      reader.feed(ingestMessage(random, "end" + QByteArray::number(i), false));
    state.ResumeTiming();
    QElapsedTimer clock;
    QElapsedTimer all;
    all.start();
    // One pass of the event loop at a time: the inbox's turn and what the session posted.
    while (!inbox.empty()) {
      clock.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longestTurn = std::max(longestTurn, clock.nsecsElapsed());
    }
    handing += all.nsecsElapsed();
    state.PauseTiming();
    loaded->turnUntilWritten(longestWriteTurn);
    const qsizetype added = ingestStoredMessages(loaded->session) - storedBefore;
    if (added != waiting) {
      static std::string failure;
      failure = QStringLiteral("%1 of %2 messages stored").arg(added).arg(waiting).toStdString();
      state.SkipWithError(failure.c_str());
      return;
    }
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["longest_turn_ms"] = double(longestTurn) / 1e6;
  state.counters["history_write_turn_ms"] = double(longestWriteTurn) / 1e6;
  state.counters["messages_per_second"] =
      double(waiting) * double(state.iterations()) / (double(handing) / 1e9);
}

} // namespace

BENCHMARK(bareLibxml2Ceiling)->Unit(benchmark::kMillisecond);
BENCHMARK(streamReader)->Unit(benchmark::kMillisecond);
// Reads of 4 KiB as above, and of 64 KiB, closer to what a socket holds after a turn of a
// burst.
BENCHMARK(streamThroughSession)
    ->ArgName("read")
    ->Arg(kIngestReadSize)
    ->Arg(65536)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(singleMessage)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(strangerFlood)
    ->ArgName("read")
    ->Arg(kIngestReadSize)
    ->Arg(65536)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(quietConnect)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(inboxAtAnEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
