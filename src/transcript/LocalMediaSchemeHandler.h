#pragma once

#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>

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
// allow list are served; every other request is answered as not found. A file larger than the cap
// of its kind is refused, and so is a file of the style's folder that would take what one page
// loads of that folder past its totals, so that a style's sheets, pictures, fonts or SVGs, one
// huge or many, cannot hold up the page or fill its memory. The engine reads the file off the
// main thread, in pieces. One handler per transcript view.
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
  // An SVG picture of the style's folder, its elements counted with every <use> standing for what
  // it repeats: far above a real drawing's.
  static constexpr qint64 svgElementCap = 100'000;

  // A new page is about to load: what it loads of the style's folder is counted afresh.
  void beginPage() { pageLoaded_ = pageDocumentsLoaded_ = 0; }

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
  // Answers with the sheet of the style's folder at path as the page's own sheets are flattened.
  void replyWithFlattenedSheet(QWebEngineUrlRequestJob *job, const QString &path);
  // Whether the page may load size more bytes of the style's folder of that kind; counts them
  // when it may.
  bool withinPageTotals(const QString &path, qint64 size);

  LocalMediaAllowList allowList_;
  qint64 pageLoaded_ = 0;
  qint64 pageDocumentsLoaded_ = 0;
};
