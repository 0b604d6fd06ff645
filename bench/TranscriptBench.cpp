// The transcript's two paths, side by side in one run: a whole page (written, loaded, load
// finished) for 30 and for 300 messages, and one new message through the DOM update, on the
// built-in page and on an installed style whose frame is large (a long script in its template),
// where another chat in the same frame goes through the DOM update as well.
// Goals: one new message under 20 ms in either, a whole page of 30 messages under 250 ms.
// Then a style made near every bound of what a style may bring (its sheets' imports, references
// and characters, pictures at the cap) beside the built-in page: the main thread's own work for a
// chat switch at most 50 ms (median) and for a new message at most 16 ms.
// Last, a new message at the end of a chat of 1,000 and of 10,000 messages shown whole, and of a
// chat of 50 photos, in both: the app's main thread's own work at most 2 ms and the page's at
// most 16 ms (medians), whatever is shown.
#include "support/transcript/CameraPhoto.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/AdiumMessageStyleSheets.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/InstalledStylePage.h"
#include "transcript/RenderProcessUse.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <time.h>
#include <vector>

namespace {

TranscriptViewInput transcriptBenchInput(int messages) {
  TranscriptViewInput input;
  input.page.chat.id = QStringLiteral("tg:1");
  input.page.chat.title = QStringLiteral("Bench");
  input.page.chat.messages = minimalTranscriptMessages(messages);
  input.page.style = QStringLiteral("nightShiftMoonstone");
  return input;
}

// The built-in page, as the window shows it.
TranscriptPage transcriptBenchWriter(const TranscriptPageRequest &request) {
  static const TranscriptPageWriter writer = BuiltInTranscriptPageWriter::writer();
  return writer(request);
}

// Runs the event loop until the view shows everything asked of it.
bool transcriptBenchSettle(WebMessageTranscriptView &view) {
  if (view.isSettled())
    return true;
  QEventLoop loop;
  QObject::connect(&view, &WebMessageTranscriptView::settled, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  return view.isSettled();
}

void transcriptBenchIdle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

std::unique_ptr<WebMessageTranscriptView> transcriptBenchView(const TranscriptViewInput &input) {
  auto view = std::make_unique<WebMessageTranscriptView>(transcriptBenchWriter, input,
                                                         TranscriptCallbacks{});
  view->resize(600, 800);
  view->show();
  transcriptBenchSettle(*view);
  return view;
}

// A new render key each time (the appearance flips), so every iteration writes and loads the
// whole page.
void BM_TranscriptWholePage(benchmark::State &state) {
  TranscriptViewInput input = transcriptBenchInput(int(state.range(0)));
  auto view = transcriptBenchView(input);
  for (auto _ : state) {
    state.PauseTiming();
    transcriptBenchIdle(50);
    state.ResumeTiming();
    input.page.dark = !input.page.dark;
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the page did not load");
  }
}
BENCHMARK(BM_TranscriptWholePage)
    ->Arg(30)
    ->Arg(300)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pane shows the newest 30 messages: each new one enters at the bottom and the oldest leaves.
void transcriptBenchNewMessages(benchmark::State &state, WebMessageTranscriptView &view,
                                TranscriptViewInput input) {
  int next = int(input.page.chat.messages.size()) + 1;
  for (auto _ : state) {
    // Messages come one at a time: the page has drawn the previous one before the next arrives.
    state.PauseTiming();
    transcriptBenchIdle(50);
    state.ResumeTiming();
    input.page.chat.messages.removeFirst();
    input.page.chat.messages << minimalTranscriptMessages(1, next++);
    view.setInput(input, {});
    if (!transcriptBenchSettle(view))
      state.SkipWithError("the update did not finish");
  }
}

void BM_TranscriptNewMessage(benchmark::State &state) {
  const TranscriptViewInput input = transcriptBenchInput(30);
  auto view = transcriptBenchView(input);
  transcriptBenchNewMessages(state, *view, input);
}
BENCHMARK(BM_TranscriptNewMessage)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// An installed style of its own: per-message templates and a sheet, and a template whose head
// carries a script of about 800 KB.
std::optional<AdiumMessageStyle> transcriptBenchStyle(const QTemporaryDir &folder) {
  const QString bundle = folder.filePath(QStringLiteral("Bench.quorvexview"));
  const auto write = [&bundle](const QString &path, const QByteArray &bytes) {
    const QString file = bundle + u'/' + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
  };
  const QByteArray script =
      "<script>window.benchData = '" + QByteArray(800000, 'x') + "';</script>";
  const bool written =
      write(QStringLiteral("Contents/Info.plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>org.example.bench</string>"
            "<key>MessageViewVersion</key><integer>4</integer></dict></plist>") &&
      write(QStringLiteral("Contents/Resources/Template.html"),
            "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style>" + script +
                "</head><body>%@<div id=\"Chat\"></div>%@</body></html>") &&
      write(QStringLiteral("Contents/Resources/Content.html"),
            "<div class=\"message %messageClasses%\"><b>%sender%</b> <i>%time%</i>"
            "<p>%message%</p><span id=\"insert\"></span></div>") &&
      write(QStringLiteral("Contents/Resources/NextContent.html"),
            "<div class=\"next\"><p>%message%</p><span id=\"insert\"></span></div>") &&
      write(QStringLiteral("Contents/Resources/main.css"), ".message{margin:4px}");
  return written ? AdiumMessageStyleBundle::read(bundle) : std::nullopt;
}

// A style near every bound: 250 imported sheets with 2,000 url() references between them, near
// the characters the block may have, and pictures drawn at the cap of a picture in its header.
std::optional<AdiumMessageStyle> transcriptBenchBoundedStyle(const QTemporaryDir &folder) {
  const QString resources =
      folder.filePath(QStringLiteral("Bounded.quorvexview/Contents/Resources"));
  const auto write = [&resources](const QString &path, const QByteArray &bytes) {
    const QString file = resources + u'/' + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
  };
  bool written = write(QStringLiteral("../Info.plist"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                       "<key>CFBundleIdentifier</key><string>org.example.bounded</string>"
                       "<key>MessageViewVersion</key><integer>4</integer></dict></plist>");
  const int imports = AdiumMessageStyleSheets::flattenedImportsCap - 6;
  const int referencesEach = AdiumMessageStyleSheets::flattenedReferencesCap / imports - 1;
  // What each sheet adds to the block besides its references, and in comments, which are read.
  const qsizetype padding = AdiumMessageStyleSheets::flattenedCharactersCap * 3 / 4 / imports;
  const qsizetype comment = AdiumMessageStyleSheets::flattenedBytesReadCap / 4 / imports;
  QByteArray main;
  for (int i = 0; i < imports; ++i) {
    main += "@import 'sheets/s" + QByteArray::number(i) + ".css';";
    QByteArray sheet = ".s" + QByteArray::number(i) + "{margin:0}";
    for (int r = 0; r < referencesEach; ++r)
      sheet += ".r" + QByteArray::number(r) + "{background:url(../pictures/p" +
               QByteArray::number(r % 8) + ".png)}";
    written = written && write(QStringLiteral("sheets/s%1.css").arg(i),
                               sheet + ".p{content:'" + QByteArray(padding, 'x') + "'}/*" +
                                   QByteArray(comment, ' ') + "*/");
  }
  written = written && write(QStringLiteral("main.css"), main + ".message{margin:4px}");
  QDir().mkpath(resources + QStringLiteral("/pictures"));
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(Qt::gray);
  for (int i = 0; i < 8; ++i)
    written = written && small.save(resources + QStringLiteral("/pictures/p%1.png").arg(i));
  // Drawn at the cap: four bytes a pixel.
  QImage large(4096, 4000, QImage::Format_RGB32);
  large.fill(Qt::darkGray);
  written = written && large.save(resources + QStringLiteral("/pictures/large.png"));
  written = written &&
            write(QStringLiteral("Header.html"),
                  "<div id='pictures'><img width='40' height='40' src='pictures/large.png'>"
                  "<img width='40' height='40' src='pictures/large.png?2'></div>") &&
            write(QStringLiteral("Template.html"),
                  "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style></head>"
                  "<body>%@<div id=\"Chat\"></div>%@</body></html>") &&
            write(QStringLiteral("Content.html"),
                  "<div class=\"message %messageClasses%\"><b>%sender%</b> <i>%time%</i>"
                  "<p>%message%</p><span id=\"insert\"></span></div>") &&
            write(QStringLiteral("NextContent.html"),
                  "<div class=\"next\"><p>%message%</p><span id=\"insert\"></span></div>");
  if (!written)
    return std::nullopt;
  // As an installed style's files are: written a while ago.
  QDirIterator files(resources, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                          QFileDevice::FileModificationTime))
      return std::nullopt;
  }
  return AdiumMessageStyleBundle::read(folder.filePath(QStringLiteral("Bounded.quorvexview")));
}

// The transcript view over the style written into folder by write (the bench style unless
// given), showing input (which it sets to the style); none, and the benchmark skipped, when the
// style could not be written.
std::unique_ptr<WebMessageTranscriptView> transcriptBenchInstalledView(
    benchmark::State &state, const QTemporaryDir &folder, TranscriptViewInput &input,
    std::optional<AdiumMessageStyle> (*write)(const QTemporaryDir &) = transcriptBenchStyle) {
  const std::optional<AdiumMessageStyle> style = write(folder);
  if (!style) {
    state.SkipWithError("the style could not be written");
    return nullptr;
  }
  input.page.style = QStringLiteral("adiumMessageStyle");
  input.page.storedSelection = QStringLiteral("adium:") + style->id;
  const TranscriptPageWriter writer = InstalledStylePage::writer(
      [style](const QString &) { return style; }, BuiltInTranscriptPageWriter::writer());
  auto view = std::make_unique<WebMessageTranscriptView>(writer, input, TranscriptCallbacks{});
  view->resize(600, 800);
  view->show();
  transcriptBenchSettle(*view);
  return view;
}

// After a pause for the page to draw, another chat of 30 messages for the view to show.
void transcriptBenchNextChat(benchmark::State &state, TranscriptViewInput &input, int chat) {
  state.PauseTiming();
  transcriptBenchIdle(50);
  state.ResumeTiming();
  input.page.chat.id = QStringLiteral("tg:%1").arg(chat);
  input.page.chat.messages = minimalTranscriptMessages(30, chat * 1000);
}

void BM_TranscriptInstalledStyleNewMessage(benchmark::State &state) {
  const QTemporaryDir folder;
  TranscriptViewInput input = transcriptBenchInput(30);
  if (auto view = transcriptBenchInstalledView(state, folder, input))
    transcriptBenchNewMessages(state, *view, input);
}
BENCHMARK(BM_TranscriptInstalledStyleNewMessage)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Another chat of 30 messages in the same large frame: the style's page is written once and loaded
// anew, so that its scripts start again for that chat.
void BM_TranscriptInstalledStyleChatSwitch(benchmark::State &state) {
  const QTemporaryDir folder;
  TranscriptViewInput input = transcriptBenchInput(30);
  const auto view = transcriptBenchInstalledView(state, folder, input);
  if (!view)
    return;
  int chat = 1;
  for (auto _ : state) {
    transcriptBenchNextChat(state, input, ++chat);
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the chat was not shown");
  }
}
BENCHMARK(BM_TranscriptInstalledStyleChatSwitch)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The main thread's own processor time, in milliseconds.
double transcriptBenchThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double transcriptBenchMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Chat switches (another chat of 30 messages, its page written and loaded) and then new
// messages, with the built-in page (0) or the style near every bound (1): the main thread's own
// work from the change until the view shows it.
void BM_TranscriptStyleAtTheBounds(benchmark::State &state) {
  const QTemporaryDir folder;
  TranscriptViewInput input = transcriptBenchInput(30);
  const std::unique_ptr<WebMessageTranscriptView> view =
      state.range(0) == 0
          ? transcriptBenchView(input)
          : transcriptBenchInstalledView(state, folder, input, transcriptBenchBoundedStyle);
  if (!view)
    return;
  std::vector<double> switches;
  std::vector<double> updates;
  int chat = 1;
  for (auto _ : state) {
    transcriptBenchNextChat(state, input, ++chat);
    double started = transcriptBenchThreadMs();
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the chat was not shown");
    switches.push_back(transcriptBenchThreadMs() - started);
    state.PauseTiming();
    transcriptBenchIdle(50);
    input.page.chat.messages.removeFirst();
    input.page.chat.messages << minimalTranscriptMessages(1, chat * 1000 + 100);
    started = transcriptBenchThreadMs();
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the update did not finish");
    updates.push_back(transcriptBenchThreadMs() - started);
    state.ResumeTiming();
  }
  state.counters["switch_work_median_ms"] = transcriptBenchMedian(switches);
  state.counters["switch_work_worst_ms"] =
      switches.empty() ? 0 : *std::max_element(switches.begin(), switches.end());
  state.counters["update_work_median_ms"] = transcriptBenchMedian(updates);
  state.counters["update_work_worst_ms"] =
      updates.empty() ? 0 : *std::max_element(updates.begin(), updates.end());
}
BENCHMARK(BM_TranscriptStyleAtTheBounds)
    ->ArgName("bounded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Message id as a photo of its own in folder, when photos are asked for.
Message transcriptBenchMessage(int id, const QTemporaryDir &folder, const QByteArray &photo) {
  Message message = minimalTranscriptMessages(1, id).first();
  message.isOutgoing = id % 2 == 0;
  message.sender.name = message.isOutgoing ? QStringLiteral("Me") : QStringLiteral("Ada");
  if (!photo.isEmpty()) {
    const QString path = folder.filePath(QStringLiteral("photo-%1.jpg").arg(id));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(photo);
    message.mediaKind = MessageMediaKind::photo;
    message.mediaPath = path;
  }
  return message;
}

// A chat shown whole (a long history, or 50 photos), and messages added at its end one at a
// time, in the built-in page (style 0) or an installed style (style 1): the main thread's own
// processor time from the change until the view shows it, and the page's main thread's. Goals:
// at most 2 ms of the app's main thread and 16 ms of the page's (medians), whatever is shown.
void BM_TranscriptLongHistoryNewMessage(benchmark::State &state) {
  const QTemporaryDir folder;
  const QByteArray photo = state.range(2) ? cameraPhotoJpeg() : QByteArray();
  TranscriptViewInput input = transcriptBenchInput(0);
  for (int id = 1; id <= int(state.range(0)); ++id)
    input.page.chat.messages << transcriptBenchMessage(id, folder, photo);
  const std::unique_ptr<WebMessageTranscriptView> view =
      state.range(1) == 0 ? transcriptBenchView(input)
                          : transcriptBenchInstalledView(state, folder, input);
  if (!view)
    return;
  // The long page's first load may take a while on a busy machine.
  for (int wait = 0; wait < 4 && !view->isSettled(); ++wait)
    transcriptBenchSettle(*view);
  if (!view->isSettled()) {
    state.SkipWithError("the page did not load");
    return;
  }
  const auto pageMainMs = [&view] {
    const std::optional<RenderProcessUse> use =
        RenderProcessUse::read(view->page().renderProcessPid());
    return use ? double(use->mainThreadRunNs) / 1e6 : 0.0;
  };
  std::vector<double> updates;
  std::vector<double> pageUpdates;
  int next = int(input.page.chat.messages.size()) + 1;
  for (auto _ : state) {
    state.PauseTiming();
    transcriptBenchIdle(50);
    const Message added = transcriptBenchMessage(next++, folder, photo);
    state.ResumeTiming();
    input.page.chat.messages << added;
    const double pageStarted = pageMainMs();
    const double started = transcriptBenchThreadMs();
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the update did not finish");
    updates.push_back(transcriptBenchThreadMs() - started);
    pageUpdates.push_back(pageMainMs() - pageStarted);
  }
  state.counters["update_work_median_ms"] = transcriptBenchMedian(updates);
  state.counters["update_work_worst_ms"] =
      updates.empty() ? 0 : *std::max_element(updates.begin(), updates.end());
  state.counters["page_work_median_ms"] = transcriptBenchMedian(pageUpdates);
}
BENCHMARK(BM_TranscriptLongHistoryNewMessage)
    ->ArgNames({"messages", "style", "photos"})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({50, 0, 1})
    ->Args({50, 1, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
