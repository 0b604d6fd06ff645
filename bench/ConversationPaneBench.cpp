// The conversation pane with the real built-in page under the display: selecting another chat
// of 15 messages until its transcript has been shown (median and worst), and one incoming
// message in the open chat until it is in the page. The window's chat list holds 300 chats.
// Goals: a chat switch at most 50 ms median; a new message at most 20 ms (the transcript's own
// update takes about 14 ms: see TranscriptBench). And 300 files dropped on the pane at once: the
// longest turn of the event loop, from the drop until every file is queued and its tile laid
// out, at most 50 ms, the pane's size unchanged. And switching between an ordinary chat and a
// Jabber chat whose 15 last messages hold 5.4 MB of text (a stranger may send such): until the
// transcript is shown, at most 1 s, and the longest event-loop turn on the way, at most 50 ms.
#include "conversation/AttachmentIntake.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationView.h"
#include "core/ChatViewModel.h"
#include "platform/Preferences.h"
#include "support/LongText.h"
#include "support/LoopTurns.h"
#include "telegram/TelegramSession.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int paneBenchChats = 300;
constexpr int paneBenchMessages = 15;

QList<Message> paneBenchMessagesFor(int chat, int count, int first = 1) {
  QList<Message> messages;
  for (int n = first; n < first + count; ++n) {
    Message message;
    message.id = QString::number(chat * 100000 + n);
    message.text = QStringLiteral("Message %1 of chat %2, long enough to wrap once or twice in a "
                                  "transcript of ordinary width.")
                       .arg(n)
                       .arg(chat);
    message.sender.name = QStringLiteral("Sender %1").arg(chat);
    message.sender.initials = QStringLiteral("S");
    message.timestamp = QStringLiteral("12:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
    message.isOutgoing = n % 3 == 0;
    messages << message;
  }
  return messages;
}

// The window's objects around one pane, as the main window makes them.
struct PaneBenchWindow {
  QTemporaryDir folder;
  Preferences preferences{folder.filePath(QStringLiteral("prefs.conf"))};
  EmoticonPackManager emoticons{preferences, folder.filePath(QStringLiteral("Emoticons"))};
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(true), preferences};
  TelegramSession session;
  std::unique_ptr<ConversationView> pane;
  // The pane's own share of the last settle: its redraw, up to handing the page its input.
  double redrawMilliseconds = 0;

  PaneBenchWindow() {
    QList<Chat> chats;
    for (int n = 1; n <= paneBenchChats; ++n) {
      Chat chat;
      chat.id = QString::number(1000 + n);
      chat.title = QStringLiteral("Chat %1").arg(n);
      chat.avatarText = QStringLiteral("C");
      chat.messages = paneBenchMessagesFor(n, paneBenchMessages);
      chats << chat;
    }
    viewModel.replaceChats(chats);
    ConversationViewSeams seams;
    seams.pageWriter = BuiltInTranscriptPageWriter::writer();
    pane = std::make_unique<ConversationView>(viewModel, session, emoticons,
                                              MessageViewStyle::nightShiftMoonstone, preferences,
                                              std::move(seams));
    pane->resize(700, 820);
    pane->show();
    settle();
  }

  // The pane's redraw waits for the next turn of the loop; it is run here as the loop would run
  // it, then the loop turns until the page shows everything.
  bool settle() {
    QElapsedTimer redraw;
    redraw.start();
    QCoreApplication::sendPostedEvents(pane.get(), QEvent::MetaCall);
    redrawMilliseconds = double(redraw.nsecsElapsed()) / 1e6;
    WebMessageTranscriptView *view = pane->transcriptView();
    if (!view)
      return false;
    if (view->isSettled())
      return true;
    QEventLoop loop;
    QObject::connect(view, &WebMessageTranscriptView::settled, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return view->isSettled();
  }
};

void paneBenchIdle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Each iteration's time, kept to report the median and the worst beside the mean.
void paneBenchReport(benchmark::State &state, std::vector<double> &milliseconds,
                     std::vector<double> &redraws) {
  if (milliseconds.empty())
    return;
  std::sort(redraws.begin(), redraws.end());
  state.counters["pane_redraw_median_ms"] = redraws[redraws.size() / 2];
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["worst_ms"] = milliseconds.back();
}

void BM_PaneChatSwitch(benchmark::State &state) {
  PaneBenchWindow window;
  std::vector<double> times;
  std::vector<double> redraws;
  int next = 2;
  for (auto _ : state) {
    paneBenchIdle(50);
    const QString chatID = QString::number(1000 + next);
    next = next % paneBenchChats + 1;
    QElapsedTimer timer;
    timer.start();
    window.viewModel.setSelectedChatID(chatID);
    if (!window.settle())
      state.SkipWithError("the page was not shown");
    redraws.push_back(window.redrawMilliseconds);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    times.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
  }
  paneBenchReport(state, times, redraws);
}
BENCHMARK(BM_PaneChatSwitch)->Iterations(40)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PaneIncomingMessage(benchmark::State &state) {
  PaneBenchWindow window;
  const QString chatID = QStringLiteral("1001");
  window.viewModel.setSelectedChatID(chatID);
  window.settle();
  QList<Message> messages = paneBenchMessagesFor(1, paneBenchMessages);
  int next = paneBenchMessages + 1;
  std::vector<double> times;
  std::vector<double> redraws;
  for (auto _ : state) {
    paneBenchIdle(50);
    messages.removeFirst();
    messages << paneBenchMessagesFor(1, 1, next++);
    QElapsedTimer timer;
    timer.start();
    window.viewModel.setMessages(messages, chatID);
    if (!window.settle())
      state.SkipWithError("the message did not reach the page");
    redraws.push_back(window.redrawMilliseconds);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    times.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
  }
  paneBenchReport(state, times, redraws);
}
BENCHMARK(BM_PaneIncomingMessage)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr int paneBenchDroppedFiles = 300;

void BM_PaneDropManyFiles(benchmark::State &state) {
  PaneBenchWindow window;
  window.viewModel.setSelectedChatID(QStringLiteral("1001"));
  window.settle();
  QList<QUrl> files;
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  for (int n = 0; n < paneBenchDroppedFiles; ++n) {
    // One picture in ten, as a folder of mixed downloads has them.
    const bool isPicture = n % 10 == 0;
    const QString path = window.folder.filePath(QStringLiteral("dropped-%1.%2")
                                                    .arg(n, 3, 10, QLatin1Char('0'))
                                                    .arg(isPicture ? "png" : "txt"));
    if (isPicture) {
      picture.save(path);
    } else {
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write("words");
    }
    files << QUrl::fromLocalFile(path);
  }
  const QSize paneSize = window.pane->size();
  std::vector<double> turns;
  for (auto _ : state) {
    for (const ComposerAttachment &attachment : QList(window.viewModel.pendingAttachments()))
      window.viewModel.removePendingAttachment(attachment.id);
    paneBenchIdle(200);
    QMimeData data;
    data.setUrls(files);
    QWidget &target = window.pane->header();
    QElapsedTimer dropTimer;
    dropTimer.start();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    const double dropTurn = double(dropTimer.nsecsElapsed()) / 1e6;
    const double longest =
        std::max(dropTurn, benchloop::runUntil([&] {
                   return window.pane->attachmentIntake().isIdle() &&
                          window.viewModel.pendingAttachments().size() == paneBenchDroppedFiles;
                 }));
    if (window.viewModel.pendingAttachments().size() != paneBenchDroppedFiles)
      state.SkipWithError("the dropped files were not all queued");
    // What the display draws after the last slice belongs to the drop as well.
    const double painted = benchloop::runUntil([&] { return true; });
    turns.push_back(std::max(longest, painted));
    state.SetIterationTime(turns.back() / 1000);
    if (window.pane->size() != paneSize)
      state.SkipWithError("the pane changed its size");
  }
  std::sort(turns.begin(), turns.end());
  state.counters["longest_turn_min_ms"] = turns.front();
  state.counters["longest_turn_median_ms"] = turns[turns.size() / 2];
  state.counters["longest_turn_max_ms"] = turns.back();
}
BENCHMARK(BM_PaneDropManyFiles)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr qsizetype paneBenchLongMessageLength = 360'000;
constexpr auto paneBenchLongChat = "jabber:me@example.org/stranger@example.net";

// A long text as pasted logs and articles are: lines of words, now and then a link, an
// emoticon shortcut and an emoji.
QString paneBenchLongText(int seed) {
  static const QStringList words = {
      QStringLiteral("a"),     QStringLiteral("long"),  QStringLiteral("message"),
      QStringLiteral("holds"), QStringLiteral("words"), QStringLiteral("https://example.org/x"),
      QStringLiteral(":)"),    QStringLiteral("and"),   QStringLiteral("\U0001F600"),
      QStringLiteral("more"),  QStringLiteral("<b>"),   QStringLiteral("text.")};
  return benchtext::wordLines(words, paneBenchLongMessageLength, 60, seed);
}

void BM_PaneSwitchToLongMessages(benchmark::State &state) {
  PaneBenchWindow window;
  QList<Chat> chats = window.viewModel.chats();
  Chat longChat;
  longChat.id = QString::fromLatin1(paneBenchLongChat);
  longChat.title = QStringLiteral("stranger@example.net");
  longChat.avatarText = QStringLiteral("S");
  longChat.messages = paneBenchMessagesFor(paneBenchChats + 1, paneBenchMessages);
  for (qsizetype n = 0; n < longChat.messages.size(); ++n)
    longChat.messages[n].text = paneBenchLongText(int(n));
  chats << longChat;
  window.viewModel.replaceChats(chats);
  window.settle();
  std::vector<double> shown;
  std::vector<double> turns;
  int next = 1;
  for (auto _ : state) {
    // From an ordinary chat to the long one, each time.
    window.viewModel.setSelectedChatID(QString::number(1000 + next));
    next = next % paneBenchChats + 1;
    window.settle();
    paneBenchIdle(50);
    QElapsedTimer timer;
    timer.start();
    benchloop::TurnClock clock;
    window.viewModel.setSelectedChatID(longChat.id);
    const double longest = benchloop::runUntil(
        [&] {
          WebMessageTranscriptView *view = window.pane->transcriptView();
          return view && view->isSettled();
        },
        &clock);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (!window.pane->transcriptView() || !window.pane->transcriptView()->isSettled())
      state.SkipWithError("the long chat was not shown");
    shown.push_back(elapsed);
    turns.push_back(longest);
    state.SetIterationTime(elapsed / 1000);
  }
  std::sort(shown.begin(), shown.end());
  std::sort(turns.begin(), turns.end());
  state.counters["shown_median_ms"] = shown[shown.size() / 2];
  state.counters["shown_worst_ms"] = shown.back();
  state.counters["longest_turn_median_ms"] = turns[turns.size() / 2];
  state.counters["longest_turn_worst_ms"] = turns.back();
}
BENCHMARK(BM_PaneSwitchToLongMessages)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
