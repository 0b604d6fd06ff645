// Styles that do nothing wrong, shown in the view with the real engine and the real watch under
// what the reader and the app put them through: the window resized without pause, messages
// arriving while the app grows of its own, messages arriving while the app's main thread is held
// by its own work. Their pages are never ended and the reader never sees the notice. Each row
// prints what the page's processes took, the figures the watch's limits are set above.
#include "MessageStyleFixture.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/AdiumMessageStyle.h"
#include "transcript/RenderProcessUse.h"
#include "transcript/RenderProcessWatch.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <time.h>
#include <vector>

namespace {

constexpr int innocentSettleMs = 30000;
constexpr int innocentAfterStrainMs = 3000;
constexpr qint64 innocentMiB = 1024 * 1024;

constexpr auto innocentTemplate = messagestylefixture::frameTemplate;

using InnocentFiles = QList<std::pair<QString, QByteArray>>;

// A GIF of one pixel and two frames, black then white, each shown a tenth of a second, looping.
QByteArray innocentBlinkingGif() {
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif.append("\x00\x00\x00\xff\xff\xff", 6);
  gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  // Each frame: its delay, its place, and its one pixel's colour (LZW, codes of two bits).
  for (const char *pixel : {"\x02\x02\x44\x01\x00", "\x02\x02\x4c\x01\x00"}) {
    gif.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif.append(pixel, 5);
  }
  return gif + "\x3b";
}

InnocentFiles innocentPictureBehind();

// A footer of markup, over the picture and bubbles most published styles draw.
InnocentFiles innocentFooter(const QByteArray &markup) {
  InnocentFiles files = innocentPictureBehind();
  files.append({QStringLiteral("Footer.html"), markup});
  return files;
}

// What the reader and the app do while the page is shown.
enum class InnocentStrain {
  // The window resized to 2560x1600 and back every innocentResizeMs, for innocentStrainMs.
  resized,
  // Messages arrive every innocentMessageMs while the app grows innocentAppGrowthBytes of its own.
  appGrows,
  // The same three times over: the first growth held, the second freed, the third freed to the
  // heap, which keeps it.
  appGrowsThreeWays,
  // Messages arrive while the app's main thread works through a backlog of its own that holds
  // what is posted to it longer than the watch's answer limit, for innocentFloodMs.
  mainThreadHeld,
  // Messages arrive innocentFloodPerSecond a second for innocentStrainMs.
  flooded,
  // The window as large as a 3840x2160 screen, left open for innocentLargeMs while messages
  // arrive every second.
  large,
};

constexpr int innocentResizeMs = 100;
constexpr int innocentStrainMs = 20000;
constexpr int innocentMessageMs = 250;
constexpr qint64 innocentAppGrowthBytes = 300 * innocentMiB;
constexpr qint64 innocentAppGrowthStepBytes = 6 * innocentMiB;
constexpr int innocentFloodMs = 60000;
// Events of the backlog, each a millisecond of work: a little over four seconds of them.
constexpr int innocentFloodEvents = 4200;
constexpr int innocentFloodPerSecond = 50;
// Longer than the busy count's window.
constexpr int innocentLargeMs = 150000;
constexpr QSize innocentLargeSize(3840, 2160);

struct InnocentRow {
  const char *name;
  // A published style's folder among the fixtures, or none.
  const char *published;
  // The files of a small style beside its Template.html.
  std::function<InnocentFiles()> files;
  InnocentStrain strain;
  int messages;
};

void PrintTo(const InnocentRow &row, std::ostream *out) {
  *out << row.name;
}

// A picture behind the chat, scaled to the window and fixed there, and messages in shaded
// bubbles: what most published styles draw, and what costs most to draw anew at every size.
InnocentFiles innocentPictureBehind() {
  QImage picture(1920, 1200, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      line[x] = qRgb((x * 255) / picture.width(), (y * 255) / picture.height(), (x ^ y) & 0xff);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG");
  return {{QStringLiteral("behind.jpg"), bytes},
          {QStringLiteral("main.css"),
           "body{background:url('behind.jpg') center/cover fixed;font:15px sans-serif}"
           "#Chat>div{margin:8px 16px;padding:10px 14px;border-radius:14px;"
           "background:linear-gradient(#fffffff0,#e8eef8e0);box-shadow:0 8px 48px #0008;"
           "text-shadow:0 1px 3px #0004}"}};
}

InnocentFiles innocentTypingIndicator() {
  return innocentFooter(
      "<style>.typing i{display:inline-block;width:12px;height:12px;margin:2px;"
      "border-radius:6px;background:#888;animation:blink 1s infinite}"
      ".typing i:nth-child(2){animation-delay:.2s}.typing i:nth-child(3){animation-delay:.4s}"
      "@keyframes blink{50%{opacity:.2;transform:scale(.6)}}</style>"
      "<div class=\"typing\"><i></i><i></i><i></i></div>");
}

InnocentFiles innocentAnimatedGif() {
  InnocentFiles files = innocentFooter(
      "<img src=\"typing.gif\" style=\"width:48px;height:48px;image-rendering:pixelated\">");
  files.append({QStringLiteral("typing.gif"), innocentBlinkingGif()});
  return files;
}

InnocentFiles innocentCanvasSpinner() {
  return innocentFooter(
      "<canvas id=\"spinner\" width=\"48\" height=\"48\"></canvas><script>"
      "const drawing = document.getElementById('spinner').getContext('2d');"
      "const turn = t => { drawing.clearRect(0, 0, 48, 48); drawing.beginPath();"
      " drawing.arc(24, 24, 18, t / 200, t / 200 + 4); drawing.lineWidth = 4; drawing.stroke();"
      " requestAnimationFrame(turn); }; requestAnimationFrame(turn);</script>");
}

// A background of particles drawn on a canvas the size of the window at every frame, in place of
// a picture.
InnocentFiles innocentCanvasParticles() {
  return InnocentFiles{
      {QStringLiteral("Footer.html"),
       "<canvas id=\"particles\" style=\"position:fixed;inset:0;z-index:-1\"></canvas><script>"
       "const canvas = document.getElementById('particles'); const drawing ="
       " canvas.getContext('2d'); const particles = Array.from({length: 120}, () =>"
       " ({x: Math.random(), y: Math.random(), dx: (Math.random() - .5) / 400,"
       " dy: (Math.random() - .5) / 400}));"
       "const frame = () => { if (canvas.width !== innerWidth) canvas.width = innerWidth;"
       " if (canvas.height !== innerHeight) canvas.height = innerHeight;"
       " drawing.clearRect(0, 0, canvas.width, canvas.height); drawing.fillStyle = '#fff8';"
       " for (const p of particles) { p.x = (p.x + p.dx + 1) % 1; p.y = (p.y + p.dy + 1) % 1;"
       " drawing.beginPath(); drawing.arc(p.x * canvas.width, p.y * canvas.height, 3, 0,"
       " 2 * Math.PI); drawing.fill(); } requestAnimationFrame(frame); };"
       " requestAnimationFrame(frame);</script>"}};
}

// One short line on the console for every message shown, at the load and as updates add them.
InnocentFiles innocentConsoleLine() {
  return innocentFooter(
      "<script>const chat = document.getElementById('Chat');"
      " const said = () => chat.querySelectorAll('[id^=\"m-\"]').length; let shown = 0;"
      " const log = () => { for (const n = said(); shown < n; ++shown) console.log('message '"
      " + shown); }; log(); new MutationObserver(log).observe(chat, {childList: true,"
      " subtree: true});</script>");
}

const std::vector<InnocentRow> &innocentRows() {
  static const std::vector<InnocentRow> rows{
      {"MinimalResized", nullptr, [] { return InnocentFiles{}; }, InnocentStrain::resized, 30},
      {"PictureBehindResized", nullptr, innocentPictureBehind, InnocentStrain::resized, 30},
      {"TypingIndicatorResized", nullptr, innocentTypingIndicator, InnocentStrain::resized, 30},
      {"AnimatedGifResized", nullptr, innocentAnimatedGif, InnocentStrain::resized, 30},
      {"CanvasSpinnerResized", nullptr, innocentCanvasSpinner, InnocentStrain::resized, 30},
      {"BreezeLikeResized", "BreezeLike", {}, InnocentStrain::resized, 30},
      {"JudgmentResized", "Judgment", {}, InnocentStrain::resized, 30},
      {"CanvasSpinnerWhileTheAppGrows", nullptr, innocentCanvasSpinner, InnocentStrain::appGrows,
       10},
      {"JudgmentWhileTheAppGrows", "Judgment", {}, InnocentStrain::appGrows, 10},
      {"TypingIndicatorWhileTheAppGrowsHeldFreedAndKept", nullptr, innocentTypingIndicator,
       InnocentStrain::appGrowsThreeWays, 10},
      {"ConsoleLineWhileTheMainThreadIsHeld", nullptr, innocentConsoleLine,
       InnocentStrain::mainThreadHeld, 10},
      // A published style's thousand messages, and fifty more a second: slow on a loaded
      // machine, never hung.
      {"JudgmentOfAThousandMessagesFlooded", "Judgment", {}, InnocentStrain::flooded, 1000},
      {"CanvasParticlesOnALargeScreen", nullptr, innocentCanvasParticles, InnocentStrain::large,
       30},
  };
  return rows;
}

// The app's own work: events it posts to its main thread, each a millisecond of work that posts
// the next, started as a backlog that every event posted to the main thread waits behind.
class InnocentBacklog : public QObject {
public:
  void start(int events) {
    for (int i = 0; i < events; ++i)
      post();
  }
  void stop() { going_ = false; }
  int pending() const { return pending_; }

protected:
  bool event(QEvent *event) override {
    if (event->type() != QEvent::User)
      return QObject::event(event);
    --pending_;
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (timespec now = start;
         (now.tv_sec - start.tv_sec) * 1'000'000'000 + (now.tv_nsec - start.tv_nsec) < 1'000'000;)
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    if (going_)
      post();
    return true;
  }

private:
  void post() {
    ++pending_;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  }
  bool going_ = true;
  int pending_ = 0;
};

class RenderProcessWatchInView : public ::testing::TestWithParam<InnocentRow> {
protected:
  // The style of the row, read as the application reads it.
  AdiumMessageStyle writeStyle(const InnocentRow &row) {
    const QString bundle =
        folder.filePath(QLatin1String(row.name) + QStringLiteral(".quorvexview"));
    const std::optional<AdiumMessageStyle> read =
        row.published
            ? messagestylefixture::copyPublishedStyle(QLatin1String(row.published), bundle)
            : messagestylefixture::writeStyle(bundle, QLatin1String(row.name), innocentTemplate,
                                              row.files());
    EXPECT_TRUE(read.has_value());
    return read.value_or(AdiumMessageStyle{});
  }

  // Adds a message to the chat shown.
  void addMessage() {
    input.page.chat.messages += minimalTranscriptMessages(1, ++lastID);
    view->setInput(input, {});
  }

  // The page's processes' run time, in nanoseconds, and the app's own memory.
  qint64 pageRunNs() {
    const auto use = RenderProcessUse::read(view->page().renderProcessPid());
    return use ? use->processRunNs : 0;
  }
  static qint64 appBytes() {
    return RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid()).value_or(0);
  }

  void resizeWithoutPause();
  void growWhileMessagesArrive();
  void growThreeWaysWhileMessagesArrive();
  void holdTheMainThreadWhileMessagesArrive();
  void floodWithMessages();
  void showLarge();

  QTemporaryDir folder;
  TranscriptViewInput input;
  std::unique_ptr<WebMessageTranscriptView> view;
  int lastID = 0;
};

void RenderProcessWatchInView::resizeWithoutPause() {
  const qint64 runBefore = pageRunNs();
  bool large = false;
  QTimer resizer;
  QObject::connect(&resizer, &QTimer::timeout, [&] {
    large = !large;
    view->resize(large ? QSize(2560, 1600) : QSize(600, 400));
  });
  resizer.start(innocentResizeMs);
  QTest::qWait(innocentStrainMs);
  resizer.stop();
  const double processors = double(pageRunNs() - runBefore) / 1e6 / innocentStrainMs;
  // How long the page's processes go on working after the last resize: until they take under a
  // tenth of a processor over a fifth of a second.
  QElapsedTimer after;
  after.start();
  qint64 quietAfterMs = -1;
  for (qint64 last = pageRunNs(); quietAfterMs < 0 && after.elapsed() < innocentSettleMs;) {
    QTest::qWait(200);
    const qint64 now = pageRunNs();
    if (now - last < 20'000'000)
      quietAfterMs = after.elapsed() - 200;
    last = now;
  }
  std::printf("%s: resized every %d ms for %d s, its processes took %.2f processors; after the"
              " last resize they worked on for %lld ms by the clock\n",
              GetParam().name, innocentResizeMs, innocentStrainMs / 1000, processors,
              static_cast<long long>(quietAfterMs));
}

void RenderProcessWatchInView::growWhileMessagesArrive() {
  const qint64 runBefore = pageRunNs();
  const qint64 appBefore = appBytes();
  QList<QByteArray> held;
  QTimer messages;
  QObject::connect(&messages, &QTimer::timeout, [&] {
    addMessage();
    if (qint64(held.size()) * innocentAppGrowthStepBytes < innocentAppGrowthBytes)
      held.append(QByteArray(innocentAppGrowthStepBytes, char('a' + held.size() % 26)));
  });
  messages.start(innocentMessageMs);
  QElapsedTimer elapsed;
  elapsed.start();
  QTest::qWait(innocentStrainMs);
  messages.stop();
  std::printf("%s: %lld messages while the app grew %.0f MB of its own; its processes took %.2f"
              " processors\n",
              GetParam().name, static_cast<long long>(input.page.chat.messages.size()),
              double(appBytes() - appBefore) / innocentMiB,
              double(pageRunNs() - runBefore) / 1e6 / double(elapsed.elapsed()));
}

void RenderProcessWatchInView::growThreeWaysWhileMessagesArrive() {
  const qint64 appBefore = appBytes();
  // Blocks the heap hands out from its own arena (under the size it maps on its own), each
  // written so that it is the app's.
  constexpr size_t block = 64 * 1024;
  QList<QByteArray> held;
  QList<QByteArray> freed;
  std::vector<void *> kept;
  enum class Way { appHolds, appFrees, heapKeeps };
  for (const Way way : {Way::appHolds, Way::appFrees, Way::heapKeeps}) {
    qint64 grown = 0;
    QTimer messages;
    QObject::connect(&messages, &QTimer::timeout, [&] {
      addMessage();
      if (grown >= innocentAppGrowthBytes)
        return;
      grown += innocentAppGrowthStepBytes;
      if (way == Way::appHolds)
        held.append(QByteArray(innocentAppGrowthStepBytes, 'h'));
      else if (way == Way::appFrees)
        freed.append(QByteArray(innocentAppGrowthStepBytes, 'f'));
      else
        for (qint64 each = 0; each < innocentAppGrowthStepBytes; each += block)
          kept.push_back(std::memset(std::malloc(block), 'k', block));
    });
    messages.start(innocentMessageMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return grown >= innocentAppGrowthBytes; },
                                       innocentSettleMs * 2));
    messages.stop();
    const qint64 peak = appBytes() - appBefore;
    if (way == Way::appFrees)
      freed.clear();
    // All but the last block: the heap cannot give back what lies below a block in use.
    if (way == Way::heapKeeps)
      for (size_t each = 0; each + 1 < kept.size(); ++each)
        std::free(kept[each]);
    // The watch has read the app after each way, while messages arrive still.
    QTimer after;
    QObject::connect(&after, &QTimer::timeout, [this] { addMessage(); });
    after.start(innocentMessageMs * 4);
    QTest::qWait(innocentAfterStrainMs);
    after.stop();
    std::printf("%s: the app grew %.0f MB of its own (%s), and holds %.0f MB more than before\n",
                GetParam().name, double(peak) / innocentMiB,
                way == Way::appHolds   ? "held"
                : way == Way::appFrees ? "freed"
                                       : "freed, the heap keeps it",
                double(appBytes() - appBefore) / innocentMiB);
  }
  if (!kept.empty())
    std::free(kept.back());
}

