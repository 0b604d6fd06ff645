#include "transcript/RenderProcessWatch.h"

#include "platform/HeapTrim.h"
#include "transcript/RenderProcessUse.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <signal.h>

namespace {

// What the page is asked while nothing else is outstanding: nothing to do but answer.
constexpr auto renderProcessProbe = "0";

} // namespace

RenderProcessWatch::RenderProcessWatch(QWebEnginePage &page, quint32 scriptWorld, Limits limits,
                                       QObject *parent)
    : QObject(parent), page_(page), scriptWorld_(scriptWorld), limits_(limits) {
  clock_.start();
  connect(&page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    if (endedForAppMemory_) {
      // What the engine held for the process goes with it, once the engine has taken in its end:
      // it goes back to the system at once, not to the allocator's free lists.
      endedForAppMemory_ = false;
      QTimer::singleShot(appReleaseMs, this, &HeapTrim::now);
    }
    ++epoch_;
    calls_.clear();
    loading_ = false;
    waitingSinceMs_.reset();
    waitingSinceProcessorNs_.reset();
    endedPid_ = 0;
    lastPollRun_.reset();
    idleExcessNs_ = 0;
  });
  connect(&poll_, &QTimer::timeout, this, &RenderProcessWatch::poll);
  poll_.start(limits_.pollMs);
}

void RenderProcessWatch::run(const QString &script, std::function<void(const QVariant &)> done) {
  const quint64 call = ++nextCall_;
  if (!loading_ && calls_.isEmpty())
    waitFrom(clock_.elapsed());
  calls_.append({call, clock_.elapsed()});
  QPointer<RenderProcessWatch> self(this);
  const quint64 epoch = epoch_;
  page_.runJavaScript(script, scriptWorld_,
                      [self, epoch, call, done = std::move(done)](const QVariant &value) {
                        if (self)
                          self->answered(epoch, call);
                        if (done)
                          done(value);
                      });
}

void RenderProcessWatch::noteSent(qint64 bytes) {
  const qint64 now = clock_.elapsed();
  // The budget refills evenly: all of it over sentRefillMs.
  const qint64 refilled = (now - sentAtMs_) * limits_.sentBytes / sentRefillMs;
  sentAtMs_ = now;
  sentBytes_ = std::max<qint64>(0, sentBytes_ - refilled) + bytes;
  const qint64 pid = page_.renderProcessPid();
  if (sentBytes_ > limits_.sentBytes && pid > 0 && pid != endedPid_) {
    sentBytes_ = 0;
    end(Reason::flood, pid);
  }
}

void RenderProcessWatch::noteSignal(PageSignal kind, qint64 bytes) {
  // What an ended process still had on its way is its own: each process starts with nothing
  // charged.
  const qint64 pid = page_.renderProcessPid();
  if (pid <= 0 || pid == endedPid_)
    return;
  if (pid != signalPid_) {
    signalPid_ = pid;
    signalBudget_.reset();
  }
  if (signalBudget_.charge(kind, bytes, clock_.elapsed()))
    end(Reason::flood, pid);
}

void RenderProcessWatch::endAsHung() {
  const qint64 pid = page_.renderProcessPid();
  if (pid > 0 && pid != endedPid_)
    end(Reason::unanswered, pid);
}

void RenderProcessWatch::loadBegins() {
  // The app's memory is charged to the new document from its start; the page loaded again after
  // it was ended for what it made the app hold starts from where that one started.
  if (!keepAppBaseline_ || !appBaselineBytes_)
    takeAppBaseline();
  keepAppBaseline_ = false;
  // Scripts sent to the document that goes may never answer: the load is what is waited for.
  ++epoch_;
  calls_.clear();
  const bool wasWaiting = loading_;
  loading_ = true;
  if (!wasWaiting)
    waitFrom(clock_.elapsed());
}

void RenderProcessWatch::pageReady() {
  if (!loading_)
    return;
  loading_ = false;
  answered(epoch_, 0);
}

void RenderProcessWatch::waitFrom(qint64 atMs) {
  waitingSinceMs_ = atMs;
  waitingSinceProcessorNs_.reset();
  if (const auto use = RenderProcessUse::read(page_.renderProcessPid())) {
    waitingSinceProcessorNs_ = use->mainThreadWaitNs;
    waitingSinceOthersNs_ = use->otherThreadsRunNs();
  }
}

void RenderProcessWatch::answered(quint64 epoch, quint64 call) {
  if (epoch != epoch_)
    return;
  if (call)
    calls_.removeIf([call](const auto &each) { return each.first == call; });
  lastAnswerMs_ = clock_.elapsed();
  // The page answered: whatever is still outstanding is counted from now.
  if (loading_ || !calls_.isEmpty())
    waitFrom(lastAnswerMs_);
  else
    waitingSinceMs_.reset();
}

