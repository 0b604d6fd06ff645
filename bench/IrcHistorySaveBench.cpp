// What one save of an IRC account's history costs on the main thread when one message has
// arrived since the last save, with a few thousand messages already stored: a store made for
// the call (encodes everything, decodes the previous value for the backup) against the store a
// session keeps per account key (encodes the new message only). Both write the history and its
// backup through the preferences' data files.
#include "irc/IRCHistoryEncoder.h"
#include "irc/IRCHistoryStore.h"
#include "platform/Preferences.h"

#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

constexpr int channelCount = 10;
const QString accountKey = QStringLiteral("aXJjLmV4YW1wbGUubmV0OjY2OTc6bWU=");

IRCStoredMessage makeMessage(int n, const QDateTime &date) {
  return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
          QStringLiteral("user%1").arg(n % 50),
          QStringLiteral("an earlier message of ordinary length, number %1").arg(n),
          date,
          n % 9 == 0,
          MessageDeliveryState::none};
}

IRCConversations makeHistory(int stored) {
  IRCConversations history;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int c = 0; c < channelCount; ++c) {
    const QString name = QStringLiteral("#channel%1").arg(c);
    IRCConversation conversation{name, {}, {}, 0, false, false, false, false, now};
    for (int m = 0; m < stored / channelCount; ++m)
      conversation.messages.append(makeMessage(m, now.addSecs(m)));
    history.insert(name, conversation);
  }
  return history;
}

// One message more in one conversation, as a received line adds it.
void receive(IRCConversations &history, int n) {
  IRCConversation &conversation = history[QStringLiteral("#channel%1").arg(n % channelCount)];
  conversation.messages.append(makeMessage(n, QDateTime::currentDateTimeUtc()));
  conversation.unread += 1;
}

void savePerCall(benchmark::State &state) {
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
  IRCConversations history = makeHistory(int(state.range(0)));
  IRCHistoryStore(preferences, accountKey).save(history);
  int n = 0;
  for (auto _ : state) {
    receive(history, ++n);
    if (IRCHistoryStore(preferences, accountKey).save(history))
      state.SkipWithError("save failed");
  }
}

void saveKept(benchmark::State &state) {
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
  IRCConversations history = makeHistory(int(state.range(0)));
  IRCHistoryStore(preferences, accountKey).save(history);
  const IRCHistoryStore store(preferences, accountKey);
  store.load();
  int n = 0;
  for (auto _ : state) {
    receive(history, ++n);
    if (store.save(history))
      state.SkipWithError("save failed");
  }
}

// The encoding alone, without the files.
void encodeWhole(benchmark::State &state) {
  IRCConversations history = makeHistory(int(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    receive(history, ++n);
    benchmark::DoNotOptimize(IRCHistoryStore::encode(history, nullptr));
  }
}

void encodeIncremental(benchmark::State &state) {
  IRCConversations history = makeHistory(int(state.range(0)));
  IRCHistoryEncoder encoder;
  encoder.encode(history, nullptr);
  int n = 0;
  for (auto _ : state) {
    receive(history, ++n);
    benchmark::DoNotOptimize(encoder.encode(history, nullptr));
    // Handed to the thread pool by a store; dropped here.
    benchmark::DoNotOptimize(encoder.takeQuietMembers());
  }
}

} // namespace

BENCHMARK(savePerCall)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(saveKept)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeWhole)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(encodeIncremental)->Arg(3000)->Unit(benchmark::kMillisecond);