void RenderProcessWatchInView::holdTheMainThreadWhileMessagesArrive() {
  InnocentBacklog backlog;
  backlog.start(innocentFloodEvents);
  QTimer messages;
  QObject::connect(&messages, &QTimer::timeout, [this] { addMessage(); });
  messages.start(1000);
  // How long an event posted to the main thread waits behind the backlog.
  qint64 longestHeldMs = 0;
  QElapsedTimer posted;
  std::function<void()> mark = [&] {
    posted.start();
    QMetaObject::invokeMethod(
        &backlog,
        [&] {
          longestHeldMs = std::max(longestHeldMs, posted.elapsed());
          QTimer::singleShot(500, &backlog, mark);
        },
        Qt::QueuedConnection);
  };
  mark();
  QElapsedTimer elapsed;
  elapsed.start();
  ASSERT_TRUE(testsupport::waitUntil([&] { return elapsed.elapsed() >= innocentFloodMs; },
                                     innocentFloodMs * 2));
  messages.stop();
  backlog.stop();
  ASSERT_TRUE(testsupport::waitUntil([&] { return backlog.pending() == 0; }, innocentSettleMs));
  std::printf("%s: %lld messages while the main thread's own backlog held what was posted to it"
              " up to %lld ms (the watch's answer limit %d ms)\n",
              GetParam().name, static_cast<long long>(input.page.chat.messages.size()),
              static_cast<long long>(longestHeldMs), RenderProcessWatch::answerMs);
  EXPECT_GT(longestHeldMs, RenderProcessWatch::answerMs);
}

