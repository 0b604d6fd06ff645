// What a burst of messages writes to the disk: 50,000 messages arrive at a steady rate (as a
// server hands them over), the event loop turning in between as it does between two reads from
// a socket, into an IRC session (one channel) or into the Jabber conversations (one contact).
// Reports the bytes the preferences wrote into data files (history, backup and every other data
// value) against the size of the final history.
//
// Two ways of saving: the history's own pace ("Paced") and, for comparison, a save at the end
// of every turn that changed something ("EveryTurn", how histories were saved before).
//
// Goal: a paced burst writes at most five times the final history's size.
#include "irc/IRCHistoryStore.h"
#include "irc/IRCSession.h"
#include "jabber/JabberConversations.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int burstMessages = 50000;
constexpr auto filler = "a message of an ordinary length in a busy conversation, number ";

// One protocol's side of the burst: messages in, saves out.
class Receiver {
public:
  virtual ~Receiver() = default;
  virtual void receive(int from, int to) = 0;
  virtual void saveNow() = 0;
  virtual QString historyKey() const = 0;
  virtual qsizetype storedMessages() const = 0;
};

class IrcReceiver : public Receiver {
public:
  explicit IrcReceiver(Preferences &preferences)
      : session_(preferences, [](const QString &, IRCSession::CommandCompletion done) {
          if (done)
            done(std::nullopt);
        }) {
    IRCSession::Account account;
    account.server = QStringLiteral("irc.example.net");
    account.port = 6697;
    account.nickname = account.username = account.realName = QStringLiteral("me");
    account.channels = QStringLiteral("#burst");
    session_.connect(account);
    session_.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    session_.handleLine(QStringLiteral(":me!u@h JOIN #burst"));
  }
  void receive(int from, int to) override {
    QByteArray chunk;
    for (int n = from; n < to; ++n)
      chunk += ":user" + QByteArray::number(n % 200) + "!u@host.example PRIVMSG #burst :" + filler +
               QByteArray::number(n) + "\r\n";
    session_.consume(chunk);
  }
  void saveNow() override { session_.saveHistory(); }
  QString historyKey() const override { return IRCHistoryStore::historyKey(session_.accountKey()); }
  qsizetype storedMessages() const override {
    return session_.conversations().value(QStringLiteral("#burst")).messages.size();
  }

private:
  IRCSession session_;
};

class JabberReceiver : public Receiver {
public:
  explicit JabberReceiver(Preferences &preferences) : conversations_(preferences) {
    conversations_.setAccountAddress(QStringLiteral("me@example.com"));
    conversations_.loadConversations();
  }
  void receive(int from, int to) override {
    for (int n = from; n < to; ++n) {
      conversations_.updateConversation(
          contact,
          [n](JabberConversation &conversation) {
            conversation.messages.append(
                {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                 QStringLiteral("m%1").arg(n), QLatin1String(filler) + QString::number(n),
                 QDateTime::currentDateTimeUtc(), false, MessageDeliveryState::none});
            conversation.unreadCount += 1;
          },
          JabberConversations::MessagesTouched::appended);
    }
    conversations_.publishChats();
  }
  void saveNow() override { conversations_.saveConversations(); }
  QString historyKey() const override { return *conversations_.conversationsKey(); }
  qsizetype storedMessages() const override {
    return conversations_.conversations().value(contact).messages.size();
  }

private:
  const QString contact = QStringLiteral("stranger@example.org");
  JabberConversations conversations_;
};

template <typename Protocol> void burst(benchmark::State &state, bool everyTurn) {
  const int rate = int(state.range(0)); // messages per second
  for (auto _ : state) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    auto receiver = std::make_unique<Protocol>(preferences);
    receiver->saveNow();
    preferences.waitForWrites();
    const qint64 writtenBefore = preferences.dataBytesWritten();

    QElapsedTimer clock;
    clock.start();
    int fed = 0;
    while (fed < burstMessages) {
      const int due =
          int(std::min<qint64>(burstMessages, clock.nsecsElapsed() * rate / 1'000'000'000));
      if (due > fed) {
        receiver->receive(fed, due);
        fed = due;
        if (everyTurn)
          receiver->saveNow();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      QCoreApplication::processEvents();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Quitting saves what is due and waits for the files.
    receiver->saveNow();
    preferences.waitForWrites();

    const double history = double(preferences.bytesValue(receiver->historyKey()).size());
    const double written = double(preferences.dataBytesWritten() - writtenBefore);
    if (receiver->storedMessages() != burstMessages)
      state.SkipWithError("messages missing from the history");
    state.counters["history_bytes"] = history;
    state.counters["written_bytes"] = written;
    state.counters["written_per_history_size"] = written / history;
    state.counters["burst_seconds"] = seconds;
  }
}

void IrcPaced(benchmark::State &state) {
  burst<IrcReceiver>(state, false);
}
void IrcEveryTurn(benchmark::State &state) {
  burst<IrcReceiver>(state, true);
}
void JabberPaced(benchmark::State &state) {
  burst<JabberReceiver>(state, false);
}
void JabberEveryTurn(benchmark::State &state) {
  burst<JabberReceiver>(state, true);
}

} // namespace

BENCHMARK(IrcPaced)->Arg(2000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(IrcEveryTurn)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(JabberPaced)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(JabberEveryTurn)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
