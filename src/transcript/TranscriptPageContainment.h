#pragma once

#include "transcript/RenderProcessWatch.h"

#include <QHash>
#include <QObject>

class LocalMediaSchemeHandler;
class QWebEngineProfile;
class TranscriptBridge;
class TranscriptRequestFilter;
class TranscriptWebPage;

// Every door by which a transcript page reaches beyond itself, with its bound, in one place. A
// page (an installed style's above all, whose scripts are strangers' code) reaches:
// - what no published style uses: nothing, refused by the engine in every realm of an installed
//   style's page (InstalledStylePolicy: no workers, fetch or XMLHttpRequest, plugin documents or
//   forms, frames only of what the app serves); no page gets a window (the engine's settings,
//   TranscriptWebPage::createWindow, and window.open answering none in every realm), and an
//   installed style plays nothing without the reader's click;
// - the network: never; the engine resolves no host and gathers no peer candidate for any page
//   (WebEngineSwitches, for the whole engine);
// - files: only through the media scheme, the files the view allows (LocalMediaSchemeHandler);
//   every other request is refused (TranscriptRequestFilter);
// - its process's memory and time: the watch's budget, memory held to it from a thread of its
//   own (RenderProcessMemoryCap), however long the app's main thread is busy; its main thread's own
//   run time without an answer (a page the machine starves is slow, not hung); and the processors
//   every thread of its processes takes, asks of the app or not, beyond 0.6 of one for 30 s within
//   two minutes (RenderProcessWatch); a page left that holds its main thread without answering is
//   ended, or set aside for a new page when it may be merely slow. Its processes, every thread of
//   them, run two steps below the app (RenderProcessPriority), so that what they keep busy leaves
//   the app and the machine their processors first. Its canvases are drawn in its own process,
//   against its own budget, also where the engine draws with OpenGL, and it is given no WebGL (both
//   would be held by the engine's GPU thread, in the app's process). Its script engine keeps
//   its heap compact (WebEngineSwitches), so the garbage of the app's updates (a chat of stickers
//   switched carries every sticker in its frame's address) is collected well before it nears
//   the budget; what the page keeps live is held to the budget as before. The
//   app's own markup is never charged: the sticker frames it wrote navigate uncounted
//   (StickerPlaybackHTML), and the notice is watched by nothing (should its page fail, it is shown
//   without one);
// - storage: none kept for the next page. An installed style's pages live in an off-the-record
//   profile of the view's own; cookies and IndexedDB are refused, local and session storage are
//   an empty store of the page's own;
// - what it makes the app hold: its history entries and their states go at every page made
//   ready, and what it sends the app (console messages, addresses it asks to go to) is counted
//   against the watch's budget for them, never printed whole; the data of its Blobs, which the
//   engine keeps in the app's process until the page's process ends, is counted where they are
//   made, in every frame, and never less (a door of the app's in the page's world, made of the
//   engine's originals before any of the page's scripts runs, reports by a token the page cannot
//   read; the frame door gives it, with every other guard, to each frame the engine gives none,
//   an empty document given anew too) against the watch's budget of what a page may make the app
//   hold; a line on the page's console without the token is the page's own message, charged as
//   one; the app's own growth, held or freed, is never the page's;
// - the app's main thread: every signal it sends of its own accord is charged by kind and size
//   against its share of the main thread (PageSignalBudget), and guards in the page cut console
//   messages and refuse over-long addresses before they cross;
// - the reader: no dialog, no window, no file chooser, no navigation of its own
//   (TranscriptWebPage); the desktop's clipboard neither written nor read by its scripts (what
//   the engine still writes for it is taken back, TranscriptClipboardGuard); no
//   download: a link that asks for one is stopped in the page, in every frame (its door in the
//   page's world, before any script of the page runs), a frame goes only to what it shows
//   (TranscriptFrameDocuments), and what still reaches the engine is refused and counted.
class TranscriptPageContainment : public QObject {
  Q_OBJECT
public:
  TranscriptPageContainment(LocalMediaSchemeHandler &mediaScheme,
                            TranscriptRequestFilter &requestFilter,
                            RenderProcessWatch::Limits limits, QObject *parent = nullptr);
  ~TranscriptPageContainment() override;

  // The one profile every built-in transcript page lives in.
  static QWebEngineProfile *sharedProfile();
  // The profile of an installed style's pages, made with the first of them; it goes with this.
  QWebEngineProfile *installedStyleProfile();
  // A profile made anew for the next installed style's pages, which then share no process with
  // those before (a page left hung holds its process): the one before goes once its last page
  // has gone.
  QWebEngineProfile *newInstalledStyleProfile();

  struct ContainedPage {
    TranscriptWebPage *page = nullptr;
    // The page's watch, which goes with the page.
    RenderProcessWatch *watch = nullptr;
  };
  // A page in profile with every bound in place; the watch runs its scripts in scriptWorld.
  ContainedPage makePage(QWebEngineProfile *profile, quint32 scriptWorld, QObject *parent);

  // What the app's guard in the page counts of the engine's work for it (frames navigated,
  // selection changes), posted through bridge, is charged to the page's watch as its signals.
  static void chargeCounts(TranscriptBridge &bridge, RenderProcessWatch &watch);

  // The page's document has become ready: nothing of its earlier documents is kept.
  static void pageReady(TranscriptWebPage &page);

private:
  LocalMediaSchemeHandler &mediaScheme_;
  TranscriptRequestFilter &requestFilter_;
  RenderProcessWatch::Limits limits_;
  QWebEngineProfile *installedStyleProfile_ = nullptr;
  // How many pages each installed style's profile holds, those set aside among them.
  QHash<QWebEngineProfile *, int> pagesOf_;
};