void RenderProcessWatchInView::floodWithMessages() {
  const qint64 runBefore = pageRunNs();
  const qint64 workBefore = testsupport::threadWorkNs();
  const int messagesBefore = int(input.page.chat.messages.size());
  QTimer messages;
  QObject::connect(&messages, &QTimer::timeout, [this] { addMessage(); });
  messages.start(1000 / innocentFloodPerSecond);
  QElapsedTimer elapsed;
  elapsed.start();
  QTest::qWait(innocentStrainMs);
  messages.stop();
  // Each message the app's main thread takes in turn: on a loaded machine fewer arrive.
  const int added = int(input.page.chat.messages.size()) - messagesBefore;
  std::printf("%s: %lld messages, %d a second for %d s (%d came); its processes took %.2f"
              " processors, the app's main thread %.1f ms of work a message\n",
              GetParam().name, static_cast<long long>(input.page.chat.messages.size()),
              innocentFloodPerSecond, innocentStrainMs / 1000, added,
              double(pageRunNs() - runBefore) / 1e6 / double(elapsed.elapsed()),
              double(testsupport::threadWorkNs() - workBefore) / 1e6 / std::max(1, added));
}

void RenderProcessWatchInView::showLarge() {
  const qint64 runBefore = pageRunNs();
  view->resize(innocentLargeSize);
  QTimer messages;
  QObject::connect(&messages, &QTimer::timeout, [this] { addMessage(); });
  messages.start(1000);
  QTest::qWait(innocentLargeMs);
  messages.stop();
  std::printf("%s: shown at %dx%d for %d s, its processes took %.2f processors\n", GetParam().name,
              innocentLargeSize.width(), innocentLargeSize.height(), innocentLargeMs / 1000,
              double(pageRunNs() - runBefore) / 1e6 / innocentLargeMs);
  view->resize(600, 400);
}

} // namespace

