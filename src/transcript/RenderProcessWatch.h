#pragma once

#include "transcript/PageBusyWindow.h"
#include "transcript/PageSignalBudget.h"
#include "transcript/RenderProcessMemoryCap.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>

class QWebEnginePage;
struct RenderProcessUse;

// Keeps a page's render process within a budget and answering. The process's own memory is
// held to its budget from a thread of the watch's own (RenderProcessMemoryCap), whatever the
// app's main thread is doing; every answer the
// application waits for from the page (the load, a script it runs there, and, while it waits for
// nothing or for a load that has begun to show, a probe now and then at no time the page can
// tell) is timed. A load is answered when the page has become ready (pageReady()), not merely
// loaded; while it loads, each answer to a probe shows the page still lets go of its main thread.
// A process over its memory budget, one whose main thread runs for the answer limit without
// answering, or one whose processes keep more than their share of the processors busy for long
// (PageBusyWindow) is killed: the page then reports its render process terminated, as after any
// crash. Hung means stuck, not slow: what is timed is the main thread's own run time, read per
// thread from the kernel, so a page the machine (or its own workers) starves of processors is
// never taken as hung; what its workers take is the busy count's. The process runs below the app
// (RenderProcessPriority), every thread of it, from the moment the watch knows it.
class RenderProcessWatch : public QObject {
  Q_OBJECT
public:
  // An empty transcript page's process holds about 15 MB of its own, the longest transcript the
  // app shows in a published style about 50 MB. The budget leaves a real page eight times that
  // and stays under 400 MB above an empty page's: a page past it takes memory it has no use for.
  static constexpr qint64 memoryBudgetBytes = 400LL * 1024 * 1024;
  // How often the answers are checked, and the slowest the process's memory is read.
  static constexpr int pollMs = 500;
  // The slowest real page (the longest transcript the app shows, in the slowest published
  // style) loads in about 0.3 s of its main thread's time; a page is hung when its main thread
  // has run this long without answering.
  static constexpr int answerMs = 3000;
  // While nothing is outstanding, a page is asked whether it still answers, at a time drawn
  // between half and all of this after its last answer, so a page that hangs between two updates
  // is ended too. With the poll, a page hangs at most answerMs + probeMs + pollMs of its own run,
  // under 5 s, before it is ended.
  static constexpr int probeMs = 1000;

  // A page left for another while its main thread has run this long without answering is ended
  // at once: it would hold up the next page loaded into its process. One whose main thread has
  // held on this long (run or waited to run, never letting go) may be hung or merely slow on a
  // busy machine: the next document goes to a page of its own. Pages that are merely slow answer
  // well within it (a load answers the probes every quarter of probeMs or so), and neither is
  // charged to any page.
  static constexpr int leftAnswerMs = 1000;

  // A page's processes may keep busyAllowedPermille of a processor busy (an animation, a
  // script's timers, a load of stickers); what they take beyond it over the last busyWindowMs is
  // counted, asks of the app or not, and a page is ended once that comes to busyExcessMs. What
  // the engine's compositor and its raster workers run is left out
  // (RenderProcessUse::pageWorkRunNs): it grows with the screen, not with what the page asks (a
  // window-sized canvas of particles drawn in software at 3840x2160 takes about a processor, a
  // quarter of it theirs). The
  // published styles take well under a tenth of a processor, a typing indicator or a canvas
  // spinner drawn in software a quarter, the app's animated stickers up to 0.54; a page resized
  // without pause takes up to 1.9 processors, 26 s beyond the allowance over 20 s of resizing. A
  // page whose workers keep four processors busy is ended within 9 s, one that keeps 1.16 busy
  // on average within 54 s, one that keeps 0.9 busy (as a loaded machine lets workers that
  // would take more) within 100 s, however it times its work.
  static constexpr int busyExcessMs = 30000;
  static constexpr int busyAllowedPermille = 600;
  static constexpr int busyWindowMs = 120000;

