#include "transcript/WebMessageTranscriptView.h"

#include "core/HtmlEscaping.h"
#include "platform/MediaScheme.h"
#include "transcript/FileDropWebView.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/TranscriptBridge.h"
#include "transcript/TranscriptClipboardGuard.h"
#include "transcript/TranscriptContextMenu.h"
#include "transcript/TranscriptDOMUpdate.h"
#include "transcript/TranscriptDocumentEnd.h"
#include "transcript/TranscriptEngineDialogs.h"
#include "transcript/TranscriptMainFrameScript.h"
#include "transcript/TranscriptPageActions.h"
#include "transcript/TranscriptPageContainment.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptPageRecovery.h"
#include "transcript/TranscriptPrimarySelection.h"
#include "transcript/TranscriptReaderCopy.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptRequestFilter.h"
#include "transcript/TranscriptScriptCall.h"
#include "transcript/TranscriptScripts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <utility>

namespace {

// Jabber and IRC pages get neither action buttons nor the reaction picker.
constexpr auto transcriptViewPlainChatHead =
    "<script>window.quorvexJabber=true;</script><style>.actions{display:none!important}</style>";

std::optional<QString> transcriptViewMessageID(const QList<Message> &messages, bool first) {
  if (messages.isEmpty())
    return std::nullopt;
  return first ? messages.first().id : messages.last().id;
}

// The application's page scripts, and what the view runs in the page, live in a world of their
// own: the page's scripts (an installed style's among them) can neither see nor change them, nor
// post through their bridge.
constexpr quint32 transcriptViewScriptWorld = QWebEngineScript::ApplicationWorld;
constexpr auto transcriptViewReactionsScript = "quorvex-reactions";

QWebEngineScript transcriptViewPageScript(const char *name, const QString &source) {
  return TranscriptScripts::mainFrameScript(name, source, QWebEngineScript::DocumentReady,
                                            transcriptViewScriptWorld);
}

// Each load's URL names it in its query ("load=N"): whether url names another load than the
// document's.
bool transcriptViewNamesOtherLoad(const QUrl &url, const QUrl &document) {
  static const QString key = QStringLiteral("load");
  const QString named = QUrlQuery(url).queryItemValue(key);
  return !named.isEmpty() && named != QUrlQuery(document).queryItemValue(key);
}

// Puts the reactions script among the page scripts of the next load, or takes it out: Jabber
// and IRC pages have no reactions.
void transcriptViewSetReactions(QWebEngineScriptCollection &scripts, bool wanted) {
  const QList<QWebEngineScript> present =
      scripts.find(QLatin1String(transcriptViewReactionsScript));
  if (!wanted) {
    for (const QWebEngineScript &script : present)
      scripts.remove(script);
  } else if (present.isEmpty()) {
    scripts.insert(
        transcriptViewPageScript(transcriptViewReactionsScript, TranscriptScripts::reactions()));
  }
}

} // namespace

QWebEngineProfile *WebMessageTranscriptView::sharedProfile() {
  return TranscriptPageContainment::sharedProfile();
}

WebMessageTranscriptView::WebMessageTranscriptView(TranscriptPageWriter writer,
                                                   TranscriptViewInput input,
                                                   TranscriptCallbacks callbacks, QWidget *parent,
                                                   RenderProcessWatch::Limits limits)
    : TranscriptView(parent), writer_(std::move(writer)), input_(std::move(input)),
      callbacks_(std::move(callbacks)), limits_(limits) {
  QWebEngineProfile *profile = sharedProfile();
  mediaSchemeHandler_ = new LocalMediaSchemeHandler(this);
  profile->removeUrlScheme(MediaScheme::name);
  profile->installUrlSchemeHandler(MediaScheme::name, mediaSchemeHandler_);
  requestFilter_ = new TranscriptRequestFilter(this);
  containment_ =
      new TranscriptPageContainment(*mediaSchemeHandler_, *requestFilter_, limits_, this);

  webView_ = new FileDropWebView(this);
  new TranscriptContextMenu(*webView_);
  webView_->setOnFileDrop([this](const QUrl &file) {
    if (const auto handler = callbacks_.onFileDrop)
      handler(file);
  });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(webView_);
  new TranscriptReaderCopy(*webView_, this);
  new TranscriptPrimarySelection(*webView_, this);
  new TranscriptClipboardGuard(*webView_, this);
  new TranscriptEngineDialogs(*webView_, this);
  // The first page is made in the profile its first load needs.
  render(true);
  if (!page_)
    openPage(profile);
}

