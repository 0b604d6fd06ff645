#pragma once

#include "core/ChatModel.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/SvgDocumentWeight.h"
#include "transcript/SvgOtherDocuments.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// The bytes of a file a "Range" request header asks for, both ends included.
struct LocalMediaByteRange {
  qint64 first = 0;
  qint64 last = 0;
  bool operator==(const LocalMediaByteRange &) const = default;
};

// What a file of the style's folder weighs for the page: the bytes it counts towards the page's
// totals, or why it is refused.
struct LocalMediaWeight {
  QString refusal;
  qint64 bytes = 0;
  // The SVG elements it makes the engine build, every <use> counted for what it repeats.
  qint64 svgElements = 0;
};

// How a request for a local file is answered: the status, the headers and the part of the file
// that follows them.
struct LocalMediaResponse {
  int status = 200;
  qint64 offset = 0;
  qint64 length = 0;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool operator==(const LocalMediaResponse &) const = default;
};

// Serves local files to transcript pages at their LocalMediaUrls. Only the files on the current
// allow list are served; every other request is answered as not found. A chat's sticker asked
// for as a frame (StickerPlaybackHTML::frameFormat) is answered with the page that plays it. A file
// larger than the cap of its kind is refused, and so is a file of the style's folder that would
// take what one page loads of that folder past its totals, so that a style's sheets, pictures,
// fonts or SVGs, one huge or many, cannot hold up the page or fill its memory. The engine reads the
// file off the main thread, in pieces. One handler per transcript view.
class LocalMediaSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  explicit LocalMediaSchemeHandler(QObject *parent = nullptr);

  // The one range a "Range" header asks for in a file of fileSize bytes, or none when the header
  // is missing or unusable (then the whole file is the answer). Several ranges are answered with
  // one from the first start to the end of the file.
  static std::optional<LocalMediaByteRange> byteRange(const std::optional<QString> &header,
                                                      qint64 fileSize);
  // The answer to a request with that Range header for the file fileName of fileSize bytes.
  static LocalMediaResponse response(const std::optional<QString> &rangeHeader, qint64 fileSize,
                                     const QString &fileName);
  // The content type for the file name's extension: its MIME type, "application/octet-stream"
  // when none is known. HTML is UTF-8: the transcript writes its pages so, and a style's template
  // may not say which encoding it has.
  static QByteArray contentType(const QString &fileName);

  // The most bytes a page may load of the file fileName, reached as reach says; none when the
  // file is streamed whatever its size (the page file the view wrote, and the chat's videos and
  // sounds, which media elements read in ranges).
  static std::optional<qint64> sizeCap(const QString &fileName, LocalMediaAllowList::Reach reach);
  // Sheets and scripts, as the flattened sheets: a real style's stay far below. SVG pictures too:
  // each is a document the engine parses and lays out, not a bitmap.
  static constexpr qint64 sheetCap = MessageStyleFiles::pageFileCap;
  // Pictures: a photo of a chat, a style's background. A style's picture is held to it also as
  // drawn, four bytes a pixel, and counts towards the page's total as the larger of the two.
  // Every file of the style's folder is a picture when its first bytes are one the engine
  // decodes, whatever its name: the engine decides so.
  static constexpr qint64 imageCap = 64 * 1024 * 1024;
  // Fonts: the largest families of many scripts stay below.
  static constexpr qint64 fontCap = 16 * 1024 * 1024;
  // Anything else, and a style's own media.
  static constexpr qint64 otherCap = 16 * 1024 * 1024;
  // What one page may load of the style's folder in all, every request counted: of documents
  // (sheets, scripts, pages and SVG pictures), and of everything. The chat's own files, given by
  // name, are bounded by the chat and count towards neither.
  static constexpr qint64 pageDocumentsCap = 4 * sheetCap;
  static constexpr qint64 pageCap = 2 * imageCap;
  // The SVG elements of one document of the style's folder (an SVG file, or the SVG inline in a
  // page or XML document), every <use> standing for what it repeats, and of all that one page
  // loads.
  static constexpr qint64 svgElementCap = SvgDocumentWeight::documentElementCap;
  static constexpr qint64 pageSvgElementsCap = 2 * svgElementCap;

  // What the style's file at path (whose URL is url) weighs for the page, read as the engine
  // reads it: a picture by its first bytes and drawn size, SVG and pages by the SVG they make
  // the engine build.
  // It stops early, refusing, once cancelled is set.
  static LocalMediaWeight weigh(const QString &path, const QUrl &url,
                                const LocalMediaAllowList &allowList,
                                SvgOtherDocuments::Cancelled cancelled = {});

  // The threads the weighing and flattening of a style's files run on: a pool of their own, so
  // that a style's hardest files hold up none of the app's other work on the shared pool.
  static QThreadPool *workPool();
  static constexpr int workThreads = 2;

  // A new page is about to load: what it loads of the style's folder is counted afresh, and
  // what is still being weighed for the page before is given up.
  void beginPage();

  // What the page being shown may load. The page writer replaces it with every page it writes
  // and adds to it for the media of a DOM update.
  LocalMediaAllowList &allowList() { return allowList_; }
  void setAllowList(const LocalMediaAllowList &allowList) { allowList_ = allowList; }

  void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
  // Answers with the file of the style's folder at path, open in file, once weigh, run off the
  // main thread, told what it weighs.
  void replyWhenWeighed(QWebEngineUrlRequestJob *job, QFile *file, const QString &path,
                        std::function<LocalMediaWeight()> weigh);
  // Answers what was weighed: the file, or a refusal.
  void replyWeighed(QWebEngineUrlRequestJob *job, QFile *file, const QString &path,
                    const LocalMediaWeight &weight);
  // Answers with the file at path, open in file, or, when it is a picture the engine does not
  // show (TIFF, HEIC), with it made one it shows; told and made off the main thread. A picture no
  // plugin reads is not found, as a picture the engine cannot show fails to load.
  void replyShowable(QWebEngineUrlRequestJob *job, QFile *file, const QString &path);
  // Answers with the page that plays the chat's sticker at path (StickerPlaybackHTML), made off
  // the main thread.
  void replyStickerFrame(QWebEngineUrlRequestJob *job, const QString &path, StickerFormat format);
  // Answers with the sheet of the style's folder at path as the page's own sheets are flattened
  // (a picture by its first bytes is weighed as one and answered with file).
  void replyWithFlattenedSheet(QWebEngineUrlRequestJob *job, QFile *file, const QString &path);
  // Whether the page may load what weight says more of the style's folder, the file at path of
  // its kind; counts it when it may.
  bool withinPageTotals(const QString &path, const LocalMediaWeight &weight);

  // A flag for the weighing of a request, set when its job goes (the page stopped it) or the
  // page does.
  std::shared_ptr<std::atomic_bool> weighingFlag(QObject *job);

  LocalMediaAllowList allowList_;
  // The flags of the weighings under way for the page.
  QList<std::weak_ptr<std::atomic_bool>> weighings_;
  qint64 pageLoaded_ = 0;
  qint64 pageDocumentsLoaded_ = 0;
  qint64 pageSvgElements_ = 0;
};
