// The transcript's two paths, side by side in one run: a whole page (written, loaded, load
// finished) for 30 and for 300 messages, and one new message through the DOM update, on the
// built-in page and on an installed style whose frame is large (a long script in its template),
// where another chat in the same frame goes through the DOM update as well.
// Goals: one new message under 20 ms in either, a whole page of 30 messages under 250 ms.
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/InstalledStylePage.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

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

// The transcript view over the bench style written into folder, showing input (which it sets to
// the style); none, and the benchmark skipped, when the style could not be written.
std::unique_ptr<WebMessageTranscriptView> transcriptBenchInstalledView(benchmark::State &state,
                                                                       const QTemporaryDir &folder,
                                                                       TranscriptViewInput &input) {
  const std::optional<AdiumMessageStyle> style = transcriptBenchStyle(folder);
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
    state.PauseTiming();
    transcriptBenchIdle(50);
    state.ResumeTiming();
    ++chat;
    input.page.chat.id = QStringLiteral("tg:%1").arg(chat);
    input.page.chat.messages = minimalTranscriptMessages(30, chat * 1000);
    view->setInput(input, {});
    if (!transcriptBenchSettle(*view))
      state.SkipWithError("the chat was not shown");
  }
}
BENCHMARK(BM_TranscriptInstalledStyleChatSwitch)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
