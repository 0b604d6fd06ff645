#pragma once

#include "transcript/PageSignalBudget.h"

#include <QSet>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

class QWebEngineView;
class TranscriptLinkClicks;

// The transcript's page: it never leaves the document the view loads, and never loads it again
// by a reload or a step back or forth. Every other main-frame navigation is refused; http, https
// and mailto links the reader clicked go to the desktop's browser instead, so a linked page neither
// replaces the transcript nor reaches its bridge. Navigations the page's scripts start on their own
// open nothing, its frames go only to what they show (TranscriptFrameDocuments, never a
// download), and its dialogs show nothing. What it says on its console is never printed whole:
// at most a few cut lines a second go to the "quorvex.transcript.page" log (off unless asked for).
// The size of each console message and of each navigation's address goes to the sent listener;
// every signal that crosses from the page to the app's main thread of its own accord (those,
// titles, address changes, frames' navigations, dialogs, requests, changes of what is under the
// pointer) goes to the signal listener, by kind and size. A link to an anchor of the page itself
// (the page's base is the style's folder, so "#x" names the folder) scrolls to it, as a browser
// does. The page reaches nothing of the desktop: no file chooser opens, and the clipboard is
// written only by the app's own Copy (the page's scripts find the clipboard out of reach).
class QWebEngineDownloadRequest;

class TranscriptWebPage : public QWebEnginePage {
  Q_OBJECT
public:
  using LinkOpener = std::function<void(const QUrl &)>;

  explicit TranscriptWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

  // Loads url, the one main-frame document this page accepts from now on.
  void loadDocument(const QUrl &url);
  // Shows html without a base URL (the fixed notice); accepted once.
  void showInlineDocument(const QString &html);
  // The document loadDocument last asked for, empty after showInlineDocument.
  QUrl documentUrl() const { return documentUrl_; }

  // Told the size in bytes of every console message the page sends and of the address of every
  // main-frame navigation it asks for: the engine copies both whole on the app's main thread.
  using SentListener = std::function<void(qsizetype bytes)>;
  void setSentListener(SentListener listener) { sentListener_ = std::move(listener); }

  using SignalListener = std::function<void(PageSignal kind, qint64 bytes)>;
  void setSignalListener(SignalListener listener) { signalListener_ = std::move(listener); }

  // Told what the Blobs of one frame of the page hold (frame: the frame's own name for itself,
  // bytes: what its Blobs hold now), as the app's door in the page (TranscriptScripts::blobDoor)
  // reports it in console lines beginning with token: those lines are the app's own, and
  // neither charged nor logged.
  using BlobListener = std::function<void(const QString &frame, qint64 bytes)>;
  void setBlobListener(const QString &token, BlobListener listener) {
    blobToken_ = token + u':';
    blobListener_ = std::move(listener);
  }

  // Whether the app wrote a frame of that address into the page it shows (LocalMediaAllowList).
  // The first navigation of a frame to each such address in a document is the app's own
  // (the frame it wrote loading), and charged to no page; every other is the page's. An address
  // the page copied out of the app's markup is the page's from the second time on, and the
  // first time stands in for the app's own frame, which is then charged in its turn.
  using OwnFrames = std::function<bool(const QUrl &url)>;
  void setOwnFrames(OwnFrames wrote) { ownFrames_ = std::move(wrote); }
  // Another chat is shown in the same document: its frames' first navigations are the app's own
  // again.
  void forgetOwnFrames() { ownFramesTaken_.clear(); }

  // A download the page (or a window it opened) still asked for past the doors that stop
  // downloads in the page and at its frames: refused (left unaccepted), and counted as the
  // page's request.
  void refuseDownload(const QWebEngineDownloadRequest &request);

  // Where links go; the desktop's browser unless replaced.
  void setLinkOpener(LinkOpener opener) { linkOpener_ = std::move(opener); }
  // Follows the reader's clicks in view, which shows this page; until then no link opens.
  void watchClicks(QWebEngineView &view);
  // Whether a link with url's scheme is handed to the browser.
  static bool opensExternally(const QUrl &url);

  // The context menu's actions that open its link in a new window open it as the reader's click
  // on that link does, with no window made. Copy puts on the clipboard, from the app's side, the
  // text the reader's own last gesture selected (readersGestureEnded), never the selection as
  // the page's scripts may have left it since: a copy the page's document makes is a script's,
  // and copies nothing. Select All is the reader's gesture too.
  void triggerAction(WebAction action, bool checked = false) override;

  // The reader's gesture that selects (a drag, a double or triple click, Shift with a click or a
  // key, the select-all key) has begun: a Copy meanwhile waits for its end.
  void readersGestureBegan();
  // It has ended, having selected text, as the app read it in its own world (what was drawn of
  // it for the reader), or nothing (empty) where the selection was not the gesture's; none leaves
  // the reader's last selection as it was.
  void readersGestureEnded(const std::optional<QString> &text);
  // The page's selection changed outside any gesture of the reader's: where nothing is selected
  // any more (the reader's click, another chat), Copy has nothing to copy; a selection the page
  // made itself leaves the reader's last one as it was.
  void selectionChangedOutsideGesture();
  // Whether Copy has the reader's selection to copy (or waits for the gesture that makes one).
  bool hasReadersSelection() const {
    return readersGesturesOpen_ > 0 || !readersSelection_.isEmpty();
  }

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
  // A page's dialogs are never shown: they would be modal over the window, one after the other
  // as fast as a script asks, and the page would wait for the reader. An alert is dropped, a
  // prompt is declined, and a question is answered no, as an engine without dialogs answers;
  // only the engine's own question when the view leaves a page that asks to be kept is
  // answered yes.
  void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
  bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
  bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                        const QString &defaultValue, QString *result) override;
  QWebEnginePage *createWindow(WebWindowType type) override;
  // No file chooser: the file the reader picked would be the page's scripts' to read.
  QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                          const QStringList &acceptedMimeTypes) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                int lineNumber, const QString &sourceID) override;

private:
  void openLink(const QUrl &url);
  void countSignals();
  void noteSignal(PageSignal kind, qint64 bytes = 0);
  // Whether a frame's navigation to url is the first of the document's to a frame the app wrote;
  // counts it as that.
  bool takeOwnFrame(const QUrl &url);
  // A link to url, an anchor of the page's own document, scrolls there.
  void followAnchor(const QUrl &url);
  void copyReadersSelection();

  QUrl documentUrl_;
  bool inlineDocumentPending_ = false;
  OwnFrames ownFrames_;
  // The addresses of the app's own frames the document has navigated a frame to, encoded.
  QSet<QString> ownFramesTaken_;
  LinkOpener linkOpener_;
  SentListener sentListener_;
  SignalListener signalListener_;
  QString blobToken_;
  BlobListener blobListener_;
  TranscriptLinkClicks *clicks_;
  QString readersSelection_;
  int readersGesturesOpen_ = 0;
  bool copyWaitsForGesture_ = false;
  // The console lines logged in the current second, and when it began.
  int consoleLines_ = 0;
  qint64 consoleSecond_ = -1;
};
