#include "transcript/TranscriptWebPage.h"

#include "transcript/TranscriptClipboardGuard.h"
#include "transcript/TranscriptDrawnSelection.h"
#include "transcript/TranscriptFrameDocuments.h"
#include "transcript/TranscriptLinkClicks.h"

#include "core/HtmlEscaping.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(transcriptPageConsole, "quorvex.transcript.page", QtWarningMsg)

// What of a page's console reaches the log: so many lines a second, each cut to so many
// characters.
constexpr int transcriptPageConsoleLinesPerSecond = 5;
constexpr qsizetype transcriptPageConsoleLineChars = 200;

// The engine's own question when a page that asks to be kept is left (its text, as the engine
// translates it): the one question answered yes.
QString transcriptPageLeaveQuestion() {
  return QCoreApplication::translate("QWebEnginePage",
                                     "Are you sure you want to leave this page? Changes that you "
                                     "made may not be saved.");
}

// The bytes of an address as the engine handed it over, counted from its parts as they are held
// rather than encoded anew: counting costs less than what it counts.
qint64 transcriptPageAddressBytes(const QUrl &url) {
  return 2 * (qint64(url.path().size()) + url.query().size() + url.fragment().size() +
              url.host().size());
}

// In the application's world: a link to an anchor of the document the page shows (or of its
// base, the style's folder, against which "#x" resolves) scrolls there, and the document's
// address takes the fragment, as a browser's does.
constexpr auto transcriptPageFollowAnchor = R"JS(
(() => {
  const link = new URL(%1);
  const documentOf = (address) => { const url = new URL(address); url.hash = ''; return url.href; };
  if (documentOf(link.href) !== documentOf(document.baseURI) &&
      documentOf(link.href) !== documentOf(location.href)) return;
  if (location.hash !== link.hash) {
    location.hash = link.hash;
    return;
  }
  let name = link.hash.slice(1);
  try { name = decodeURIComponent(name); } catch (error) {}
  const target = document.getElementById(name) ?? document.getElementsByName(name)[0];
  if (target) target.scrollIntoView();
  else if (!name) window.scrollTo(0, 0);
})()
)JS";

} // namespace

TranscriptWebPage::TranscriptWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent),
      linkOpener_([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      clicks_(new TranscriptLinkClicks(this)) {
  connect(this, &QWebEnginePage::linkHovered, clicks_, &TranscriptLinkClicks::setHoveredLink);
  countSignals();
}

void TranscriptWebPage::countSignals() {
  const auto count = [this](PageSignal kind) { return [this, kind] { noteSignal(kind); }; };
  const auto change = count(PageSignal::change);
  const auto request = count(PageSignal::request);
  connect(this, &QWebEnginePage::titleChanged, this,
          [this](const QString &title) { noteSignal(PageSignal::title, 2 * title.size()); });
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
    noteSignal(PageSignal::sameDocumentAddress, transcriptPageAddressBytes(url));
  });
  connect(this, &QWebEnginePage::iconUrlChanged, this, [this](const QUrl &url) {
    noteSignal(PageSignal::change, transcriptPageAddressBytes(url));
  });
  connect(this, &QWebEnginePage::linkHovered, this,
          [this](const QString &url) { noteSignal(PageSignal::change, 2 * url.size()); });
  connect(this, &QWebEnginePage::iconChanged, this, change);
  connect(this, &QWebEnginePage::selectionChanged, this, change);
  connect(this, &QWebEnginePage::scrollPositionChanged, this, change);
  connect(this, &QWebEnginePage::contentsSizeChanged, this, change);
  connect(this, &QWebEnginePage::recentlyAudibleChanged, this, change);
  connect(this, &QWebEnginePage::loadProgress, this, change);
  connect(this, &QWebEnginePage::geometryChangeRequested, this, request);
  connect(this, &QWebEnginePage::windowCloseRequested, this, request);
  connect(this, &QWebEnginePage::printRequested, this, request);
  connect(this, &QWebEnginePage::featurePermissionRequested, this, request);
  connect(this, &QWebEnginePage::fullScreenRequested, this, request);
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this, request);
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this, request);
}

void TranscriptWebPage::noteSignal(PageSignal kind, qint64 bytes) {
  // The fixed notice is the app's own, and so is what it sends.
  if (signalListener_ && !documentUrl_.isEmpty())
    signalListener_(kind, bytes);
}

