// From the user's input to the frame that shows it, in the real main window over the filled data
// home (500 stored chats, 90,000 stored messages; see support/FilledDataHome.h):
// - keystrokes into the composer with no traffic (goal: p95 at most 16 ms);
// - keystrokes while 1,000 IRC messages a second arrive for at least 20 s, in three joined
//   channels and from private senders, through a loopback server (goal: p95 at most 33 ms,
//   worst at most 100 ms);
// - a click on a chat-list row until the new chat's transcript is painted (goal: median at most
//   50 ms); switch_reported_* is the part until the page reports the chat shown;
// - the main thread's processor time of one keystroke, from the key event until its frame has
//   been flushed, with no traffic (goal: 2 ms): key_cpu_* of the first case;
// - the process's minor page faults while typing, per keystroke (minor_faults_per_key), in both
//   keystroke cases: memory that a frame maps afresh and gives back after it faults in anew at
//   every frame. In OpenGL drawing they are at most twice those of the software drawing (goal).
//
// The input goes in through the window system interface (QTest's window events), so that the
// app's own handling runs as for a real key or click. A frame is the window's UpdateRequest: the
// widgets' paint and the backing store's flush to the display. A keystroke's frame is the first
// one that ends after the key and repaints the composer's text field where the new character
// is. A switch's frame is the first one after the transcript reports the chat shown that
// repaints the web view's render widget (the page's new compositor frame).
//
// Beside the times, the quiet keystrokes count the paint events of widgets outside the composer
// per keystroke: the selected chat's row (its draft) with the list's widgets around it, and the
// composer's ancestors under the repainted parts; a repaint wider than the change shows here.
//
// Run it through scripts/test-env: the accounts of the data home live in the keyring. The
// drawing is decided as the app decides it; opengl_drawing says which it was. For OpenGL drawing
// on the test display's software rasteriser, leave the web engine's flags unset and set
// QUORVEX5_OPENGL_ON_SOFTWARE=1 (as scripts/bench-table does).
#include "app/AppActivity.h"
#include "app/AppPalettes.h"
#include "app/AppRootView.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/MainWindow.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ConversationView.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "platform/BundleInfo.h"
#include "support/FilledDataHome.h"
#include "support/IrcLoopback.h"
#include "telegram/CredentialStore.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int keystrokes = 200;
constexpr int quietKeyGapMs = 30;
constexpr int floodMessagesPerSecond = 1000;
constexpr int floodLeastSeconds = 20;
// 200 keystrokes spread over the flood's 20 s.
constexpr int floodKeyGapMs = floodLeastSeconds * 1000 / keystrokes;
constexpr int floodTickMs = 10;
constexpr int floodChannels = 3;
constexpr int floodPrivateSenders = 50;
// Every fourth message is a private one.
constexpr int floodPrivateShare = 4;
constexpr int switches = 40;
constexpr int switchGapMs = 300;
constexpr int switchRows = 8;
constexpr int frameWaitMs = 10000;
constexpr auto typedText = "the quick brown fox jumps over the lazy dog ";

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The minor page faults of the whole process so far: every thread's, the web engine's drawing
// included.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void idle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Watches the window's frames and every widget's paint: what each frame repainted of the
// composer's text field and whether it repainted the transcript's web view.
struct FrameWatch : QObject {
  // Called at the end of each frame with what it painted; the time is on `clock`.
  using FrameSeen = std::function<void(qint64 end, const QRegion &fieldRegion, bool webPainted)>;
  QWidget *window = nullptr;
  QWidget *field = nullptr;
  QWidget *composer = nullptr;
  QWidget *web = nullptr;
  FrameSeen seen;
  QElapsedTimer clock;
  bool inFrame = false;
  QRegion fieldPainted;
  bool webPainted = false;
  // Widgets outside the composer painted, counted while `counting`.
  bool counting = false;
  qint64 outsidePaints = 0;

