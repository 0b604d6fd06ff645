#include "transcript/RenderProcessWatch.h"

#include "platform/HeapTrim.h"
#include "transcript/RenderProcessPriority.h"
#include "transcript/RenderProcessUse.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <signal.h>
#include <utility>

namespace {

// What the page is asked while nothing else is outstanding: nothing to do but answer.
constexpr auto renderProcessProbe = "0";

// Trims the heap once the engine has let go of what it held for a page that went.
void renderProcessTrimLater() {
  if (QCoreApplication *application = QCoreApplication::instance())
    QTimer::singleShot(RenderProcessWatch::appReleaseMs, application, &HeapTrim::now);
}

} // namespace

RenderProcessWatch::RenderProcessWatch(QWebEnginePage &page, quint32 scriptWorld, Limits limits,
                                       QObject *parent)
    : QObject(parent), page_(page), scriptWorld_(scriptWorld), limits_(limits),
      busy_({limits.busyWindowMs, qint64(limits.busyExcessMs) * 1'000'000, busyAllowedPermille}),
      memoryCap_(limits.memoryBytes, limits.pollMs, [this](qint64 pid) {
        // On the cap's thread: the process is killed already, what follows is the main thread's.
        QMetaObject::invokeMethod(
            this, [this, pid] { memoryCapped(pid); }, Qt::QueuedConnection);
      }) {
  clock_.start();
  connect(&page_, &QWebEnginePage::renderProcessTerminated, this, &RenderProcessWatch::processGone);
  // The page's process runs below the app from the moment it is known.
  connect(&page_, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
    RenderProcessPriority::lower(pid);
    holdMemory();
  });
  // The document being loaded has begun to show once the page's address is its: from then on,
  // probes reach it and tell whether it still lets go of its main thread, and the page left
  // held nothing up.
  connect(&page_, &QWebEnginePage::urlChanged, this, [this] {
    if (loading_ && !loadShown_) {
      loadShown_ = true;
      left_.reset();
      if (!probe_.isActive() && mayProbe())
        scheduleProbe();
    }
  });
  connect(&poll_, &QTimer::timeout, this, &RenderProcessWatch::poll);
  poll_.start(limits_.pollMs);
  probe_.setSingleShot(true);
  connect(&probe_, &QTimer::timeout, this, &RenderProcessWatch::probe);
  holdMemory();
}

RenderProcessWatch::~RenderProcessWatch() {
  // The page goes with the watch: what it made the app hold goes back once the engine let go.
  if (trimLater_ || blobBytes_ >= appChargeWorthBytes)
    renderProcessTrimLater();
}

void RenderProcessWatch::processGone() {
  // What the page made the app hold goes back once the engine let go of it.
  if (trimLater_ || blobBytes_ >= appChargeWorthBytes)
    renderProcessTrimLater();
  trimLater_ = false;
  blobs_.clear();
  blobBytes_ = 0;
  ++epoch_;
  calls_.clear();
  probeCall_ = 0;
  loading_ = false;
  waiting_.reset();
  left_.reset();
  endedPid_ = 0;
  busy_.restart();
}

void RenderProcessWatch::run(const QString &script, std::function<void(const QVariant &)> done) {
  runScript(script, std::move(done), true);
}

void RenderProcessWatch::runScript(const QString &script,
                                   std::function<void(const QVariant &)> done, bool ask) {
  const quint64 call = ++nextCall_;
  const qint64 now = clock_.elapsed();
  if (!loading_ && calls_.isEmpty())
    waitFrom(now);
  calls_.append({call, now});
  if (ask)
    probe_.stop();
  else
    probeCall_ = call;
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
  if (standingDown_)
    return;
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
  if (standingDown_ || pid <= 0 || pid == endedPid_)
    return;
  if (pid != signalPid_) {
    signalPid_ = pid;
    signalBudget_.reset();
  }
  if (signalBudget_.charge(kind, bytes, clock_.elapsed()))
    end(Reason::flood, pid);
}

void RenderProcessWatch::noteBlobs(const QString &frame, qint64 bytes) {
  const qint64 pid = page_.renderProcessPid();
  if (standingDown_ || limits_.appBytes <= 0 || pid <= 0 || pid == endedPid_)
    return;
  // A frame's count only grows: a lower one is none of the door's.
  qint64 &held = blobs_[frame];
  if (bytes < held)
    return;
  blobBytes_ += bytes - held;
  held = bytes;
  if (blobBytes_ >= appChargeWorthBytes)
    trimLater_ = true;
  if (blobBytes_ > limits_.appBytes)
    end(Reason::appMemory, pid);
}

void RenderProcessWatch::endAsHung() {
  const qint64 pid = page_.renderProcessPid();
  if (pid > 0 && pid != endedPid_)
    end(Reason::unanswered, pid);
}