void TranscriptWebPage::refuseDownload(const QWebEngineDownloadRequest &request) {
  // Left unaccepted, the engine refuses it itself once the signal has been handled, and deletes
  // it: cancelling a download still being created is not this page's to do.
  noteSignal(PageSignal::request, transcriptPageAddressBytes(request.url()));
}

void TranscriptWebPage::watchClicks(QWebEngineView &view) {
  clicks_->watch(view);
}

void TranscriptWebPage::loadDocument(const QUrl &url) {
  documentUrl_ = url;
  inlineDocumentPending_ = false;
  ownFramesTaken_.clear();
  load(url);
}

void TranscriptWebPage::showInlineDocument(const QString &html) {
  documentUrl_ = QUrl();
  inlineDocumentPending_ = true;
  ownFramesTaken_.clear();
  setHtml(html);
}

bool TranscriptWebPage::opensExternally(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool TranscriptWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                                bool isMainFrame) {
  // Frames inside the page load the documents the page gives them. The frames the app wrote (its
  // sticker players) loading are the app's doing, and charged to no page; a frame the page's
  // scripts navigate is the page's.
  if (!isMainFrame) {
    if (!takeOwnFrame(url)) {
      // An address past what the page's own guards let a navigation carry is refused as it
      // comes, read once: looking up its file and type, and the engine's loading it and keeping
      // it in the page's history, cost the main thread hundreds of milliseconds for one of 2 MB.
      const qint64 encodedChars = url.toEncoded().size();
      if (encodedChars > PageSignalBudget::addressCapChars) {
        noteSignal(PageSignal::frameNavigation, 2 * encodedChars);
        return false;
      }
      noteSignal(ownFrames_ && ownFrames_(url) ? PageSignal::stickerFrameNavigation
                                               : PageSignal::frameNavigation,
                 transcriptPageAddressBytes(url));
    }
    // What a frame would not show, the engine would take for a download: it goes nowhere.
    return TranscriptFrameDocuments::shows(url);
  }
  const qint64 addressBytes = transcriptPageAddressBytes(url);
  // The file on disk holds the page as it was loaded, not as updates have left it: reloading it,
  // or going back to it, would show an old transcript. Only the app's own load is taken (a
  // script's reload reaches here as a redirect to the same address).
  if (!documentUrl_.isEmpty() && url == documentUrl_ && type == NavigationTypeTyped)
    return true;
  if (inlineDocumentPending_ && url.scheme() == u"data") {
    inlineDocumentPending_ = false;
    return true;
  }
  // An address may be as long as 2 MB, which the engine takes some 60 ms to hand over: a page
  // that asks again and again pays for it from its budget.
  if (sentListener_)
    sentListener_(addressBytes / 2);
  noteSignal(PageSignal::navigation, addressBytes);
  if (type == NavigationTypeLinkClicked) {
    if (url.hasFragment())
      followAnchor(url);
    openLink(url);
  }
  return false;
}

bool TranscriptWebPage::takeOwnFrame(const QUrl &url) {
  if (!ownFrames_ || !ownFrames_(url))
    return false;
  const QString address = url.toString(QUrl::FullyEncoded);
  if (ownFramesTaken_.contains(address))
    return false;
  ownFramesTaken_.insert(address);
  return true;
}

void TranscriptWebPage::followAnchor(const QUrl &url) {
  if (documentUrl_.isEmpty())
    return;
  runJavaScript(QString::fromLatin1(transcriptPageFollowAnchor)
                    .arg(HtmlEscaping::scriptString(QString::fromLatin1(url.toEncoded()))),
                QWebEngineScript::ApplicationWorld);
}

void TranscriptWebPage::javaScriptAlert(const QUrl &, const QString &message) {
  noteSignal(PageSignal::dialog, 2 * message.size());
}

bool TranscriptWebPage::javaScriptConfirm(const QUrl &, const QString &message) {
  noteSignal(PageSignal::dialog, 2 * message.size());
  return message == transcriptPageLeaveQuestion();
}

void TranscriptWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel,
                                                 const QString &message, int lineNumber,
                                                 const QString &) {
  if (blobListener_ && message.startsWith(blobToken_)) {
    // The door's report: "token:frame:bytes".
    const QStringView report = QStringView(message).sliced(blobToken_.size());
    const qsizetype colon = report.indexOf(u':');
    bool ok = false;
    const qint64 bytes = colon > 0 ? report.sliced(colon + 1).toLongLong(&ok) : 0;
    if (ok)
      blobListener_(report.first(colon).toString(), bytes);
    return;
  }
  if (sentListener_)
    sentListener_(message.size() * qsizetype(sizeof(QChar)));
  noteSignal(PageSignal::console, 2 * message.size());
  if (!transcriptPageConsole().isDebugEnabled())
    return;
  const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
  if (second != consoleSecond_) {
    consoleSecond_ = second;
    consoleLines_ = 0;
  }
  if (++consoleLines_ > transcriptPageConsoleLinesPerSecond)
    return;
  qCDebug(transcriptPageConsole).noquote()
      << lineNumber << message.left(transcriptPageConsoleLineChars)
      << (message.size() > transcriptPageConsoleLineChars ? "…" : "");
}

bool TranscriptWebPage::javaScriptPrompt(const QUrl &, const QString &message,
                                         const QString &defaultValue, QString *) {
  noteSignal(PageSignal::dialog, 2 * (message.size() + defaultValue.size()));
  return false;
}

QStringList TranscriptWebPage::chooseFiles(FileSelectionMode, const QStringList &,
                                           const QStringList &) {
  noteSignal(PageSignal::request);
  return {};
}

QWebEnginePage *TranscriptWebPage::createWindow(WebWindowType) {
  noteSignal(PageSignal::request);
  // No page ever gets a window: the reader's click on a link that asks for one opens that link as
  // any other of the reader's clicks does, whatever the page asked to open meanwhile.
  if (const std::optional<QUrl> clicked = clicks_->clickedLink())
    openLink(*clicked);
  return nullptr;
}

void TranscriptWebPage::triggerAction(WebAction action, bool checked) {
  switch (action) {
  case Copy:
    // What the reader's gesture selected, as the app read it when the gesture ended: a selection
    // the page's scripts made on the way or since, and text a style hid in it, are none of the
    // reader's. The copy is made from the app's side: a copy made in the page's document is one
    // its scripts could make too, and the page's guard lets none through.
    if (readersGesturesOpen_)
      copyWaitsForGesture_ = true;
    else
      copyReadersSelection();
    return;
  case SelectAll: {
    // The whole document, less what is not drawn of it, read in the app's world once the engine
    // has selected it: nothing, where the page's scripts have moved the selection by then.
    readersGestureBegan();
    QWebEnginePage::triggerAction(action, checked);
    QPointer<TranscriptWebPage> self(this);
    runJavaScript(TranscriptDrawnSelection::wholeDocumentScript(),
                  QWebEngineScript::ApplicationWorld, [self](const QVariant &drawn) {
                    if (self)
                      self->readersGestureEnded(
                          drawn.typeId() == QMetaType::QString ? drawn.toString() : QString());
                  });
    return;
  }
  case OpenLinkInNewWindow:
  case OpenLinkInNewTab:
  case OpenLinkInNewBackgroundTab:
    // The link opens from the app's side: no window is made for it.
    clicks_->grantContextMenuLink();
    if (const std::optional<QUrl> link = clicks_->clickedLink())
      openLink(*link);
    return;
  default:
    break;
  }
  QWebEnginePage::triggerAction(action, checked);
}

void TranscriptWebPage::readersGestureBegan() {
  ++readersGesturesOpen_;
}

void TranscriptWebPage::readersGestureEnded(const std::optional<QString> &text) {
  readersGesturesOpen_ = std::max(0, readersGesturesOpen_ - 1);
  if (text)
    readersSelection_ = *text;
  if (!readersGesturesOpen_ && std::exchange(copyWaitsForGesture_, false))
    copyReadersSelection();
}

void TranscriptWebPage::selectionChangedOutsideGesture() {
  if (!readersGesturesOpen_ && selectedText().isEmpty())
    readersSelection_.clear();
}

void TranscriptWebPage::copyReadersSelection() {
  // The engine stands a character for each picture in a selection's text (an avatar a style
  // shows beside each message): pasted elsewhere it is a box, which the reader never saw.
  if (!readersSelection_.isEmpty())
    TranscriptClipboardGuard::writeText(
        QString(readersSelection_).remove(QChar::ObjectReplacementCharacter));
}

void TranscriptWebPage::openLink(const QUrl &url) {
  if (opensExternally(url) && linkOpener_ && clicks_->take(url))
    linkOpener_(url);
}