  explicit FrameWatch(QWidget *watched) : window(watched) {
    clock.start();
    window->installEventFilter(this);
    qApp->installEventFilter(this);
  }
  ~FrameWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == window && event->type() == QEvent::UpdateRequest && !inFrame) {
      // The frame runs here, so that its end is known: the paint and the flush both happen
      // inside the window's own handling of the request.
      inFrame = true;
      fieldPainted = {};
      webPainted = false;
      static_cast<QObject *>(window)->event(event);
      inFrame = false;
      if (seen)
        seen(clock.nsecsElapsed(), fieldPainted, webPainted);
      return true;
    }
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto *widget = static_cast<QWidget *>(watched);
      const QRegion region = static_cast<QPaintEvent *>(event)->region();
      if (field && widget == static_cast<QAbstractScrollArea *>(field)->viewport())
        fieldPainted += region;
      if (web && (widget == web || web->isAncestorOf(widget)))
        webPainted = true;
      if (counting && composer && widget != composer && !composer->isAncestorOf(widget))
        ++outsidePaints;
    }
    return QObject::eventFilter(watched, event);
  }

  // What the next frames are checked for, set before the input (QTest's window events turn the
  // loop once, so the frame may come before the input's call returns).
  using Wanted = std::function<bool(const QRegion &fieldRegion, bool webRepainted)>;
  void expect(Wanted wanted) {
    found = -1;
    seen = [this, wanted = std::move(wanted)](qint64 end, const QRegion &fieldRegion,
                                              bool webRepainted) {
      if (found < 0 && wanted(fieldRegion, webRepainted)) {
        found = end;
        if (waiting)
          waiting->quit();
      }
    };
  }
  // Turns the event loop until a frame was what `expect` asked for (its end on `clock`) or the
  // time-out passed (-1). The loop waits for events as the app's does, so that the main thread's
  // processor time is its own work only.
  qint64 wait() {
    if (found < 0) {
      QEventLoop loop;
      waiting = &loop;
      QTimer::singleShot(frameWaitMs, &loop, &QEventLoop::quit);
      loop.exec();
      waiting = nullptr;
    }
    seen = nullptr;
    return found;
  }
  qint64 found = -1;
  QEventLoop *waiting = nullptr;
};

// The real main window over the filled data home, shown, its first transcript on screen.
struct FilledWindow {
  Preferences preferences;
  QTemporaryDir tdlib;
  CredentialStore credentials{BundleInfo(), SecretStore()};
  std::unique_ptr<MainWindow> window;

  static benchhome::DataHome &home() {
    static benchhome::DataHome filled(true);
    return filled;
  }

  FilledWindow() : preferences(home().preferencesPath) {
    AppPalettes::apply(false);
    AppRootParts parts;
    parts.preferences = &preferences;
    parts.tdlibFolder = tdlib.filePath(QStringLiteral("TDLib"));
    parts.telegramRequestSender = [](const QString &, const QJsonObject &) {};
    window = std::make_unique<MainWindow>(credentials, std::move(parts));
    window->show();
    window->activateWindow();
    root().activity().pin(true);
    benchloop::runUntil([this] {
      TranscriptView *view = transcript();
      return list() &&
             list()->model().rowCount() >=
                 benchhome::ircAccounts * benchhome::ircChannelsPerAccount +
                     benchhome::jabberContacts &&
             view && view->isSettled();
    });
    idle(500);
  }
  AppRootView &root() const { return window->root(); }
  ChatListView *list() const { return root().content().chatList(); }
  ConversationView *pane() const {
    return qobject_cast<ConversationView *>(root().content().conversation());
  }
  TranscriptView *transcript() const {
    return pane() ? pane()->transcriptView<TranscriptView>() : nullptr;
  }
  ComposerTextField *field() const {
    return pane() ? pane()->findChild<ComposerTextField *>(QStringLiteral("composerTextField"))
                  : nullptr;
  }
  bool ready() const { return transcript() && transcript()->isSettled() && field(); }
};

// Whether the window came up with its first transcript; the benchmark is skipped otherwise.
bool cameUp(const FilledWindow &filled, benchmark::State &state) {
  if (filled.ready())
    return true;
  state.SkipWithError("the window did not show its first transcript");
  return false;
}

// The drawing the process decided on: 1 for OpenGL, 0 for software.
void reportDrawing(benchmark::State &state) {
  state.counters["opengl_drawing"] =
      TranscriptRendering::mode() == TranscriptRendering::Mode::openGL ? 1 : 0;
}