void WebMessageTranscriptView::openPage(QWebEngineProfile *profile) {
  const auto [page, watch] = containment_->makePage(profile, transcriptViewScriptWorld, this);
  auto *bridge = new TranscriptBridge(*page, page);
  page->scripts().insert(
      transcriptViewPageScript("quorvex-document-link", TranscriptScripts::documentLink()));
  page->scripts().insert(
      transcriptViewPageScript("quorvex-scroll-keeper", TranscriptScripts::scrollKeeper()));
  page->scripts().insert(TranscriptScripts::mainFrameScript(
      "quorvex-document-end", QLatin1String(TranscriptDocumentEnd::watchScript()),
      QWebEngineScript::DocumentCreation, transcriptViewScriptWorld));
  if (linkOpener_)
    page->setLinkOpener(linkOpener_);

  if (page_) {
    disconnect(page_, nullptr, this, nullptr);
    disconnect(bridge_, nullptr, this, nullptr);
    disconnect(watch_, nullptr, this, nullptr);
    bridge_->setAcceptedPageUrl({});
    // The previous page may be the one reporting its end just now: it goes once that is done.
    delete retiredPage_;
    retiredPage_ = page_;
    retiredPage_->deleteLater();
  }
  page_ = page;
  bridge_ = bridge;
  watch_ = watch;
  // Loading a page again (after its process ended, or for another chat) leaves the keyboard
  // focus where the reader put it, in the composer as often as not.
  page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  showWindowBackground();
  webView_->setPage(page_);
  page_->watchClicks(*webView_);
  connect(page_, &QWebEnginePage::loadingChanged, this, &WebMessageTranscriptView::loadingChanged);
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          &WebMessageTranscriptView::renderProcessTerminated);
  connect(bridge_, &TranscriptBridge::received, this, &WebMessageTranscriptView::bridgeReceived);
  containment_->chargeCounts(*bridge_, *watch_);
  readingPlace_->follow(
      *page_, [this](const QString &script, auto done) { watch_->run(script, std::move(done)); });
}

WebMessageTranscriptView::~WebMessageTranscriptView() {
  // Answers of the page that arrive while it goes are dropped.
  ++documentGeneration_;
  disconnect(page_, nullptr, this, nullptr);
  disconnect(bridge_, nullptr, this, nullptr);
  bridge_->setAcceptedPageUrl({});
  delete webView_;
  // Pages before the profile they live in.
  delete page_;
  delete retiredPage_;
  delete containment_;
  sharedProfile()->removeUrlSchemeHandler(mediaSchemeHandler_);
  pageFile_.remove();
}

// Where the page draws no background of its own, the window's shows, as the rest of the window
// is drawn around it. Given as the page's opaque colour rather than by a transparent page: the
// web engine's widget stacks a transparent page above every widget of the window when it draws
// with OpenGL, so that what the window raises over the transcript would be hidden under it.
void WebMessageTranscriptView::showWindowBackground() {
  QColor window = palette().color(QPalette::Window);
  window.setAlpha(255);
  page_->setBackgroundColor(window);
}

void WebMessageTranscriptView::changeEvent(QEvent *event) {
  TranscriptView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && page_)
    showWindowBackground();
}

void WebMessageTranscriptView::setInput(TranscriptViewInput input, TranscriptCallbacks callbacks) {
  input_ = std::move(input);
  callbacks_ = std::move(callbacks);
  render(false);
}

