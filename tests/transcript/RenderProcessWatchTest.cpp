// The watch over a page's render process, on the real engine with a page of its own and small
// limits: what it ends, why, and what it leaves alone. Each row is a page, what the app asks of
// it, and the end the watch must come to (or none). Busy workers are the hostile table's rows
// (HostileStyleTest.cpp), which hold on a busy machine.
#include "transcript/RenderProcessWatch.h"
#include "support/TestSupport.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/RenderProcessPriority.h"
#include "transcript/RenderProcessUse.h"
#include "transcript/TranscriptPageContainment.h"
#include "transcript/TranscriptRequestFilter.h"
#include "transcript/TranscriptWebPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// Small limits, so that each row ends within a few seconds.
RenderProcessWatch::Limits watchTestLimits() {
  RenderProcessWatch::Limits limits;
  limits.pollMs = 100;
  limits.answerMs = 1000;
  limits.probeMs = 300;
  limits.busyExcessMs = 1000;
  limits.memoryBytes = 200LL * 1024 * 1024;
  limits.sentBytes = 1024 * 1024;
  limits.appBytes = 0; // the app's memory is the hostile table's
  return limits;
}

// How long a row waits for the end it expects (the watch counts the page's own time, which a
// busy machine stretches by the clock); one that expects none watches watchTestQuietMs.
constexpr int watchTestEndWaitMs = 60000;
constexpr int watchTestQuietMs = 3000;

// What the app does once the page is ready.
enum class WatchAsk {
  nothing,
  // A script that answers at once, then one that never does.
  answeredCall,
  hungCall,
  // The load is never taken as ready.
  neverReady,
  // The page sends more than the budget of its own accord.
  sendsTooMuch,
};

struct WatchRow {
  const char *name;
  const char *body; // the page's script, run as it loads
  WatchAsk ask;
  std::optional<RenderProcessWatch::Reason> end;
};

void PrintTo(const WatchRow &row, std::ostream *out) {
  *out << row.name;
}

const WatchRow kWatchRows[] = {
    {"AQuietPageIsLeftAlone", "", WatchAsk::answeredCall, std::nullopt},
    {"AnUnansweredCallEndsIt", "", WatchAsk::hungCall, RenderProcessWatch::Reason::unanswered},
    // Hung means stuck, not slow: a load that does not end while the page answers is left
    // alone, one whose main thread never lets go is ended.
    {"ALoadSlowToEndThatAnswersIsLeftAlone", "", WatchAsk::neverReady, std::nullopt},
    {"ALoadThatNeverLetsGoIsHung", "setTimeout(() => { for (;;) {} }, 0);", WatchAsk::neverReady,
     RenderProcessWatch::Reason::unanswered},
    {"WhatItSendsPastTheBudgetEndsIt", "", WatchAsk::sendsTooMuch,
     RenderProcessWatch::Reason::flood},
    // Workers that keep two processors busy, the page's main thread free: their threads are the
    // page's own work, whatever the busy count leaves out.
    {"WorkersKeepingProcessorsBusyEndIt",
     "const spin = URL.createObjectURL(new Blob(['for (;;) {}'])); new Worker(spin);"
     " new Worker(spin);",
     WatchAsk::nothing, RenderProcessWatch::Reason::busy},
    {"MemoryPastTheBudgetEndsIt",
     "const kept = []; const grow = () => { kept.push(new Array(4 * 1024 * 1024).fill(kept.length"
     " + 0.5)); if (kept.length < 10) setTimeout(grow, 10); }; grow();",
     WatchAsk::nothing, RenderProcessWatch::Reason::memory},
};

class RenderProcessWatchRows : public ::testing::TestWithParam<WatchRow> {};