TEST_P(RenderProcessWatchInView, NeverEndsAnInnocentPage) {
  const InnocentRow &row = GetParam();
  const AdiumMessageStyle style = writeStyle(row);
  input.page.chat.id = QStringLiteral("tg:1");
  input.page.chat.title = QStringLiteral("Ada");
  input.page.chat.messages = minimalTranscriptMessages(row.messages);
  // Paragraphs, as a chat holds them: each a few lines that wrap anew at every width.
  for (Message &message : input.page.chat.messages)
    message.text += QStringLiteral(" Some more words of an ordinary paragraph.").repeated(20);
  lastID = row.messages;
  input.page.style = QStringLiteral("adiumMessageStyle");
  input.page.storedSelection = messagestylefixture::selection(style);
  view = std::make_unique<WebMessageTranscriptView>(
      messagestylefixture::installedStyleWriter(style), input, TranscriptCallbacks{});
  view->resize(600, 400);
  view->show();
  ASSERT_TRUE(testsupport::waitUntil([this] { return view->isSettled(); }, innocentSettleMs));
  const qint64 pid = view->page().renderProcessPid();
  QList<RenderProcessWatch::Reason> ends;
  QObject::connect(&view->processWatch(), &RenderProcessWatch::ended,
                   [&ends](RenderProcessWatch::Reason reason, qint64) { ends << reason; });

  switch (row.strain) {
  case InnocentStrain::resized:
    resizeWithoutPause();
    break;
  case InnocentStrain::appGrows:
    growWhileMessagesArrive();
    break;
  case InnocentStrain::appGrowsThreeWays:
    growThreeWaysWhileMessagesArrive();
    break;
  case InnocentStrain::mainThreadHeld:
    holdTheMainThreadWhileMessagesArrive();
    break;
  case InnocentStrain::flooded:
    floodWithMessages();
    break;
  case InnocentStrain::large:
    showLarge();
    break;
  }
  addMessage();
  const bool settled =
      testsupport::waitUntil([this] { return view->isSettled(); }, innocentSettleMs);
  // The watch has had time to count whatever the strain left after it: two polls and more.
  QTest::qWait(innocentAfterStrainMs);

  EXPECT_TRUE(ends.isEmpty()) << "ended " << ends.size() << " times, first for reason "
                              << (ends.isEmpty() ? -1 : int(ends.first()));
  EXPECT_EQ(view->page().renderProcessPid(), pid);
  EXPECT_EQ(view->recoveryAttempts(), 0);
  ASSERT_TRUE(settled || view->isSettled());
  EXPECT_TRUE(
      runInPage(view->page(), QStringLiteral("!!document.getElementById('m-%1')").arg(lastID))
          .toBool());
}

INSTANTIATE_TEST_SUITE_P(Innocent, RenderProcessWatchInView, ::testing::ValuesIn(innocentRows()),
                         [](const auto &each) { return std::string(each.param.name); });