void WebMessageTranscriptView::setLinkOpener(TranscriptWebPage::LinkOpener opener) {
  linkOpener_ = opener;
  page_->setLinkOpener(std::move(opener));
}

QWidget &WebMessageTranscriptView::pageWidget() {
  return *webView_;
}

bool WebMessageTranscriptView::isSettled() const {
  return pageReady_ && !updateInFlight_ && appliedSignature_ == signature_ &&
         !recovery_.showsNotice();
}

QString WebMessageTranscriptView::renderKey() const {
  const TranscriptPageRequest &request = input_.page;
  return QString::number(input_.emoticonRevision) + request.chat.id + request.style +
         request.storedSelection + request.selectedVariant +
         (request.dark ? QStringLiteral("true") : QStringLiteral("false"));
}

QString WebMessageTranscriptView::frameKey() const {
  // The render key without the chat: pages of two chats under one frame key may share a frame.
  const TranscriptPageRequest &request = input_.page;
  return QString::number(input_.emoticonRevision) + u'\n' + request.style + u'\n' +
         request.storedSelection + u'\n' + request.selectedVariant + u'\n' +
         (request.dark ? QStringLiteral("true") : QStringLiteral("false"));
}

TranscriptRenderInput WebMessageTranscriptView::makeRenderInput() const {
  const TranscriptPageRequest &request = input_.page;
  return {request.chat.messages, request.chat.title,        request.chat.avatarPath,
          renderKey(),           request.profileAvatarPath, request.selectedSearchMessageID};
}

TranscriptPage WebMessageTranscriptView::makePage(TranscriptPageRequest request,
                                                  TranscriptPageScope scope) const {
  request.scope = scope;
  TranscriptPage page = writer_(request);
  if (TranscriptPageActions::isPlainChat(request.chat.id))
    page.html.replace(QLatin1String(TranscriptPageContract::headTag),
                      QLatin1String(TranscriptPageContract::headTag) +
                          QLatin1String(transcriptViewPlainChatHead));
  return page;
}

std::optional<QString> WebMessageTranscriptView::frameOf(const TranscriptPage &page,
                                                         const TranscriptPage &messagesPage) const {
  // The page less its message container: equal for two chats exactly when a load of either shows
  // the same frame. An installed style's page has none: its scripts may put anything of the chat
  // anywhere in the page, so another chat gets a page of its own, where they run anew. Nor has a
  // page that does not hold its container as written alone. The reactions script and the
  // relaying of the page's posts follow the kind of chat, so that counts.
  if (page.resourcesFolder)
    return std::nullopt;
  const QString container = messagesPage.containerHTML();
  const qsizetype at = page.html.indexOf(container);
  if (at < 0 || container.size() >= page.html.size())
    return std::nullopt;
  QString frame = page.html;
  frame.remove(at, container.size());
  return (TranscriptPageActions::isPlainChat(input_.page.chat.id) ? QStringLiteral("plain\n")
                                                                  : QStringLiteral("full\n")) +
         frame;
}