struct Figures {
  std::vector<double> values;
  void add(double value) { values.push_back(value); }
  void report(benchmark::State &state, const std::string &name) {
    if (values.empty())
      return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_median_ms"] = values[values.size() / 2];
    state.counters[name + "_p95_ms"] =
        values[std::min(values.size() - 1, values.size() * 95 / 100)];
    state.counters[name + "_worst_ms"] = values.back();
  }
};

// Types one character into the focused composer through the window and turns the loop until
// the frame that shows it has been flushed; false when it never came.
bool typeOne(FilledWindow &filled, FrameWatch &watch, QChar character, Figures &wall,
             Figures &cpu) {
  ComposerTextField *field = filled.field();
  const int before = field->document()->characterCount();
  const qint64 start = watch.clock.nsecsElapsed();
  const double cpuStart = threadCpuMs();
  // The frame paints the field where the new character is, as it laid the field out.
  watch.expect([field, before](const QRegion &painted, bool) {
    QTextCursor behind = field->textCursor();
    behind.movePosition(QTextCursor::PreviousCharacter);
    QRect typed = field->cursorRect(behind).united(field->cursorRect());
    // A space typed at the end of a full line hangs past its right edge, on the line's end.
    typed.setLeft(std::min(typed.left(), field->viewport()->width() - 1));
    return field->document()->characterCount() == before + 1 && painted.intersects(typed);
  });
  QTest::keyClick(filled.window->windowHandle(), character.toLatin1());
  const qint64 end = watch.wait();
  if (end < 0)
    return false;
  cpu.add(threadCpuMs() - cpuStart);
  wall.add(double(end - start) / 1e6);
  return true;
}

// The composer of the selected chat, focused, empty.
bool focusComposer(FilledWindow &filled, FrameWatch &watch) {
  ComposerTextField *field = filled.field();
  if (!field || !field->isEnabled())
    return false;
  field->setFocus();
  field->clear();
  watch.field = field;
  watch.composer = filled.pane()->composer();
  idle(200);
  return true;
}

// a and d: keystrokes with no traffic, from the key to the painted frame, and the main thread's
// processor time over the same span.
void keystrokeToFrame(benchmark::State &state) {
  FilledWindow filled;
  if (!cameUp(filled, state))
    return;
  FrameWatch watch(filled.window.get());
  if (!focusComposer(filled, watch)) {
    state.SkipWithError("the selected chat's composer takes no text");
    return;
  }
  Figures wall, cpu;
  const QString text = QLatin1String(typedText);
  long faults = 0;
  for (auto _ : state) {
    watch.counting = true;
    faults -= minorFaults();
    for (int index = 0; index < keystrokes; ++index) {
      idle(quietKeyGapMs);
      if (!typeOne(filled, watch, text.at(index % text.size()), wall, cpu)) {
        state.SkipWithError("a keystroke's frame was not painted");
        return;
      }
    }
    faults += minorFaults();
    watch.counting = false;
  }
  wall.report(state, "key");
  cpu.report(state, "key_cpu");
  state.counters["outside_paints_per_key"] =
      double(watch.outsidePaints) / double(wall.values.size());
  state.counters["minor_faults_per_key"] = double(faults) / double(wall.values.size());
  reportDrawing(state);
}

// The flood's lines in order: three channels in turn, every fourth line a private message.
QByteArray floodLine(qint64 number) {
  const QByteArray n = QByteArray::number(number);
  if (number % floodPrivateShare == 0)
    return ":stranger" + QByteArray::number(number / floodPrivateShare % floodPrivateSenders) +
           "!u@host.example PRIVMSG me :a private word, number " + n + "\r\n";
  return ":user" + QByteArray::number(number % 40) + "!u@host.example PRIVMSG " +
         benchirc::channelName(int(number % floodChannels)).toUtf8() +
         " :a message of an ordinary length in a busy channel, number " + n + "\r\n";
}

