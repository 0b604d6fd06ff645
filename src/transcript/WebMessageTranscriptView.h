#pragma once

#include "core/ChatModel.h"
#include "transcript/RenderProcessWatch.h"
#include "transcript/TranscriptPageFile.h"
#include "transcript/TranscriptPageRecovery.h"
#include "transcript/TranscriptPageSource.h"
#include "transcript/TranscriptReadingPlace.h"
#include "transcript/TranscriptRenderInput.h"
#include "transcript/TranscriptView.h"
#include "transcript/TranscriptWebPage.h"

#include <QPointer>
#include <QUrl>
#include <optional>

class FileDropWebView;
class QLabel;
class LocalMediaSchemeHandler;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class TranscriptBridge;
struct TranscriptBridgeMessage;
class TranscriptPageContainment;
class TranscriptRequestFilter;

// One conversation shown as a web page. A change of style, stored selection or variant,
// appearance or emoticon revision loads a new page, and so does a change of chat in an installed
// style (whose scripts start anew for each chat) or when the new chat's frame (the page around
// its message container) reads otherwise than the open page's; another chat in the same frame of
// a built-in page replaces the open page's container whole. Every other change reaches the open
// page as one DOM update, and while one is in flight newer changes only replace what is sent next.
// A page whose process ended is recovered as TranscriptPageRecovery says (loaded again once, then
// a fixed notice until the next new page). What a page reaches beyond itself, and the bound on
// each, is TranscriptPageContainment's: a process the watch ends is handled as one that crashed.
// The notice is the app's own page: no watch ends it, and should its process go, the notice is
// shown without a web page. Actions come back through
// the page's "pulse" bridge (TranscriptPageActions), local files reach the page through the
// "quorvex-media" scheme, and files dropped on the view go to onFileDrop.
class WebMessageTranscriptView : public TranscriptView {
  Q_OBJECT
public:
  static constexpr auto crashNotice =
      "<html><body><p>This message view stopped responding. Select another message view in "
      "Options to continue.</p></body></html>";

  WebMessageTranscriptView(TranscriptPageWriter writer, TranscriptViewInput input,
                           TranscriptCallbacks callbacks, QWidget *parent = nullptr,
                           RenderProcessWatch::Limits limits = {});
  ~WebMessageTranscriptView() override;

  void setInput(TranscriptViewInput input, TranscriptCallbacks callbacks) override;
  // Where clicked links go (the desktop's browser unless replaced).
  void setLinkOpener(TranscriptWebPage::LinkOpener opener);

  // The one profile every built-in transcript page lives in. Its "quorvex-media" handler is the
  // newest view's: the window keeps one transcript view at a time.
  static QWebEngineProfile *sharedProfile();

  FileDropWebView &webView() { return *webView_; }
  QWidget &pageWidget() override;
  TranscriptWebPage &page() { return *page_; }
  bool isSettled() const override;
  int recoveryAttempts() const { return recovery_.attempts(); }
  // Whether the reader's place away from the end is known, to be kept across a reload.
  bool knowsReadingPlace() const { return readingPlace_->restoreScript().has_value(); }
  // The watch over the current page's render process.
  RenderProcessWatch &processWatch() { return *watch_; }
  // The file the current page was loaded from.
  std::optional<QString> pageFilePath() const { return pageFile_.path(); }

protected:
  void changeEvent(QEvent *event) override;

private:
  void showWindowBackground();
  // Makes a new page in profile the one the view shows, and lets the previous one go.
  void openPage(QWebEngineProfile *profile);
  QString renderKey() const;
  QString frameKey() const;
  TranscriptRenderInput makeRenderInput() const;
  TranscriptPage makePage(TranscriptPageRequest request, TranscriptPageScope scope) const;
  std::optional<QString> frameOf(const TranscriptPage &page,
                                 const TranscriptPage &messagesPage) const;
  void switchChatInPlace(const TranscriptPage &messagesPage);
  void rememberShownChat(const QString &key, const QList<Message> &messages);
  void wantContainer(const TranscriptPage &messagesPage);
  void allowPageFiles(const LocalMediaAllowList &files);
  void render(bool force);
  void loadFullPage(const TranscriptPage &page);
  // What one DOM update carried, for its answer.
  struct SentUpdate {
    QString signature;
    // The container's pieces sent, and whether its writer gave them.
    QList<TranscriptPagePiece> pieces;
    bool piecesKnown = false;
    int scrollRequest = 0;
    int switchRequest = 0;
    bool switchesChat = false;
  };
  void applyPendingUpdate();
  void updateFinished(const SentUpdate &sent, bool ok);
  void finishNavigation();
  void runWrapped(const QString &script, std::function<void(bool ok)> done);
  void loadingChanged(const QWebEngineLoadingInfo &info);
  // The document loaded is whole: updates go to it from now on.
  void documentReady();
  // The document's parse stopped short of its end.
  void documentCut();
  void renderProcessTerminated();
  void recover(TranscriptPageRecovery::Step step);
  // Shows the notice without a web page in place of the page (its own page failed), or the page
  // again.
  void showPlainNotice(bool shown);
  void showNotice();
  void bridgeReceived(const TranscriptBridgeMessage &message);
  void emitIfSettled();