void WebMessageTranscriptView::render(bool force) {
  const QString key = renderKey();
  TranscriptRenderInput next = makeRenderInput();
  if (!force && renderInput_ == next)
    return;
  renderInput_ = std::move(next);
  if (key != previousChatAndStyle_) {
    // The notice stays up only until the key changes, even when the new page reads the same.
    readingPlace_->forget();
    if (recovery_.keyChanged()) {
      force = true;
      showPlainNotice(false);
    }
  }

  // Only the message container of an open page changes, so the key and the container alone tell
  // whether anything must be sent, and the container is all an update carries: its cost follows
  // the messages, however large the style's frame. Pieces kept from the write before compare at
  // once, so telling costs what changed.
  const TranscriptPage messagesPage = makePage(input_.page, TranscriptPageScope::messagesOnly);
  if (!lastContainer_ || !TranscriptDOMUpdate::sameContainer(*lastContainer_, messagesPage))
    ++containerRevision_;
  lastContainer_ = messagesPage;
  const TranscriptPageRequest &request = input_.page;
  const QString signature = key + u'\n' + QString::number(containerRevision_) + u'\n' +
                            request.selectedSearchMessageID.value_or(QString());
  if (!force && signature == signature_)
    return;

  const QList<Message> &messages = request.chat.messages;
  if (key == previousChatAndStyle_ &&
      TranscriptDOMUpdate::shouldFollowSentSticker(previousMessages_, messages))
    ++scrollRequest_;
  previousMessages_ = messages;
  signature_ = signature;

  if (!force && key == previousChatAndStyle_) {
    wantContainer(messagesPage);
    allowPageFiles(messagesPage.allowList);
    applyPendingUpdate();
    return;
  }

  // The one page written for this chat: shown in the open frame when it reads the same, loaded
  // otherwise.
  const TranscriptPage page = makePage(input_.page, TranscriptPageScope::wholePage);
  std::optional<QString> frame = frameOf(page, messagesPage);
  const QString shownFrameKey = frameKey();
  if (!force && frame && shownFrameKey == previousFrameKey_ && loadedFrame_ == frame) {
    switchChatInPlace(messagesPage);
    rememberShownChat(key, messages);
    return;
  }

  allowPageFiles(page.allowList);
  ++documentGeneration_;
  leftOwingAnswer_ = pageReady_ && watch_ && watch_->isWaiting();
  pageReady_ = false;
  updateInFlight_ = false;
  appliedSignature_ = signature;
  completedSwitchRequest_ = switchRequest_;

  // Older messages were added above: the reader goes back to the one that was on top.
  const auto firstID = transcriptViewMessageID(messages, true);
  if (key == previousChatAndStyle_ &&
      transcriptViewMessageID(messages, false) == previousLastMessageID_ &&
      previousFirstMessageID_ && firstID != previousFirstMessageID_)
    messageToPreserveAfterLoad_ = previousFirstMessageID_;
  else
    messageToPreserveAfterLoad_.reset();
  rememberShownChat(key, messages);
  previousFrameKey_ = shownFrameKey;
  loadedFrame_ = std::move(frame);
  writtenContainer_ = messagesPage.containerHTML();
  wantContainer(messagesPage);
  shownPieces_ = desiredContainer_.pieces;
  shownPiecesKnown_ = desiredPiecesKnown_;

  loadFullPage(page);
}

void WebMessageTranscriptView::switchChatInPlace(const TranscriptPage &messagesPage) {
  // The open page is the new chat's as soon as its container is: what the old one still posts
  // is dropped until then, as a new page drops the old page's posts.
  wantContainer(messagesPage);
  allowPageFiles(messagesPage.allowList);
  // The new chat's frames load as they would in a page of their own.
  if (page_)
    page_->forgetOwnFrames();
  ++switchRequest_;
  messageToPreserveAfterLoad_.reset();
  isLoadingOlder_ = false;
  applyPendingUpdate();
}

void WebMessageTranscriptView::wantContainer(const TranscriptPage &messagesPage) {
  desiredContainer_ = messagesPage;
  // A chat without messages has no pieces whoever writes it.
  desiredPiecesKnown_ = !messagesPage.containerStart.isEmpty() || !messagesPage.pieces.isEmpty() ||
                        input_.page.chat.messages.isEmpty();
}

void WebMessageTranscriptView::rememberShownChat(const QString &key,
                                                 const QList<Message> &messages) {
  previousChatAndStyle_ = key;
  previousFirstMessageID_ = transcriptViewMessageID(messages, true);
  previousLastMessageID_ = transcriptViewMessageID(messages, false);
}

void WebMessageTranscriptView::allowPageFiles(const LocalMediaAllowList &files) {
  // What the page may load follows what it is given; the page file stays reachable.
  LocalMediaAllowList allowed = files;
  if (pageFile_.path())
    allowed.allow(*pageFile_.path());
  mediaSchemeHandler_->setAllowList(allowed);
}