// b: keystrokes while 1,000 IRC messages a second arrive.
void keystrokeUnderFlood(benchmark::State &state) {
  FilledWindow filled;
  if (!cameUp(filled, state))
    return;
  benchirc::LoopbackServer server;
  QList<IRCCredentialStore::Account> accounts = filled.root().ircCredentialStore().accounts();
  filled.root().ircSession().connect(accounts << server.account());
  benchloop::runUntil([&] { return bool(server.client); });
  idle(1000);
  FrameWatch watch(filled.window.get());
  if (!server.client || !focusComposer(filled, watch)) {
    state.SkipWithError(server.client ? "the selected chat's composer takes no text"
                                      : "the IRC account did not connect");
    return;
  }
  Figures wall, cpu;
  qint64 sent = 0;
  QElapsedTimer flooding;
  QTimer feed;
  feed.setInterval(floodTickMs);
  QObject::connect(&feed, &QTimer::timeout, [&] {
    const qint64 owed = flooding.elapsed() * floodMessagesPerSecond / 1000;
    QByteArray lines;
    for (; sent < owed; ++sent)
      lines += floodLine(sent);
    if (server.client)
      server.client->write(lines);
  });
  const QString text = QLatin1String(typedText);
  const int rowsBefore = filled.list()->model().rowCount();
  long faults = 0;
  for (auto _ : state) {
    faults -= minorFaults();
    flooding.start();
    feed.start();
    for (int index = 0; index < keystrokes || flooding.elapsed() < floodLeastSeconds * 1000;
         ++index) {
      idle(floodKeyGapMs);
      if (!typeOne(filled, watch, text.at(index % text.size()), wall, cpu)) {
        state.SkipWithError("a keystroke's frame was not painted");
        return;
      }
    }
    feed.stop();
    faults += minorFaults();
    state.counters["flood_seconds"] = double(flooding.elapsed()) / 1e3;
    state.counters["messages_sent"] = double(sent);
    // The loopback account's channels and the private senders' chats, once the flood arrived.
    state.counters["chats_added"] = filled.list()->model().rowCount() - rowsBefore;
  }
  wall.report(state, "key");
  cpu.report(state, "key_cpu");
  // The flood's own handling included (the loopback server's part is small beside it).
  state.counters["minor_faults_per_key"] = double(faults) / double(wall.values.size());
  reportDrawing(state);
}

// c: a click on a chat-list row until that chat's transcript is painted.
void chatSwitchToFrame(benchmark::State &state) {
  FilledWindow filled;
  if (!cameUp(filled, state))
    return;
  FrameWatch watch(filled.window.get());
  QListView &list = filled.list()->list();
  QWindow *window = filled.window->windowHandle();
  Figures wall, cpu, reported;
  int next = 1;
  for (auto _ : state) {
    for (int index = 0; index < switches; ++index) {
      idle(switchGapMs);
      TranscriptView *view = filled.transcript();
      watch.web = &view->pageWidget();
      const QModelIndex row = list.model()->index(next, 0);
      next = next % switchRows + 1;
      const QPoint at = list.viewport()->mapTo(filled.window.get(), list.visualRect(row).center());
      const QString before = filled.root().chatViewModel().selectedChatID().value_or(QString());
      qint64 shown = -1;
      const QMetaObject::Connection settled = QObject::connect(
          view, &TranscriptView::settled, [&] { shown = watch.clock.nsecsElapsed(); });
      const qint64 start = watch.clock.nsecsElapsed();
      const double cpuStart = threadCpuMs();
      watch.expect([&shown](const QRegion &, bool web) { return shown >= 0 && web; });
      QTest::mouseClick(window, Qt::LeftButton, {}, at);
      const qint64 end = watch.wait();
      QObject::disconnect(settled);
      if (end < 0 || filled.root().chatViewModel().selectedChatID().value_or(QString()) == before) {
        state.SkipWithError("the new chat's transcript was not painted");
        return;
      }
      cpu.add(threadCpuMs() - cpuStart);
      wall.add(double(end - start) / 1e6);
      reported.add(double(shown - start) / 1e6);
    }
  }
  wall.report(state, "switch");
  // Until the page reported the chat shown, before its frame.
  reported.report(state, "switch_reported");
  cpu.report(state, "switch_cpu");
}

} // namespace

BENCHMARK(keystrokeToFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeUnderFlood)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(chatSwitchToFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