void RenderProcessWatch::release() {
  const qint64 pid = page_.renderProcessPid();
  standDown();
  if (pid > 0 && pid != endedPid_) {
    endedPid_ = pid;
    ::kill(pid_t(pid), SIGKILL);
  }
}

void RenderProcessWatch::loadBegins(Owner owner) {
  const qint64 now = clock_.elapsed();
  const bool leftAppsOwn = std::exchange(standingDown_, owner == Owner::app);
  holdMemory();
  // The new document's frames count their Blobs afresh; those of the document left go with it
  // (or with its process, when they were much: endIfLeftUnanswered).
  blobs_.clear();
  blobBytes_ = 0;
  // An answer the ready document left owes is still waited for, from when it was asked, by
  // endIfLeftUnanswered's measure: the page that hangs does not get a new wait with the next
  // document. A load left for another is merely slow, and its wait goes with it.
  // What the app's own document owes is nobody's to answer for.
  if (!leftAppsOwn && waiting_ && !loading_ && !calls_.isEmpty() && !left_) {
    left_ = waiting_;
    QTimer::singleShot(std::max<qint64>(0, left_->ms + limits_.leftAnswerMs - now), this,
                       &RenderProcessWatch::poll);
  }
  // Scripts sent to the document that goes may never answer: the load is what is waited for.
  ++epoch_;
  calls_.clear();
  probeCall_ = 0;
  probe_.stop();
  loading_ = true;
  loadShown_ = false;
  waitFrom(now);
}

void RenderProcessWatch::pageReady() {
  if (!loading_)
    return;
  loading_ = false;
  left_.reset();
  holdMemory();
  answered(epoch_, 0);
}

void RenderProcessWatch::standDown() {
  ++epoch_;
  calls_.clear();
  probeCall_ = 0;
  loading_ = false;
  waiting_.reset();
  left_.reset();
  probe_.stop();
  standingDown_ = true;
  holdMemory();
}

RenderProcessWatch::WaitStart RenderProcessWatch::waitStartAt(qint64 atMs) const {
  WaitStart start{atMs, std::nullopt, 0};
  if (const auto use = RenderProcessUse::read(page_.renderProcessPid())) {
    start.mainRunNs = use->mainThreadRunNs;
    start.mainWaitNs = use->mainThreadWaitNs;
  }
  return start;
}

void RenderProcessWatch::waitFrom(qint64 atMs) {
  waiting_ = waitStartAt(atMs);
}

void RenderProcessWatch::answered(quint64 epoch, quint64 call) {
  if (epoch != epoch_)
    return;
  const qint64 now = clock_.elapsed();
  if (call) {
    calls_.removeIf([call](const auto &each) { return each.first == call; });
    if (call == probeCall_)
      probeCall_ = 0;
  }
  // The page answered: whatever is still outstanding is counted from now.
  if (loading_ || !calls_.isEmpty())
    waitFrom(now);
  else
    waiting_.reset();
  if (mayProbe())
    scheduleProbe();
}

bool RenderProcessWatch::mayProbe() const {
  if (standingDown_ || probeCall_)
    return false;
  return loading_ ? loadShown_ && calls_.isEmpty() : calls_.isEmpty();
}

void RenderProcessWatch::scheduleProbe() {
  if (standingDown_)
    return;
  // At no time the page can tell from the last answer: between half and all of probeMs after it,
  // or of a quarter of it while a load shows, so a slow load answers often enough to be let go of.
  const int half = std::max(1, (loading_ ? limits_.probeMs / 4 : limits_.probeMs) / 2);
  probe_.start(half + int(QRandomGenerator::global()->bounded(half + 1)));
}

void RenderProcessWatch::probe() {
  if (!mayProbe())
    return;
  if (page_.url().isEmpty() || page_.renderProcessPid() <= 0) {
    scheduleProbe();
    return;
  }
  runScript(QLatin1String(renderProcessProbe), {}, false);
}

std::optional<qint64> RenderProcessWatch::stuckMs(const WaitStart &start,
                                                  const RenderProcessUse &use) {
  if (!start.mainRunNs)
    return std::nullopt;
  // Only what the main thread ran: a page the machine starves of processors is slow, not stuck,
  // and what its other threads take is the busy count's.
  return std::max<qint64>(0, use.mainThreadRunNs - *start.mainRunNs) / 1'000'000;
}

std::optional<qint64> RenderProcessWatch::heldOnMs(const WaitStart &start,
                                                   const RenderProcessUse &use) {
  if (!start.mainRunNs)
    return std::nullopt;
  return std::max<qint64>(0, use.mainThreadRunNs - *start.mainRunNs + use.mainThreadWaitNs -
                                 start.mainWaitNs) /
         1'000'000;
}