void WebMessageTranscriptView::loadFullPage(const TranscriptPage &page) {
  requestFilter_->setStyleFolder(page.resourcesFolder);
  documentEndToken_ = TranscriptDocumentEnd::newToken();
  const QString written = TranscriptDocumentEnd::marked(page.html, documentEndToken_);
  QUrl url;
  if (page.resourcesFolder) {
    if (pageFile_.write(written, page.resourcesFolder))
      url = LocalMediaUrls::folderUrl(*page.resourcesFolder).resolved(QUrl(pageFile_.name()));
  }
  if (url.isEmpty()) {
    // A style folder that cannot be written: the page is written to the view's own folder and
    // still resolves the style's files against the style's folder.
    QString html = written;
    if (page.resourcesFolder) {
      const QString base =
          QStringLiteral("<base href=\"%1\">")
              .arg(HtmlEscaping::html(LocalMediaUrls::folderUrl(*page.resourcesFolder).toString()));
      const qsizetype head = html.indexOf(QLatin1String(TranscriptPageContract::headTag));
      if (head >= 0)
        html.insert(head + qsizetype(qstrlen(TranscriptPageContract::headTag)), base);
    }
    if (const auto path = pageFile_.write(html, std::nullopt))
      url = LocalMediaUrls::url(*path);
  }
  if (url.isEmpty()) {
    qWarning("The transcript page could not be written");
    loadedFrame_.reset();
    if (bridge_)
      bridge_->setAcceptedPageUrl({});
    return;
  }
  // An installed style's page lives in the view's own profile, so its process is never a
  // built-in page's or another view's; the built-in page in the shared one.
  QWebEngineProfile *profile =
      page.resourcesFolder ? containment_->installedStyleProfile() : sharedProfile();
  const bool leftOwingAnswer = std::exchange(leftOwingAnswer_, false);
  if (!page_ || page_->profile() != profile)
    openPage(profile);
  else if (watch_->endIfLeftUnanswered())
    recovery_.leaving(true, false);
  // A page left that holds on to its main thread without answering, hung or slow on a busy
  // machine, would hold up the next document in its process: that goes to a page of its own, an
  // installed style's in a process of its own.
  else if (watch_->heldOnUnanswered())
    openPage(page.resourcesFolder ? containment_->newInstalledStyleProfile() : profile);
  // So would a style's ready document left while it owes an answer, until the watch found it
  // hung: the next goes to a page and a process of its own at once, and the process of the one
  // left (the view's
  // own, whose document is never seen again) ends. Slow or hung, nobody can tell yet: a page
  // that merely had not answered yet (a chat of stickers still loading its frames, left as soon
  // as it showed) is charged nothing.
  else if (leftOwingAnswer && profile == containment_->installedStyleProfile()) {
    watch_->release();
    openPage(containment_->newInstalledStyleProfile());
  } else
    recovery_.leaving(false, watch_->isWaiting());
  mediaSchemeHandler_->allowList().allow(*pageFile_.path());
  requestFilter_->setPageFile(pageFile_.path());
  mediaSchemeHandler_->beginPage();
  // Each load has a URL of its own, so that its end is told apart from an earlier one's.
  url.setQuery(QStringLiteral("load=%1").arg(documentGeneration_));
  // The built-in page's markup posts from the page's own world; an installed style's scripts
  // live there too, so on its page only the application's scripts post.
  bridge_->setAcceptedPageUrl(url, page.resourcesFolder ? TranscriptBridge::RelayedPosts::refused
                                                        : TranscriptBridge::RelayedPosts::accepted);
  transcriptViewSetReactions(page_->scripts(),
                             !TranscriptPageActions::isPlainChat(input_.page.chat.id));
  // The built-in page is the app's own: slow at worst, never ended for what it does.
  watch_->loadBegins(page.resourcesFolder ? RenderProcessWatch::Owner::style
                                          : RenderProcessWatch::Owner::app);
  page_->loadDocument(url);
}

