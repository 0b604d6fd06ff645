#include "transcript/TranscriptWebPage.h"

#include "transcript/TranscriptLinkClicks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLoggingCategory>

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

} // namespace

// A page for links that ask for a new window: it takes the first navigation, hands it to the
// transcript's link handling and goes away without loading anything.
class TranscriptLinkCatcherPage : public QWebEnginePage {
public:
  TranscriptLinkCatcherPage(TranscriptWebPage &owner)
      : QWebEnginePage(owner.profile(), &owner), owner_(owner) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    if (!caught_) {
      caught_ = true;
      owner_.openLink(url);
      deleteLater();
    }
    return false;
  }

private:
  TranscriptWebPage &owner_;
  bool caught_ = false;
};

TranscriptWebPage::TranscriptWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent),
      linkOpener_([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      clicks_(new TranscriptLinkClicks(this)) {
  connect(this, &QWebEnginePage::linkHovered, clicks_, &TranscriptLinkClicks::setHoveredLink);
}

void TranscriptWebPage::watchClicks(QWebEngineView &view) {
  clicks_->watch(view);
}

void TranscriptWebPage::loadDocument(const QUrl &url) {
  documentUrl_ = url;
  inlineDocumentPending_ = false;
  load(url);
}

void TranscriptWebPage::showInlineDocument(const QString &html) {
  documentUrl_ = QUrl();
  inlineDocumentPending_ = true;
  setHtml(html);
}

bool TranscriptWebPage::opensExternally(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool TranscriptWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                                bool isMainFrame) {
  // Frames inside the page (sticker players) load what the page gives them.
  if (!isMainFrame)
    return true;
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
    sentListener_(url.toEncoded().size());
  if (type == NavigationTypeLinkClicked)
    openLink(url);
  return false;
}

void TranscriptWebPage::javaScriptAlert(const QUrl &, const QString &) {}

bool TranscriptWebPage::javaScriptConfirm(const QUrl &, const QString &message) {
  return message == transcriptPageLeaveQuestion();
}

void TranscriptWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel,
                                                 const QString &message, int lineNumber,
                                                 const QString &) {
  if (sentListener_)
    sentListener_(message.size() * qsizetype(sizeof(QChar)));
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

bool TranscriptWebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &,
                                         QString *) {
  return false;
}

QWebEnginePage *TranscriptWebPage::createWindow(WebWindowType) {
  // A script's window.open without the reader's click gets no window at all.
  if (!clicks_->hasClick())
    return nullptr;
  return new TranscriptLinkCatcherPage(*this);
}

void TranscriptWebPage::triggerAction(WebAction action, bool checked) {
  switch (action) {
  case OpenLinkInNewWindow:
  case OpenLinkInNewTab:
  case OpenLinkInNewBackgroundTab:
    clicks_->grantContextMenuLink();
    break;
  default:
    break;
  }
  QWebEnginePage::triggerAction(action, checked);
}

void TranscriptWebPage::openLink(const QUrl &url) {
  if (opensExternally(url) && linkOpener_ && clicks_->take(url))
    linkOpener_(url);
}