// Runs the row with a document of owner's: a style's is ended as the row says, the app's own
// never.
void watchRowRun(const WatchRow &row, RenderProcessWatch::Owner owner) {
  const std::optional<RenderProcessWatch::Reason> expected =
      owner == RenderProcessWatch::Owner::style ? row.end : std::nullopt;
  QWebEngineProfile profile; // off the record: nothing kept
  QWebEnginePage page(&profile);
  RenderProcessWatch watch(page, QWebEngineScript::ApplicationWorld, watchTestLimits());
  std::optional<RenderProcessWatch::Reason> ended;
  qint64 endedPid = 0;
  QObject::connect(&watch, &RenderProcessWatch::ended,
                   [&](RenderProcessWatch::Reason reason, qint64 pid) {
                     if (!ended) {
                       ended = reason;
                       endedPid = pid;
                     }
                   });
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo &info) {
    loaded = loaded || info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
  });
  watch.loadBegins(owner);
  page.setHtml(QStringLiteral("<html><body><p>page</p><script>%1</script></body></html>")
                   .arg(QString::fromLatin1(row.body)));
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded || ended; }, watchTestEndWaitMs));
  const qint64 pid = page.renderProcessPid();
  if (row.ask != WatchAsk::neverReady)
    watch.pageReady();

  std::optional<QVariant> answer;
  switch (row.ask) {
  case WatchAsk::answeredCall:
    watch.run(QStringLiteral("6 * 7"), [&](const QVariant &value) { answer = value; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, watchTestEndWaitMs));
    EXPECT_EQ(answer->toInt(), 42);
    EXPECT_FALSE(watch.isWaiting());
    break;
  case WatchAsk::hungCall:
    watch.run(QStringLiteral("for (;;) {}"), [&](const QVariant &value) { answer = value; });
    // Left before the limit by the clock, the page is not ended for it.
    EXPECT_FALSE(watch.endIfLeftUnanswered());
    break;
  case WatchAsk::sendsTooMuch:
    watch.noteSent(watchTestLimits().sentBytes / 2);
    EXPECT_FALSE(ended.has_value()) << "ended within the budget";
    watch.noteSent(watchTestLimits().sentBytes);
    break;
  case WatchAsk::nothing:
  case WatchAsk::neverReady:
    break;
  }

  if (expected) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended.has_value(); }, watchTestEndWaitMs))
        << "the page was never ended";
    EXPECT_EQ(*ended, *expected);
    EXPECT_EQ(endedPid, pid);
    EXPECT_FALSE(answer.has_value()) << "an ended page's call was answered";
  } else {
    EXPECT_FALSE(testsupport::waitUntil([&] { return ended.has_value(); }, watchTestQuietMs))
        << "ended for no doing of its own";
  }
}

} // namespace

TEST_P(RenderProcessWatchRows, EndsThePageForItsOwnDoingAlone) {
  watchRowRun(GetParam(), RenderProcessWatch::Owner::style);
}

// The app's own page (the built-in look, its stickers and pictures) is the app's code: whatever
// it does, slow, busy, large or chatty, the watch never ends it; only its crash is recovered.
TEST_P(RenderProcessWatchRows, NeverEndsTheAppsOwnPage) {
  watchRowRun(GetParam(), RenderProcessWatch::Owner::app);
}

INSTANTIATE_TEST_SUITE_P(, RenderProcessWatchRows, ::testing::ValuesIn(kWatchRows),
                         [](const auto &test) { return std::string(test.param.name); });

// A page left while a call is unanswered is ended at once when its main thread has held on (run
// or waited to run) the limit without answering, and charged to no page: endIfLeftUnanswered
// says it did.
TEST(RenderProcessWatch, APageLeftWhileItOwesAnAnswerIsEndedOnceItHeldOnTheLimit) {
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  RenderProcessWatch::Limits limits = watchTestLimits();
  limits.answerMs = 60000; // the own-time limit is not what ends it here
  limits.leftAnswerMs = 300;
  RenderProcessWatch watch(page, QWebEngineScript::ApplicationWorld, limits);
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  watch.loadBegins();
  page.setHtml(QStringLiteral("<html><body></body></html>"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, watchTestEndWaitMs));
  watch.pageReady();
  std::optional<RenderProcessWatch::Reason> ended;
  QObject::connect(&watch, &RenderProcessWatch::ended,
                   [&](RenderProcessWatch::Reason reason, qint64) { ended = reason; });
  watch.run(QStringLiteral("for (;;) {}"), [](const QVariant &) {});
  EXPECT_FALSE(watch.endIfLeftUnanswered());
  // Asked again and again, as a reader switching chats would.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return watch.endIfLeftUnanswered(); }, watchTestEndWaitMs));
  EXPECT_EQ(ended, RenderProcessWatch::Reason::unanswered);
  EXPECT_FALSE(watch.isWaiting());
}