void WebMessageTranscriptView::runWrapped(const QString &script, std::function<void(bool)> done) {
  QPointer<WebMessageTranscriptView> self(this);
  const quint64 generation = documentGeneration_;
  // The watch times every answer the view waits for.
  watch_->run(TranscriptScriptCall::wrapStatements(script),
              [self, generation, done = std::move(done)](const QVariant &answer) {
                if (!self || self->documentGeneration_ != generation || !done)
                  return;
                done(TranscriptScriptCall::parse(answer).ok);
              });
}

void WebMessageTranscriptView::applyPendingUpdate() {
  if (!pageReady_ || updateInFlight_ || appliedSignature_ == signature_ || recovery_.showsNotice())
    return;
  updateInFlight_ = true;
  const SentUpdate sent{signature_,          desiredContainer_.pieces,
                        desiredPiecesKnown_, scrollRequest_,
                        switchRequest_,      completedSwitchRequest_ < switchRequest_};
  const std::optional<QString> &searchID = input_.page.selectedSearchMessageID;
  const bool followBottom = completedScrollRequest_ < scrollRequest_;
  // What changed alone, where the pieces of both containers are known; the whole container for
  // another chat, or where a piece moved.
  std::optional<QString> script;
  if (sent.switchesChat)
    script = TranscriptDOMUpdate::switchScript(desiredContainer_.containerHTML(), searchID);
  else if (shownPiecesKnown_ && desiredPiecesKnown_)
    script = TranscriptDOMUpdate::piecesScript(shownPieces_, desiredContainer_.pieces, searchID,
                                               followBottom);
  if (!script)
    script = TranscriptDOMUpdate::script(desiredContainer_.containerHTML(), searchID, followBottom,
                                         writtenContainer_);
  runWrapped(*script, [this, sent](bool ok) { updateFinished(sent, ok); });
}

void WebMessageTranscriptView::updateFinished(const SentUpdate &sent, bool ok) {
  if (ok) {
    appliedSignature_ = sent.signature;
    completedScrollRequest_ = std::max(completedScrollRequest_, sent.scrollRequest);
    completedSwitchRequest_ = std::max(completedSwitchRequest_, sent.switchRequest);
    // The page remembers what it was written with from now on.
    writtenContainer_.reset();
    shownPieces_ = sent.pieces;
    shownPiecesKnown_ = sent.piecesKnown;
  } else {
    // What the page holds is not known now: the next update sends the whole container.
    shownPiecesKnown_ = false;
  }
  updateInFlight_ = false;
  isLoadingOlder_ = false;
  if (!ok && sent.switchesChat) {
    // The open page cannot take the other chat's container (its frame has none): the chat gets a
    // page of its own rather than staying behind the previous chat's messages.
    loadedFrame_.reset();
    render(true);
  } else if (signature_ != sent.signature) {
    // Only the newest content goes out; whatever came between is skipped.
    applyPendingUpdate();
  } else if (!ok) {
    // The next change of the view passes the early exits and sends everything again.
    signature_.clear();
    renderInput_.reset();
  }
  emitIfSettled();
}

void WebMessageTranscriptView::finishNavigation() {
  const auto scrollTo = [](const QString &id, const char *block) {
    return QStringLiteral("window.quorvexScroll?.pause(); document.getElementById(%1)"
                          "?.scrollIntoView({block:'%2'});")
        .arg(
            HtmlEscaping::scriptString(QLatin1String(TranscriptPageContract::messageIDPrefix) + id),
            QLatin1String(block));
  };
  QString script;
  if (messageToPreserveAfterLoad_) {
    script = scrollTo(*messageToPreserveAfterLoad_, "start");
    messageToPreserveAfterLoad_.reset();
  } else if (input_.page.selectedSearchMessageID) {
    script = scrollTo(*input_.page.selectedSearchMessageID, "center");
  } else if (placeAfterReload_) {
    script = *placeAfterReload_;
  } else {
    script = QStringLiteral("window.quorvexScroll?.follow();");
  }
  placeAfterReload_.reset();
  runWrapped(script, {});
  isLoadingOlder_ = false;
}