void RenderProcessWatch::holdMemory() {
  const qint64 pid = page_.renderProcessPid();
  memoryCap_.hold(standingDown_ || pid == endedPid_ ? 0 : pid);
}

void RenderProcessWatch::memoryCapped(qint64 pid) {
  if (pid <= 0 || pid == endedPid_)
    return;
  // The page still shows the process killed: it is ended as any other. One the page has
  // reported gone already is ended as far as those who listen are concerned.
  if (pid == page_.renderProcessPid())
    noteEnd(Reason::memory, pid);
  else
    emit ended(Reason::memory, pid);
}

void RenderProcessWatch::poll() {
  const qint64 pid = page_.renderProcessPid();
  const qint64 now = clock_.elapsed();
  const bool waiting = loading_ || !calls_.isEmpty();
  if (pid != watchedPid_) {
    // A new process: its start is not the page's doing.
    watchedPid_ = pid;
    busy_.restart();
    left_.reset();
    if (waiting)
      waitFrom(now);
  }
  // The engine may tell of a new process after its page has begun to load: it is held from the
  // first the watch sees of it.
  holdMemory();
  if (standingDown_ || pid <= 0 || pid == endedPid_)
    return;
  // Threads the process started since, of one not yet lowered when they began, are lowered too.
  RenderProcessPriority::lower(pid);
  const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
  if (!use)
    return;
  const PageBusyWindow::Reading reading = busy_.read(now, use->pageWorkRunNs());
  if (reading.tooBusy) {
    end(Reason::busy, pid);
    return;
  }
  if (waiting) {
    if (!waiting_ || !waiting_->mainRunNs) {
      // The process had not started when the wait began.
      waiting_ = WaitStart{now, use->mainThreadRunNs, use->mainThreadWaitNs};
    }
    if (overdue(*use))
      endOnceAnswersAreIn(pid);
  }
  if (!probe_.isActive() && mayProbe())
    scheduleProbe();
}

bool RenderProcessWatch::overdue(const RenderProcessUse &use) const {
  if (waiting_ && stuckMs(*waiting_, use).value_or(0) >= limits_.answerMs)
    return true;
  // The page left still owes its answer and keeps the next document from loading: its end is
  // charged to no page.
  return left_ && loading_ && heldOnMs(*left_, use).value_or(0) >= limits_.leftAnswerMs;
}

void RenderProcessWatch::endOnceAnswersAreIn(qint64 pid) {
  if (confirming_)
    return;
  confirming_ = true;
  // Posted behind whatever already waits for the app's main thread: an answer the page gave in
  // time, held up there by the app's own work, is taken first, and then nothing is overdue.
  QMetaObject::invokeMethod(
      this,
      [this, pid] {
        confirming_ = false;
        if (standingDown_ || pid != page_.renderProcessPid() || pid == endedPid_ || !isWaiting())
          return;
        if (const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
            use && overdue(*use))
          end(Reason::unanswered, pid);
      },
      Qt::QueuedConnection);
}

bool RenderProcessWatch::endIfLeftUnanswered() {
  const qint64 pid = page_.renderProcessPid();
  if (standingDown_ || pid <= 0 || pid == endedPid_)
    return false;
  // What the page made the app hold goes only with its process: its scripts' objects outlive
  // the document in a process that goes on.
  if (blobBytes_ >= appChargeWorthBytes) {
    end(Reason::appMemory, pid);
    return true;
  }
  if (!isWaiting() || !waiting_)
    return false;
  // What its main thread ran without answering: a load left while merely slow (of many frames,
  // answering probes between them, or starved) is let go of with its document.
  const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
  if (!use || stuckMs(*waiting_, *use).value_or(0) < limits_.leftAnswerMs)
    return false;
  end(Reason::unanswered, pid);
  return true;
}

bool RenderProcessWatch::heldOnUnanswered() const {
  const qint64 pid = page_.renderProcessPid();
  if (standingDown_ || pid <= 0 || pid == endedPid_ || !isWaiting() || !waiting_)
    return false;
  const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
  return use && heldOnMs(*waiting_, *use).value_or(0) >= limits_.leftAnswerMs;
}

void RenderProcessWatch::end(Reason reason, qint64 pid) {
  ::kill(pid_t(pid), SIGKILL);
  noteEnd(reason, pid);
}

void RenderProcessWatch::noteEnd(Reason reason, qint64 pid) {
  // Answers still on their way are the ended process's.
  ++epoch_;
  calls_.clear();
  probeCall_ = 0;
  loading_ = false;
  waiting_.reset();
  left_.reset();
  busy_.restart();
  probe_.stop();
  endedPid_ = pid;
  holdMemory();
  emit ended(reason, pid);
}