// A page grows its process in steps of hundreds of megabytes within one of its tasks, while the
// app's main thread may be busy for as long (drawing with OpenGL, on a loaded machine): the
// process is held to its budget all the same, ended the moment it is past it.
TEST(RenderProcessWatch, MemoryIsHeldToItsBudgetWhileTheAppsMainThreadIsBusy) {
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  const RenderProcessWatch::Limits limits = watchTestLimits();
  RenderProcessWatch watch(page, QWebEngineScript::ApplicationWorld, limits);
  std::optional<RenderProcessWatch::Reason> ended;
  QObject::connect(&watch, &RenderProcessWatch::ended,
                   [&](RenderProcessWatch::Reason reason, qint64) { ended = reason; });
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  watch.loadBegins();
  // 1.25 GB in one task, a while after the load.
  page.setHtml(QStringLiteral(
      "<html><body><script>const kept = []; setTimeout(() => { for (let i = 0; i < 40; ++i)"
      " kept.push(new Float64Array(4 * 1024 * 1024).fill(i + 0.5)); }, 300);</script></body>"
      "</html>"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, watchTestEndWaitMs));
  watch.pageReady();
  const qint64 pid = page.renderProcessPid();
  ASSERT_GT(pid, 0);

  // The main thread held, taking no event, until the process is gone (a killed one, not yet
  // reaped, holds nothing) or well past its budget; the clock only bounds the wait.
  constexpr qint64 farPastBytes = 500LL * 1024 * 1024;
  qint64 peak = 0;
  QElapsedTimer held;
  held.start();
  for (;;) {
    const std::optional<qint64> bytes = RenderProcessUse::privateBytesOf(pid);
    if (!bytes || (*bytes == 0 && peak > 0))
      break;
    peak = std::max(peak, *bytes);
    if (peak > limits.memoryBytes + farPastBytes || held.elapsed() > watchTestEndWaitMs)
      break;
    QThread::msleep(1);
  }
  std::printf("the page's process held at most %lld MB against a budget of %lld MB\n",
              static_cast<long long>(peak >> 20), static_cast<long long>(limits.memoryBytes >> 20));
  EXPECT_LE(peak, limits.memoryBytes + 100LL * 1024 * 1024);
  ASSERT_TRUE(testsupport::waitUntil([&] { return ended.has_value(); }, watchTestEndWaitMs));
  EXPECT_EQ(*ended, RenderProcessWatch::Reason::memory);
}

namespace {

// The niceness of each thread of process pid, as /proc tells it (the 19th field of each task's
// stat, counted after the command's name).
QMap<qint64, int> watchTestThreadNiceness(qint64 pid) {
  QMap<qint64, int> niceness;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
    if (!stat.open(QIODevice::ReadOnly))
      continue; // the thread ended meanwhile
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr qsizetype niceAt = 19 - 3;
    if (fields.size() > niceAt)
      niceness.insert(tid.toLongLong(), fields[niceAt].toInt());
  }
  return niceness;
}

} // namespace