void WebMessageTranscriptView::loadingChanged(const QWebEngineLoadingInfo &info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    loadingDocument_ = !page_->documentUrl().isEmpty() && info.url() == page_->documentUrl();
    return;
  }
  if (page_->documentUrl().isEmpty()) {
    // The fixed notice: nothing is waited for of it.
    watch_->pageReady();
    return;
  }
  // The page's scripts may have changed its URL before the load ended (a fragment, a replaced
  // history entry): the load that began at the document's URL is the document's all the same.
  // The end of an earlier document's load, reported late, is not.
  const bool ours =
      info.url() == page_->documentUrl() ||
      (loadingDocument_ && !transcriptViewNamesOtherLoad(info.url(), page_->documentUrl()));
  if (!ours || pageReady_)
    return;
  // A navigation of the page's own, refused, may stop the document's parse short of its end
  // (and of its message container): the document is ready only once its parse reached the mark
  // written after everything else.
  const bool stopped =
      info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && loadingDocument_;
  if (!stopped && info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
    return;
  runWrapped(TranscriptDocumentEnd::wholeCheck(documentEndToken_), [this](bool whole) {
    if (pageReady_)
      return;
    if (whole)
      documentReady();
    else
      documentCut();
  });
}

void WebMessageTranscriptView::documentCut() {
  recover(recovery_.documentCut());
}

void WebMessageTranscriptView::documentReady() {
  loadingDocument_ = false;
  pageReady_ = true;
  recovery_.documentReady();
  watch_->pageReady();
  containment_->pageReady(*page_);
  finishNavigation();
  // Content that changed during the load goes out now.
  applyPendingUpdate();
  emitIfSettled();
}

void WebMessageTranscriptView::renderProcessTerminated() {
  recover(recovery_.processEnded(pageReady_));
}

void WebMessageTranscriptView::recover(TranscriptPageRecovery::Step step) {
  using Step = TranscriptPageRecovery::Step;
  switch (step) {
  case Step::reload:
    // Where the reader was, not the end.
    placeAfterReload_ = readingPlace_->restoreScript();
    render(true);
    break;
  case Step::showNotice:
    showNotice();
    break;
  case Step::showNoticeWithoutPage:
    showPlainNotice(true);
    break;
  case Step::endAsHung:
    watch_->endAsHung();
    break;
  case Step::nothing:
    break;
  }
}

void WebMessageTranscriptView::showPlainNotice(bool shown) {
  if (shown && !plainNotice_) {
    // The notice's text, as its page shows it.
    plainNotice_ = new QLabel(
        QTextDocumentFragment::fromHtml(QLatin1String(crashNotice)).toPlainText().trimmed(), this);
    plainNotice_->setObjectName(QStringLiteral("transcriptPlainNotice"));
    plainNotice_->setWordWrap(true);
    plainNotice_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    plainNotice_->setMargin(8);
    layout()->addWidget(plainNotice_);
  }
  if (plainNotice_)
    plainNotice_->setVisible(shown);
  webView_->setVisible(!shown);
}

void WebMessageTranscriptView::showNotice() {
  loadedFrame_.reset();
  ++documentGeneration_;
  pageReady_ = false;
  updateInFlight_ = false;
  bridge_->setAcceptedPageUrl({});
  // The notice is the app's own page: the watch of the style it replaces leaves it alone.
  watch_->standDown();
  page_->showInlineDocument(QLatin1String(crashNotice));
}

void WebMessageTranscriptView::bridgeReceived(const TranscriptBridgeMessage &message) {
  // The container still shows the previous chat: its message ids name none of this chat's.
  if (completedSwitchRequest_ < switchRequest_)
    return;
  TranscriptPageActions::perform(message, input_.page.chat, callbacks_, isLoadingOlder_);
}

void WebMessageTranscriptView::emitIfSettled() {
  if (isSettled())
    emit settled();
}
