#pragma once

#include "transcript/PageSignalBudget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>

class QWebEnginePage;
struct RenderProcessUse;

// Keeps a page's render process within a budget and answering. The process's own memory is
// read from the system while the page lives; every answer the application waits for from the
// page (the load, a script it runs there, and, while it waits for nothing, a probe now and then)
// is timed. A load is answered when the page has become ready (pageReady()), not merely loaded:
// a page that never becomes ready is a hung one. A process over its memory budget, one that
// leaves an answer outstanding for longer than the answer limit, or one that keeps more than a
// processor busy while nothing is asked of it, is killed: the page then reports its render
// process terminated, as after any crash. Time the page's main thread spent waiting for a
// processor is not held against it (a busy machine makes every page slow) except as far as the
// page's own other threads (its workers) kept the processors busy meanwhile; nor is the start of
// a new process.
class RenderProcessWatch : public QObject {
  Q_OBJECT
public:
  // An empty transcript page's process holds about 15 MB of its own, the longest transcript the
  // app shows in a published style about 50 MB. The budget leaves a real page eight times that
  // and stays under 400 MB above an empty page's: a page past it takes memory it has no use for.
  static constexpr qint64 memoryBudgetBytes = 400LL * 1024 * 1024;
  // How often the memory is read and the answers checked: a process taking memory as fast as
  // the engine lets it is over its budget for at most this long before it is ended.
  static constexpr int pollMs = 500;
  // The slowest real page (the longest transcript the app shows, in the slowest published
  // style) loads in about 0.3 s of its own time on a busy machine; a page is hung when an answer
  // is this late.
  static constexpr int answerMs = 3000;
  // While nothing is outstanding, a page is asked this often whether it still answers, so a
  // page that hangs between two updates is ended too. With the poll, a page hangs at most
  // answerMs + probeMs + pollMs, under 5 s, before it is ended.
  static constexpr int probeMs = 1000;

  // A page left for another while an answer has been outstanding this long (by the clock) is
  // ended at once: it would hold up the next page loaded into its process. Pages that are merely
  // slow answer well within it, and the end is charged to no page.
  static constexpr int leftAnswerMs = 1000;

  // While nothing is asked of it, a page's processes may keep one processor busy (an animation,
  // a script's timers); the processor time they take beyond one processor is counted, and a page
  // is ended once that comes to this much. The published styles take almost nothing while idle
  // (well under a tenth of one processor); a page whose workers keep five processors busy is
  // ended within a second, one that keeps two busy within three.
  static constexpr int busyExcessMs = 3000;

  // What a page sends the app of its own accord is copied on the app's main thread: console
  // messages at about 4 ms a megabyte, the addresses of navigations at about 30. A page may send
  // this much at once, and this much again every sentRefillMs; one that sends more is ended. The
  // published styles send nothing.
  static constexpr qint64 sentBudgetBytes = 2LL * 1024 * 1024;

  // What a page makes the app hold of its own accord (the data of its Blobs, kept on the
  // browser's side, and whatever else it asks the engine to keep there): the app's own memory
  // that grows while the page's process works is charged to the page, and a page charged more
  // than this is ended, which gives that memory back. Growth while the page's process is idle
  // (using under idleRunPercent of a processor) is the app's own doing. The published styles
  // make the app hold a few megabytes at most.
  static constexpr qint64 appMemoryBudgetBytes = 256LL * 1024 * 1024;
  static constexpr int idleRunPercent = 1;
  // How long after such a page's end the engine has let go of what it held for it.
  static constexpr int appReleaseMs = 100;
  static constexpr int sentRefillMs = 10000;

  struct Limits {
    qint64 memoryBytes = memoryBudgetBytes;
    int pollMs = RenderProcessWatch::pollMs;
    int answerMs = RenderProcessWatch::answerMs;
    int probeMs = RenderProcessWatch::probeMs;
    int leftAnswerMs = RenderProcessWatch::leftAnswerMs;
    int busyExcessMs = RenderProcessWatch::busyExcessMs;
    qint64 sentBytes = RenderProcessWatch::sentBudgetBytes;
    // None (0) where the page's scripts are the app's own.
    qint64 appBytes = RenderProcessWatch::appMemoryBudgetBytes;
  };
  enum class Reason { memory, unanswered, busy, flood, appMemory };