// The page's process runs below the app: every thread of it, those its workers start after the
// page loaded among them, at least lowerBy steps below the app's main thread, which keeps its
// own.
TEST(RenderProcessWatch, ThePagesProcessRunsBelowTheApp) {
  const qint64 appPid = QCoreApplication::applicationPid();
  const int app = watchTestThreadNiceness(appPid).value(appPid);
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  // Shown, as the reader's page is: the engine lowers a hidden page's process on its own.
  QWebEngineView view;
  view.setPage(&page);
  view.resize(300, 200);
  view.show();
  RenderProcessWatch watch(page, QWebEngineScript::ApplicationWorld, watchTestLimits());
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  watch.loadBegins();
  page.setHtml(QStringLiteral(
      "<html><body><script>setTimeout(() => { for (let i = 0; i < 4; ++i) new Worker("
      "URL.createObjectURL(new Blob(['postMessage(0)']))).onmessage = () =>"
      " document.body.dataset.started = +(document.body.dataset.started || 0) + 1; }, 300);"
      "</script></body></html>"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, watchTestEndWaitMs));
  watch.pageReady();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return runInPage(page, QStringLiteral("document.body.dataset.started")).toInt() == 4; },
      watchTestEndWaitMs));
  const qint64 pid = page.renderProcessPid();
  ASSERT_GT(pid, 0);
  // Run with the engine's sandbox on (tests/transcript/sandboxed-engine): the page's process is
  // in a process namespace of its own, and the engine still tells its process id on this side.
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_ENGINE_SANDBOX")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("\nNSpid:");
    ASSERT_GE(at, 0);
    const QList<QByteArray> ids =
        text.mid(at + 8, text.indexOf('\n', at + 1) - at - 8).simplified().split(' ');
    ASSERT_GE(ids.size(), 2) << "the page's process runs unsandboxed";
    EXPECT_EQ(ids.first().toLongLong(), pid);
  }
  const QMap<qint64, int> renderer = watchTestThreadNiceness(pid);
  ASSERT_GE(renderer.size(), 5) << "the workers' threads were not found";
  // The engine runs some of its own threads further down still.
  const int lowered = std::min(19, app + RenderProcessPriority::lowerBy);
  for (auto each = renderer.cbegin(); each != renderer.cend(); ++each)
    EXPECT_GE(each.value(), lowered) << "thread " << each.key() << " of " << pid;
  EXPECT_EQ(watchTestThreadNiceness(appPid).value(appPid), app);
}

// What a page's Blobs were made of is charged as they are made and never less: the engine gives
// the data back only when the page's process ends, however the page let go of them (dropped,
// their object addresses revoked) and whatever the engine has collected meanwhile.
TEST(RenderProcessWatch, APagesBlobsAreChargedAsMadeAndNeverLess) {
  constexpr qint64 made = 20LL * 1024 * 1024;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("Template.html"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><script>const make = () => new Blob([new Uint8Array(20971520)]);"
             " window.kept = [0, 1, 2, 3].map(make);"
             " window.addresses = kept.map((blob) => URL.createObjectURL(blob));"
             "</script></body></html>");
  file.close();
  // Served as a style's page is, from its folder's address.
  LocalMediaSchemeHandler media;
  LocalMediaAllowList allowed;
  allowed.allowFolder(folder.path());
  media.setAllowList(allowed);
  TranscriptRequestFilter filter;
  filter.setStyleFolder(folder.path());
  TranscriptPageContainment containment(media, filter, RenderProcessWatch::Limits{});
  const TranscriptPageContainment::ContainedPage contained = containment.makePage(
      containment.installedStyleProfile(), QWebEngineScript::ApplicationWorld, nullptr);
  const std::unique_ptr<TranscriptWebPage> page(contained.page);
  QWebEngineView view;
  view.setPage(page.get());
  view.resize(300, 200);
  view.show();
  bool loaded = false;
  QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  contained.watch->loadBegins();
  page->loadDocument(allowed.allow(path));
  ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, watchTestEndWaitMs));
  contained.watch->pageReady();
  const auto charged = [&](qint64 at) {
    return testsupport::waitUntil([&] { return contained.watch->blobBytes() >= at; },
                                  watchTestEndWaitMs);
  };
  ASSERT_TRUE(charged(4 * made)) << contained.watch->blobBytes();
  runInPage(*page, QStringLiteral("addresses.forEach((address) => URL.revokeObjectURL(address));"
                                  " kept = null; addresses = null;"
                                  " for (let i = 0; i < 64; ++i) new Uint8Array(4194304).fill(i);"
                                  " window.last = make(); 0"));
  EXPECT_TRUE(charged(5 * made)) << contained.watch->blobBytes();
}
