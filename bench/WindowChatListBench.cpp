// The main window's chat list under load, with 2,000 chats over the three networks (1,490
// Telegram chats, 500 Jabber chats, ten IRC channels holding 30,000 stored messages): a flood
// of private messages from 10,000 IRC senders through a loopback socket while the window shows,
// once the selected chat's transcript has settled (the longest event-loop turn and the most list
// refreshes and list paints in one turn),
// scrolling the list (the time of each painted frame), and switching the selected chat (until
// the list and the conversation column have been drawn again).
//
// Goals: no turn over 50 ms during the flood and the list refreshed and painted at most once
// per turn; each scrolled frame at most 8 ms; a chat switch at most 50 ms at the median.
//
// Run it through scripts/test-env: the root view reads its accounts from the keyring.
#include "app/AppActivity.h"
#include "app/AppRootView.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "platform/SecretStore.h"
#include "support/IrcLoopback.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramSession.h"
#include "transcript/TranscriptView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

constexpr int telegramChats = 1490;
constexpr int jabberChats = 500;
constexpr int floodSenders = 10000;
constexpr int storedPerChannel = 3000;
constexpr int scrollStep = 40;
constexpr int switches = 60;

// Counts the paints of a widget.
struct PaintCounter : QObject {
  qint64 paints = 0;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// A shown window whose root holds the 2,000 chats; its IRC session is joined to the loopback
// server's channels.
struct LoadedWindow {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
  SecretStore keyring{QStringLiteral("org.quorvex.Quorvex5.bench.window.") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)};
  CredentialStore credentials{BundleInfo(), keyring};
  benchirc::LoopbackServer server;
  std::unique_ptr<AppRootView> root;

