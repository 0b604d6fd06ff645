#include "transcript/RenderProcessWatch.h"

#include "transcript/RenderProcessUse.h"

#include <QWebEngineLoadingInfo>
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
  connect(&page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      // Scripts sent to the document that goes may never answer: the load is what is waited for.
      ++epoch_;
      calls_.clear();
      const bool wasWaiting = loading_;
      loading_ = true;
      if (!wasWaiting)
        waitFrom(clock_.elapsed());
    } else if (loading_) {
      loading_ = false;
      answered(epoch_, 0);
    }
  });
  connect(&page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    ++epoch_;
    calls_.clear();
    loading_ = false;
    waitingSinceMs_.reset();
    waitingSinceProcessorNs_.reset();
    endedPid_ = 0;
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

void RenderProcessWatch::waitFrom(qint64 atMs) {
  waitingSinceMs_ = atMs;
  waitingSinceProcessorNs_.reset();
  if (const auto use = RenderProcessUse::read(page_.renderProcessPid()))
    waitingSinceProcessorNs_ = use->mainThreadWaitNs;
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

std::optional<qint64> RenderProcessWatch::waitedMs(qint64 nowMs, qint64 processorWaitNs) const {
  if (!waitingSinceMs_ || !waitingSinceProcessorNs_)
    return std::nullopt;
  const qint64 starvedMs = (processorWaitNs - *waitingSinceProcessorNs_) / 1'000'000;
  return nowMs - *waitingSinceMs_ - std::max<qint64>(0, starvedMs);
}

void RenderProcessWatch::poll() {
  const qint64 pid = page_.renderProcessPid();
  const qint64 now = clock_.elapsed();
  const bool waiting = loading_ || !calls_.isEmpty();
  if (pid != watchedPid_) {
    // A new process: its start is not the page's doing.
    watchedPid_ = pid;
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
  if (waiting) {
    if (!waitingSinceProcessorNs_) {
      // The process had not started when the wait began.
      waitingSinceMs_ = now;
      waitingSinceProcessorNs_ = use->mainThreadWaitNs;
    }
    if (waitedMs(now, use->mainThreadWaitNs).value_or(0) >= limits_.answerMs)
      end(Reason::unanswered, pid);
  } else if (now - lastAnswerMs_ >= limits_.probeMs && !page_.url().isEmpty()) {
    lastAnswerMs_ = now;
    run(QLatin1String(renderProcessProbe), {});
  }
}

bool RenderProcessWatch::endIfLeftUnanswered() {
  const qint64 pid = page_.renderProcessPid();
  if (pid <= 0 || pid == endedPid_ || (!loading_ && calls_.isEmpty()))
    return false;
  const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
  if (!use || waitedMs(clock_.elapsed(), use->mainThreadWaitNs).value_or(0) < limits_.leftAnswerMs)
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
  endedPid_ = pid;
  ::kill(pid_t(pid), SIGKILL);
  emit ended(reason, pid);
}
