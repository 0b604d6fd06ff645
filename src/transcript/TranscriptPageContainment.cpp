#include "transcript/TranscriptPageContainment.h"

#include "platform/MediaScheme.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/TranscriptBridge.h"
#include "transcript/TranscriptMainFrameScript.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptRequestFilter.h"
#include "transcript/TranscriptScripts.h"
#include "transcript/TranscriptWebPage.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <utility>

namespace {

// A page's name is kept by the tab it is in across loads: each page starts without one.
constexpr auto containmentClearWindowName = "window.name = '';";

} // namespace

TranscriptPageContainment::TranscriptPageContainment(LocalMediaSchemeHandler &mediaScheme,
                                                     TranscriptRequestFilter &requestFilter,
                                                     RenderProcessWatch::Limits limits,
                                                     QObject *parent)
    : QObject(parent), mediaScheme_(mediaScheme), requestFilter_(requestFilter), limits_(limits) {}

TranscriptPageContainment::~TranscriptPageContainment() {
  // Every page has gone before (the view's own, and any set aside).
  for (auto each = pagesOf_.cbegin(); each != pagesOf_.cend(); ++each)
    if (each.key() != installedStyleProfile_)
      delete each.key();
  delete installedStyleProfile_;
}

QWebEngineProfile *TranscriptPageContainment::sharedProfile() {
  // Off the record: the transcript keeps nothing of its own on disk. It goes with the
  // application, after every view.
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    // Chosen before the engine starts and the first view's scene is made: both follow it (with
    // the scene drawn in software the engine leaves the GPU alone of itself).
    if (TranscriptRendering::mode() == TranscriptRendering::Mode::software)
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    profile = new QWebEngineProfile(QCoreApplication::instance());
  }
  return profile;
}

QWebEngineProfile *TranscriptPageContainment::installedStyleProfile() {
  if (!installedStyleProfile_) {
    // Off the record, and nothing it may store: what one chat's page keeps never reaches the
    // next. Storage asks the cookie filter (IndexedDB, the cache, file systems) or the page's
    // settings (local and session storage). Its pages' process is shared with no built-in page
    // and no other view.
    installedStyleProfile_ = new QWebEngineProfile();
    installedStyleProfile_->installUrlSchemeHandler(MediaScheme::name, &mediaScheme_);
    installedStyleProfile_->cookieStore()->setCookieFilter(
        [](const QWebEngineCookieStore::FilterRequest &) { return false; });
  }
  return installedStyleProfile_;
}

QWebEngineProfile *TranscriptPageContainment::newInstalledStyleProfile() {
  QWebEngineProfile *before = std::exchange(installedStyleProfile_, nullptr);
  if (before && pagesOf_.value(before) == 0) {
    pagesOf_.remove(before);
    before->deleteLater();
  }
  return installedStyleProfile();
}