  RenderProcessWatch(QWebEnginePage &page, quint32 scriptWorld, Limits limits,
                     QObject *parent = nullptr);

  // Runs script in the page's script world; the page must answer it in time. done gets the
  // script's value.
  void run(const QString &script, std::function<void(const QVariant &)> done);

  // The app loads a document into the page: its load is waited for until pageReady(). Loads the
  // page's own scripts ask for are refused, and are nothing the app waits for.
  void loadBegins();

  // The document being loaded has become ready, or (an inline document the view waits nothing
  // of) has loaded: the load is answered.
  void pageReady();

  // The page sent the app bytes of its own accord; past the budget its process is ended.
  void noteSent(qint64 bytes);

  // The page sent the app a signal of its own accord, carrying bytes: past the share of the main
  // thread its signals may take (PageSignalBudget) its process is ended.
  void noteSignal(PageSignal kind, qint64 bytes);

  // The page cannot be shown (its document was cut short again): its process is ended as a hung
  // one's, whatever it answers.
  void endAsHung();

  // Whether an answer is outstanding.
  bool isWaiting() const { return loading_ || !calls_.isEmpty(); }

  // The page is about to be left for another document: ends its process when an answer has
  // been outstanding for leftAnswerMs. Whether it did.
  bool endIfLeftUnanswered();

signals:
  // The page's process (pid) was killed for reason.
  void ended(RenderProcessWatch::Reason reason, qint64 pid);

private:
  void poll();
  void probe();
  void waitFrom(qint64 atMs);
  void answered(quint64 epoch, quint64 call);
  void end(Reason reason, qint64 pid);
  // How long the oldest outstanding answer has been waited for, less the page's wait for a
  // processor meanwhile that its own other threads did not cause.
  std::optional<qint64> waitedMs(qint64 nowMs, const RenderProcessUse &use) const;
  // Counts what the process took beyond one processor over the last poll's interval
  // (intervalMs, runNs) while idle; whether that has come to the limit.
  bool busyWhileIdle(qint64 intervalMs, qint64 runNs, bool idle);
  // Charges the page the app's memory grown over the interval while its process worked;
  // whether the page is over its budget for that.
  bool overAppBudget(qint64 intervalMs, qint64 runNs);
  // Takes the app's own memory (appBytes, read when not given) as the baseline.
  void takeAppBaseline(std::optional<qint64> appBytes = std::nullopt);

  QWebEnginePage &page_;
  quint32 scriptWorld_;
  Limits limits_;
  QTimer poll_;
  QElapsedTimer clock_;
  // Outstanding answers: the load, and the scripts run (their count and the oldest's start).
  // Answers of an older epoch (before the process was ended or a new load began) are dropped.
  quint64 epoch_ = 0;
  bool loading_ = false;
  QList<std::pair<quint64, qint64>> calls_;
  quint64 nextCall_ = 0;
  // Since when the oldest answer is counted, and the processor wait of the page's main thread
  // then.
  std::optional<qint64> waitingSinceMs_;
  std::optional<qint64> waitingSinceProcessorNs_;
  qint64 waitingSinceOthersNs_ = 0;
  // The process's run time at the last poll, and its run time beyond one processor while idle.
  std::optional<std::pair<qint64, qint64>> lastPollRun_;
  qint64 idleExcessNs_ = 0;
  // The app's own memory that is not the page's doing: its level when the document became
  // ready, raised by what it grew while the page's process was idle, lowered when it falls.
  std::optional<qint64> appBaselineBytes_;
  qint64 appLastBytes_ = 0;
  // The process was ended for what it made the app hold: until its end is reported, and until
  // the page's next load began.
  bool endedForAppMemory_ = false;
  bool keepAppBaseline_ = false;
  // What the page has sent against its budget, and when that was last counted.
  qint64 sentBytes_ = 0;
  qint64 sentAtMs_ = 0;
  qint64 lastAnswerMs_ = 0;
  qint64 watchedPid_ = 0;
  // The process this watch killed, until the page reports it gone.
  qint64 endedPid_ = 0;
  // What the page's signals have taken of the main thread, in the process it was charged for.
  PageSignalBudget signalBudget_;
  qint64 signalPid_ = 0;
};