  LoadedWindow() {
    AppRootParts parts;
    parts.preferences = &preferences;
    parts.keyring = keyring;
    parts.tdlibFolder = dir.filePath(QStringLiteral("TDLib"));
    parts.telegramRequestSender = [](const QString &, const QJsonObject &) {};
    Preferences *store = &preferences;
    parts.ircSession = [store] { return new IRCSession(*store); };
    root = std::make_unique<AppRootView>(credentials, std::move(parts));
    root->resize(1280, 820);
    root->show();
    root->activity().pin(true);
    bool jabberApplied = false;
    QObject::connect(root.get(), &AppRootView::jabberAccountApplied,
                     [&jabberApplied] { jabberApplied = true; });
    root->configureSessions();
    // The start-up hands the keyring's (absent) Jabber account over first, and connects the
    // stored IRC accounts (none) once the keyring has answered: the bench's own account joins
    // after that, or the start-up would take it for one no longer stored.
    benchirc::runUntil([&] {
      return jabberApplied && !root->ircCredentialStore().isLoading() &&
             !root->jabberCredentialStore().isLoading();
    });

    QList<Chat> chats;
    for (int index = 0; index < telegramChats; ++index) {
      Chat chat;
      chat.id = QString::number(1000000 + index);
      chat.title = QStringLiteral("Telegram chat %1").arg(index);
      chat.preview = QStringLiteral("the last message of chat %1 :)").arg(index);
      chat.timestamp = QStringLiteral("12:%1").arg(index % 60, 2, 10, QLatin1Char('0'));
      chat.lastActivityTimestamp = 1.7e9 + index;
      chat.unreadCount = index % 7;
      chat.avatarText = QStringLiteral("TC");
      chats.append(chat);
    }
    root->session().setChats(chats);
    root->jabberSession().connect(JabberAccount{
        QStringLiteral("me@bench.test"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("pw")});
    for (int index = 0; index < jabberChats; ++index)
      root->jabberSession().openChat(QStringLiteral("friend%1@bench.test").arg(index));

    const IRCCredentialStore::Account account = server.account();
    benchirc::storeHistory(preferences, account.details, storedPerChannel);
    root->ircSession().connect({account});
    benchirc::runUntil([&] {
      return list() &&
             list()->model().rowCount() >= telegramChats + jabberChats + benchirc::channelCount;
    });
    // The first transcript starts the web engine, a start-up cost StartupBench times: the
    // measurements begin once the selected chat's transcript has settled.
    benchirc::runUntil([&] {
      const auto *transcript = root->content().conversation()->findChild<TranscriptView *>();
      return transcript && transcript->isSettled();
    });
  }
  ChatListView *list() const { return root->content().chatList(); }
  bool ready() const {
    return server.client && list() &&
           list()->model().rowCount() == telegramChats + jabberChats + benchirc::channelCount;
  }
};

// 10,000 private messages from as many IRC senders while the window shows.
void floodWhileShown(benchmark::State &state) {
  double longest = 0;
  qint64 mostRefreshes = 0;
  qint64 mostPaints = 0;
  for (auto _ : state) {
    LoadedWindow window;
    if (!window.ready()) {
      state.SkipWithError("the window did not load its chats");
      break;
    }
    ChatListModel &model = window.list()->model();
    PaintCounter counter;
    window.list()->list().viewport()->installEventFilter(&counter);
    qint64 refreshes = model.refreshCount();
    qint64 paints = counter.paints;
    const int expected = telegramChats + jabberChats + benchirc::channelCount + floodSenders;
    QElapsedTimer timer;
    timer.start();
    window.server.client->write(benchirc::floodLines(floodSenders));
    const double turn = benchirc::runUntil([&] {
      mostRefreshes = std::max(mostRefreshes, model.refreshCount() - refreshes);
      mostPaints = std::max(mostPaints, counter.paints - paints);
      refreshes = model.refreshCount();
      paints = counter.paints;
      return model.rowCount() == expected;
    });
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (model.rowCount() != expected) {
      qWarning("rows %d of %d after %.1f s; IRC chats %lld", model.rowCount(), expected,
               double(timer.nsecsElapsed()) / 1e9,
               qlonglong(window.root->ircSession().chats().size()));
      state.SkipWithError("the flood did not reach the list whole");
      break;
    }
    longest = std::max(longest, turn);
  }
  state.counters["longest_turn_ms"] = longest;
  state.counters["most_list_refreshes_per_turn"] = double(mostRefreshes);
  state.counters["most_list_paints_per_turn"] = double(mostPaints);
}

// The processor time this thread has used, in milliseconds.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Scrolls the whole list one step at a time, each step painted at once.
void scrollList(benchmark::State &state) {
  LoadedWindow window;
  if (!window.ready()) {
    state.SkipWithError("the window did not load its chats");
    return;
  }
  QListView &list = window.list()->list();
  QScrollBar &bar = *list.verticalScrollBar();
  QList<double> frames;
  double longestCpu = 0;
  for (auto _ : state) {
    for (int value = bar.minimum(); value <= bar.maximum(); value += scrollStep) {
      QElapsedTimer frame;
      const double cpuBefore = threadCpuMs();
      frame.start();
      bar.setValue(value);
      list.viewport()->repaint();
      frames.append(double(frame.nsecsElapsed()) / 1e6);
      longestCpu = std::max(longestCpu, threadCpuMs() - cpuBefore);
    }
    bar.setValue(bar.minimum());
  }
  std::sort(frames.begin(), frames.end());
  double total = 0;
  for (double ms : std::as_const(frames))
    total += ms;
  state.counters["frames"] = double(frames.size());
  state.counters["mean_frame_ms"] = frames.isEmpty() ? 0 : total / double(frames.size());
  state.counters["p99_frame_ms"] = frames.isEmpty() ? 0 : frames[frames.size() * 99 / 100];
  state.counters["longest_frame_ms"] = frames.isEmpty() ? 0 : frames.last();
  // The same without the time the thread waited for a processor (a shared machine's noise).
  state.counters["longest_frame_cpu_ms"] = longestCpu;
}

// Selects chats spread over the list, each until the observers have run and the list and the
// conversation column have been drawn again.
void switchChat(benchmark::State &state) {
  LoadedWindow window;
  if (!window.ready()) {
    state.SkipWithError("the window did not load its chats");
    return;
  }
  ChatViewModel &model = window.root->chatViewModel();
  QWidget *conversation = window.root->content().conversation();
  QList<double> times;
  int next = 0;
  for (auto _ : state) {
    for (int index = 0; index < switches; ++index) {
      const QString id = model.chats().at((next++ * 37) % model.chats().size()).id;
      QElapsedTimer timer;
      timer.start();
      model.setSelectedChatID(id);
      window.root->observers().runPending();
      QCoreApplication::sendPostedEvents();
      window.list()->list().viewport()->repaint();
      conversation->repaint();
      times.append(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_switch_ms"] = times.isEmpty() ? 0 : times[times.size() / 2];
  state.counters["longest_switch_ms"] = times.isEmpty() ? 0 : times.last();
}

} // namespace

BENCHMARK(floodWhileShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scrollList)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(switchChat)->Iterations(3)->Unit(benchmark::kMillisecond);