TranscriptPageContainment::ContainedPage
TranscriptPageContainment::makePage(QWebEngineProfile *profile, quint32 scriptWorld,
                                    QObject *parent) {
  auto *page = new TranscriptWebPage(profile, parent);
  if (profile == installedStyleProfile_) {
    // A profile set aside goes with its last page.
    ++pagesOf_[profile];
    connect(page, &QObject::destroyed, this, [this, profile] {
      if (--pagesOf_[profile] > 0 || profile == installedStyleProfile_)
        return;
      pagesOf_.remove(profile);
      profile->deleteLater();
    });
  }
  QWebEngineSettings *settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  // An installed style's page plays no sound the reader did not ask for; the app's own pages
  // play what they show.
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture,
                         profile == installedStyleProfile_);
  // No window for any page: without the reader's click the engine makes none, and with one the
  // page gets none (TranscriptWebPage::createWindow).
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Local files only through the media scheme, nothing on the network, nothing kept.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  // Nothing of the desktop's clipboard for the page's scripts (the engine's own bar, beside the
  // guard below that holds with the reader's click too).
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  // Canvases drawn in the page's own process, against its own budget: drawn with OpenGL, a
  // canvas and WebGL's textures are held by the engine's GPU thread, in the app's.
  settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
  settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  page->setUrlRequestInterceptor(&requestFilter_);
  page->scripts().insert(TranscriptScripts::mainFrameScript(
      "quorvex-window-name", QLatin1String(containmentClearWindowName),
      QWebEngineScript::DocumentCreation, scriptWorld));
  // Scripts that stand guard in every frame, each before any script of the page runs, by world,
  // in order. The frame door goes first in each world: it is what reaches every frame's window
  // that the engine gives no script of the app's, and runs itself and the world's guards there.
  const QString blobToken = QUuid::createUuid().toString(QUuid::Id128);
  struct Guard {
    const char *name;
    QString source;
    quint32 world;
  };
  const Guard guards[] = {
      // A frame over the chat takes the reader's click as the main frame would.
      {"quorvex-desktop-guard", TranscriptScripts::desktopGuard(), scriptWorld},
      // A frame's own addresses and selections are the page's as much.
      {"quorvex-signal-guard", TranscriptScripts::signalGuard(), scriptWorld},
      // Downloads stop in the page, before the engine makes anything of them.
      {"quorvex-download-door", TranscriptScripts::downloadDoor(), QWebEngineScript::MainWorld},
      // Before the console cap: the door reports by the engine's own console. Its token is the
      // page's own, and no script of the page can read it.
      {"quorvex-blob-door", TranscriptScripts::blobDoor(blobToken), QWebEngineScript::MainWorld},
      {"quorvex-console-cap", TranscriptScripts::consoleCap(), QWebEngineScript::MainWorld},
      {"quorvex-permission-door", TranscriptScripts::permissionDoor(), QWebEngineScript::MainWorld},
      {"quorvex-document-open-door", TranscriptScripts::documentOpenDoor(),
       QWebEngineScript::MainWorld},
  };
  QMap<quint32, QString> guardsByWorld;
  for (const Guard &guard : guards)
    guardsByWorld[guard.world] += guard.source + u'\n';
  const auto everyFrame = [page](const char *name, const QString &source, quint32 world) {
    QWebEngineScript script =
        TranscriptScripts::mainFrameScript(name, source, QWebEngineScript::DocumentCreation, world);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
  };
  for (auto world = guardsByWorld.cbegin(); world != guardsByWorld.cend(); ++world)
    everyFrame("quorvex-frame-door", TranscriptScripts::frameDoor(world.value()), world.key());
  for (const Guard &guard : guards)
    everyFrame(guard.name, guard.source, guard.world);
  // In the page's own world, where its scripts look for the stores.
  page->scripts().insert(TranscriptScripts::mainFrameScript(
      "quorvex-page-storage", TranscriptScripts::pageStorage(), QWebEngineScript::DocumentCreation,
      QWebEngineScript::MainWorld));
  // The built-in page's scripts are the app's own: what it makes the app hold is the app's.
  RenderProcessWatch::Limits limits = limits_;
  if (profile != installedStyleProfile_)
    limits.appBytes = 0;
  auto *watch = new RenderProcessWatch(*page, scriptWorld, limits, page);
  // Entries and states the page's scripts push while it is open go as often as the watch looks.
  auto *history = new QTimer(page);
  connect(history, &QTimer::timeout, page, [page] { page->history()->clear(); });
  history->start(limits_.pollMs);
  // What the page asks of the reader is refused at once, rather than kept waiting for an answer
  // that never comes.
  connect(page, &QWebEnginePage::featurePermissionRequested, page,
          [page](const QUrl &origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
          });
  // Downloads go nowhere, and are the page's to pay for (a window it opened is a page of its).
  connect(profile, &QWebEngineProfile::downloadRequested, page,
          [page](QWebEngineDownloadRequest *request) {
            if (request->page() && (request->page() == page || request->page()->parent() == page))
              page->refuseDownload(*request);
          });
  connect(page, &QWebEnginePage::fullScreenRequested, page,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  // What the page says on its console and the addresses it asks to go to are the page's to pay
  // for: counted, and never copied whole.
  page->setSentListener([watch](qsizetype bytes) { watch->noteSent(bytes); });
  // Every signal the page sends of its own accord takes the main thread's time: counted by
  // kind and size against the page's share of it.
  // What the page's Blobs make the app hold, as its door counts it in each frame.
  page->setBlobListener(
      blobToken, [watch](const QString &frame, qint64 bytes) { watch->noteBlobs(frame, bytes); });
  page->setSignalListener(
      [watch](PageSignal kind, qint64 bytes) { watch->noteSignal(kind, bytes); });
  // The frames the page writer wrote are those of what the scheme serves the page.
  page->setOwnFrames(
      [&scheme = mediaScheme_](const QUrl &url) { return scheme.allowList().wroteFrame(url); });
  return {page, watch};
}

void TranscriptPageContainment::chargeCounts(TranscriptBridge &bridge, RenderProcessWatch &watch) {
  connect(&bridge, &TranscriptBridge::counted, &watch, [&watch](int frames, int selections) {
    for (int i = 0; i < frames; ++i)
      watch.noteSignal(PageSignal::frameNavigation, 0);
    for (int i = 0; i < selections; ++i)
      watch.noteSignal(PageSignal::selection, 0);
  });
}

void TranscriptPageContainment::pageReady(TranscriptWebPage &page) {
  // The entries of earlier documents, and the states their scripts pushed, go with them.
  page.history()->clear();
}