  // What a page sends the app of its own accord is copied on the app's main thread: console
  // messages at about 4 ms a megabyte, the addresses of navigations at about 30. A page may send
  // this much at once, and this much again every sentRefillMs; one that sends more is ended. The
  // published styles send nothing.
  static constexpr qint64 sentBudgetBytes = 2LL * 1024 * 1024;

  // What a page makes the app hold of its own accord: the data of its Blobs, which the engine
  // keeps on the browser's side, in the app's own memory until the page's process ends. It is
  // counted where it is made, in each of the page's frames (TranscriptScripts::blobDoor), and
  // never less; a page whose frames' Blobs were made of more than this is ended. Nothing else of
  // the app's memory is the page's: the app's own growth, held or freed, is never charged. Canvases
  // and image bitmaps are held in the page's own process, against its own budget: the engine draws
  // a page's canvases there, with OpenGL too, and gives it no WebGL (TranscriptPageContainment).
  // Each frame reports at once when its Blobs have grown by blobStepBytes, and soon after
  // otherwise. The published styles make no Blobs; a page that made appChargeWorthBytes is ended as
  // it is left (its scripts' objects outlive the document in a process that goes on), and once it
  // is gone the heap is trimmed.
  static constexpr qint64 appMemoryBudgetBytes = 256LL * 1024 * 1024;
  static constexpr qint64 blobStepBytes = 1024 * 1024;
  static constexpr qint64 appChargeWorthBytes = 16LL * 1024 * 1024;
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
    int busyWindowMs = RenderProcessWatch::busyWindowMs;
  };
  enum class Reason { memory, unanswered, busy, flood, appMemory };
  // Whose document a load brings: an installed style's is held to every bound; the app's own
  // (the built-in look with its stickers, photos and emoji) is the app's code, slow at worst, and
  // only its process's crash is the view's to recover from.
  enum class Owner { style, app };

  RenderProcessWatch(QWebEnginePage &page, quint32 scriptWorld, Limits limits,
                     QObject *parent = nullptr);
  ~RenderProcessWatch() override;

  // Runs script in the page's script world; the page must answer it in time. done gets the
  // script's value.
  void run(const QString &script, std::function<void(const QVariant &)> done);

  // The app loads a document into the page: its load is waited for until pageReady(). Loads the
  // page's own scripts ask for are refused, and are nothing the app waits for. A document of the
  // app's own is never ended: scripts run in it are answered whenever it answers, and nothing it
  // does or sends is charged, until a load of a style's document begins.
  void loadBegins(Owner owner = Owner::style);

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

  // The page is left for good (its view shows the next document in a page of its own) while it
  // still owes an answer, too soon to tell a slow page from a hung one: its process, which
  // nothing else uses, ends with it and is charged to no page.
  void release();

  // Whether an answer is outstanding.
  bool isWaiting() const { return loading_ || !calls_.isEmpty(); }

  // The page is about to be left for another document: ends its process when its main thread
  // has run leftAnswerMs without answering, or when the page made the app hold
  // appChargeWorthBytes of Blobs (which only the end of its process gives back). Whether it did.
  // One outstanding for less is waited for on from its start: should the document loaded next not
  // be ready by the time the page left has run leftAnswerMs of its own without answering, the
  // process is ended as well.
  bool endIfLeftUnanswered();
  // Whether the page's main thread has held on leftAnswerMs without answering: the page left
  // would hold up the next document loaded into its process.
  bool heldOnUnanswered() const;

  // The page's door reports what the Blobs of one of its frames were made of so far: past the
  // budget for what a page makes the app hold, its process is ended.
  void noteBlobs(const QString &frame, qint64 bytes);
  // What the Blobs of the page's frames hold, as last reported.
  qint64 blobBytes() const { return blobBytes_; }

  // The page is about to show a document of the app's own (the fixed notice): nothing of it is
  // watched until the next load begins.
  void standDown();