  TranscriptPageWriter writer_;
  TranscriptViewInput input_;
  TranscriptCallbacks callbacks_;

  LocalMediaSchemeHandler *mediaSchemeHandler_ = nullptr;
  RenderProcessWatch::Limits limits_;
  TranscriptWebPage::LinkOpener linkOpener_;
  // The pages' bounds, and the profile of the view's installed-style pages.
  TranscriptPageContainment *containment_ = nullptr;
  TranscriptWebPage *page_ = nullptr;
  QPointer<TranscriptWebPage> retiredPage_;
  // The notice without a web page, made when first needed.
  QLabel *plainNotice_ = nullptr;
  RenderProcessWatch *watch_ = nullptr;
  FileDropWebView *webView_ = nullptr;
  TranscriptBridge *bridge_ = nullptr;
  TranscriptRequestFilter *requestFilter_ = nullptr;
  TranscriptPageFile pageFile_;

  QString signature_;
  // The container written last, and how many times what it holds has changed: with the key and
  // the search match, what the page must show.
  std::optional<TranscriptPage> lastContainer_;
  quint64 containerRevision_ = 0;
  QList<Message> previousMessages_;
  int scrollRequest_ = 0;
  int completedScrollRequest_ = 0;
  // Chat switches within the open page, asked for and done: until the last one is done the open
  // container is the previous chat's, and what it posts is dropped.
  int switchRequest_ = 0;
  int completedSwitchRequest_ = 0;
  bool pageReady_ = false;
  bool updateInFlight_ = false;
  // The document left for the one about to load was ready and still owed an answer.
  bool leftOwingAnswer_ = false;
  // The container wanted, and the pieces of it and of the one the page shows when their writer
  // gave them: an update then carries only what changed between the two.
  TranscriptPage desiredContainer_;
  bool desiredPiecesKnown_ = false;
  QList<TranscriptPagePiece> shownPieces_;
  bool shownPiecesKnown_ = false;
  quint64 documentGeneration_ = 0;
  // The value of the end mark of the document being loaded.
  QString documentEndToken_;
  std::optional<TranscriptRenderInput> renderInput_;
  TranscriptPageRecovery recovery_;
  // The load under way began at the document's URL.
  bool loadingDocument_ = false;
  QString appliedSignature_;
  bool isLoadingOlder_ = false;
  QString previousChatAndStyle_;
  QString previousFrameKey_;
  // The frame of the page loaded last: another chat whose frame reads the same is shown in it.
  std::optional<QString> loadedFrame_;
  // The container the open page was loaded with, until an update has told the page: what else
  // the container comes to hold, the page's own scripts put there.
  std::optional<QString> writtenContainer_;
  std::optional<QString> previousFirstMessageID_;
  std::optional<QString> previousLastMessageID_;
  std::optional<QString> messageToPreserveAfterLoad_;
  // Where the reader is, and the statement that puts them back there after a reload.
  TranscriptReadingPlace *readingPlace_ = new TranscriptReadingPlace(this);
  std::optional<QString> placeAfterReload_;
};