std::optional<qint64> RenderProcessWatch::waitedMs(qint64 nowMs,
                                                   const RenderProcessUse &use) const {
  if (!waitingSinceMs_ || !waitingSinceProcessorNs_)
    return std::nullopt;
  // The main thread's wait for a processor is forgiven only beyond what the page's own other
  // threads ran meanwhile: a page whose workers take the processors starves itself.
  const qint64 starvedNs = use.mainThreadWaitNs - *waitingSinceProcessorNs_;
  const qint64 ownDoingNs = use.otherThreadsRunNs() - waitingSinceOthersNs_;
  const qint64 forgivenMs =
      std::max<qint64>(0, starvedNs - std::max<qint64>(0, ownDoingNs)) / 1'000'000;
  return nowMs - *waitingSinceMs_ - forgivenMs;
}

bool RenderProcessWatch::busyWhileIdle(qint64 intervalMs, qint64 runNs, bool idle) {
  if (!idle)
    return false;
  idleExcessNs_ = std::max<qint64>(0, idleExcessNs_ + runNs - intervalMs * 1'000'000);
  return idleExcessNs_ >= qint64(limits_.busyExcessMs) * 1'000'000;
}

void RenderProcessWatch::takeAppBaseline(std::optional<qint64> appBytes) {
  if (limits_.appBytes <= 0)
    return;
  if (!appBytes)
    appBytes = RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid());
  if (appBytes) {
    appBaselineBytes_ = *appBytes;
    appLastBytes_ = *appBytes;
  }
}

bool RenderProcessWatch::overAppBudget(qint64 intervalMs, qint64 runNs) {
  if (limits_.appBytes <= 0)
    return false;
  const std::optional<qint64> app =
      RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid());
  if (!app)
    return false;
  const qint64 now = *app;
  if (!appBaselineBytes_) {
    takeAppBaseline(now);
    return false;
  }
  // What the app grew while the page's process sat idle is the app's own; a fall of the app's
  // memory below the baseline lowers it.
  const qint64 grown = now - appLastBytes_;
  appLastBytes_ = now;
  if (grown > 0 && runNs * 100 < intervalMs * 1'000'000 * idleRunPercent)
    *appBaselineBytes_ += grown;
  appBaselineBytes_ = std::min(*appBaselineBytes_, now);
  return now - *appBaselineBytes_ > limits_.appBytes;
}

void RenderProcessWatch::poll() {
  const qint64 pid = page_.renderProcessPid();
  const qint64 now = clock_.elapsed();
  const bool waiting = loading_ || !calls_.isEmpty();
  if (pid != watchedPid_) {
    // A new process: its start is not the page's doing.
    watchedPid_ = pid;
    lastPollRun_.reset();
    idleExcessNs_ = 0;
    if (waiting)
      waitFrom(now);
  }
  if (pid <= 0 || pid == endedPid_)
    return;
  const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
  if (!use)
    return;
  if (use->privateBytes > limits_.memoryBytes) {
    end(Reason::memory, pid);
    return;
  }
  // What the process ran since the last poll.
  const std::optional<std::pair<qint64, qint64>> last = lastPollRun_;
  lastPollRun_ = std::pair{now, use->processRunNs};
  if (last && now > last->first) {
    const qint64 intervalMs = now - last->first;
    const qint64 runNs = use->processRunNs - last->second;
    if (busyWhileIdle(intervalMs, runNs, !waiting)) {
      end(Reason::busy, pid);
      return;
    }
    if (overAppBudget(intervalMs, runNs)) {
      end(Reason::appMemory, pid);
      return;
    }
  }
  if (waiting) {
    if (!waitingSinceProcessorNs_) {
      // The process had not started when the wait began.
      waitingSinceMs_ = now;
      waitingSinceProcessorNs_ = use->mainThreadWaitNs;
      waitingSinceOthersNs_ = use->otherThreadsRunNs();
    }
    if (waitedMs(now, *use).value_or(0) >= limits_.answerMs)
      end(Reason::unanswered, pid);
  } else if (now - lastAnswerMs_ >= limits_.probeMs && !page_.url().isEmpty()) {
    lastAnswerMs_ = now;
    run(QLatin1String(renderProcessProbe), {});
  }
}

bool RenderProcessWatch::endIfLeftUnanswered() {
  const qint64 pid = page_.renderProcessPid();
  if (pid <= 0 || pid == endedPid_ || !isWaiting() || !waitingSinceMs_)
    return false;
  // By the clock, with no wait forgiven: the page is not charged for this end, and a process
  // that owes an answer this long would hold up the next page however busy the machine is.
  if (clock_.elapsed() - *waitingSinceMs_ < limits_.leftAnswerMs)
    return false;
  end(Reason::unanswered, pid);
  return true;
}

void RenderProcessWatch::end(Reason reason, qint64 pid) {
  // Answers still on their way are the ended process's.
  ++epoch_;
  calls_.clear();
  loading_ = false;
  waitingSinceMs_.reset();
  lastPollRun_.reset();
  idleExcessNs_ = 0;
  endedPid_ = pid;
  endedForAppMemory_ = reason == Reason::appMemory;
  keepAppBaseline_ = endedForAppMemory_;
  ::kill(pid_t(pid), SIGKILL);
  emit ended(reason, pid);
}