signals:
  // The page's process (pid) was killed for reason.
  void ended(RenderProcessWatch::Reason reason, qint64 pid);

private:
  // Since when an answer is waited for, and what the page's main thread had then run and
  // waited for a processor.
  struct WaitStart {
    qint64 ms = 0;
    std::optional<qint64> mainRunNs;
    qint64 mainWaitNs = 0;
  };

  void poll();
  void probe();
  void scheduleProbe();
  // The memory cap holds the page's process, while it is the page's to answer for.
  void holdMemory();
  // The memory cap killed pid.
  void memoryCapped(qint64 pid);
  void processGone();
  void waitFrom(qint64 atMs);
  WaitStart waitStartAt(qint64 atMs) const;
  void answered(quint64 epoch, quint64 call);
  void end(Reason reason, qint64 pid);
  // What follows the end of pid, killed already.
  void noteEnd(Reason reason, qint64 pid);
  // How long the page's main thread has been stuck since start: its own run time.
  static std::optional<qint64> stuckMs(const WaitStart &start, const RenderProcessUse &use);
  // How long it has since kept from letting go: run, or waited to run. A page left that holds
  // its main thread this long would hold up the next page in its process, however busy the
  // machine; one that lets go (sleeps) between its tasks would not.
  static std::optional<qint64> heldOnMs(const WaitStart &start, const RenderProcessUse &use);
  // Whether the answer waited for, or the one the page left owes, is past its limit.
  bool overdue(const RenderProcessUse &use) const;
  // Ends the page's process for an overdue answer once whatever the app's main thread holds
  // before it has been taken, and only if the answer is overdue still.
  void endOnceAnswersAreIn(qint64 pid);
  // Whether a probe may go to the page now: nothing is outstanding but a load that has begun to
  // show its document.
  bool mayProbe() const;
  // Runs script in the page; ask: whether it is an ask of the app (the probe is not).
  void runScript(const QString &script, std::function<void(const QVariant &)> done, bool ask);

  QWebEnginePage &page_;
  quint32 scriptWorld_;
  Limits limits_;
  QTimer poll_;
  QTimer probe_;
  QElapsedTimer clock_;
  // Outstanding answers: the load, and the scripts run (their count and the oldest's start). The
  // probe is among the scripts, but no ask of the app. Answers of an older epoch (before the
  // process was ended or a new load began) are dropped.
  quint64 epoch_ = 0;
  bool loading_ = false;
  QList<std::pair<quint64, qint64>> calls_;
  quint64 nextCall_ = 0;
  quint64 probeCall_ = 0;
  std::optional<WaitStart> waiting_;
  // The answer the page left still owed, while the next document loads.
  std::optional<WaitStart> left_;
  // What the processes run, over the window.
  PageBusyWindow busy_;
  // An end for an overdue answer waits for what the app's main thread holds before it.
  bool confirming_ = false;
  // The document being loaded has begun to show (its address is the page's): probes reach it.
  bool loadShown_ = false;
  // What the Blobs of each of the page's frames hold, and all of them, since its document
  // began to load; trimLater_: the heap is trimmed once the process goes.
  QHash<QString, qint64> blobs_;
  qint64 blobBytes_ = 0;
  bool trimLater_ = false;
  // The page shows a document of the app's own: no bound applies to it.
  bool standingDown_ = false;
  // What the page has sent against its budget, and when that was last counted.
  qint64 sentBytes_ = 0;
  qint64 sentAtMs_ = 0;
  qint64 watchedPid_ = 0;
  // The process this watch killed, until the page reports it gone.
  qint64 endedPid_ = 0;
  // What the page's signals have taken of the main thread, in the process it was charged for.
  PageSignalBudget signalBudget_;
  qint64 signalPid_ = 0;
  // Last: its thread, which posts to the watch, ends before anything else of the watch goes.
  RenderProcessMemoryCap memoryCap_;
};
