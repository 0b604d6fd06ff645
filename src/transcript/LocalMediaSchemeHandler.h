#pragma once

#include "transcript/LocalMediaAllowList.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

// The bytes of a file a "Range" request header asks for, both ends included.
struct LocalMediaByteRange {
  qint64 first = 0;
  qint64 last = 0;
  bool operator==(const LocalMediaByteRange &) const = default;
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

// Serves local files to transcript pages under "quorvex-media://local/<token>", where the token
// is the URL-safe base64 of the file's absolute path. A folder's URL ends in "/", so that a page
// inside it (an installed message style's) reaches the files next to it by relative references:
// "quorvex-media://local/<folder token>/Variants/Blue.css". Only the files on the current allow
// list are served; every other request is answered as not found. One handler per transcript view.
class LocalMediaSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  explicit LocalMediaSchemeHandler(QObject *parent = nullptr);

  // The URL of the file at path; any path has one.
  static QUrl url(const QString &path);
  // The URL of the folder at path, against which relative references resolve to its files.
  static QUrl folderUrl(const QString &path);
  // The path a URL of this scheme carries, or none for another scheme or host or a token that is
  // not base64 of UTF-8 text. Path segments after the token name a file inside its folder.
  static std::optional<QString> filePath(const QUrl &url);
  // The file a request for url is answered from: filePath(), or, when no item of that name is
  // in the URL's folder, the one whose names match ignoring case.
  static std::optional<QString> servedFilePath(const QUrl &url);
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

  // What the page being shown may load. The page writer replaces it with every page it writes
  // and adds to it for the media of a DOM update.
  LocalMediaAllowList &allowList() { return allowList_; }
  void setAllowList(const LocalMediaAllowList &allowList) { allowList_ = allowList; }

  void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
  // A URL's path: the one its token carries and, for a file inside that folder, the rest of the
  // URL's path (starting with "/"; empty for the token's own file).
  struct LocalMediaPath {
    QString tokenPath;
    QString relativePath;
  };
  static std::optional<LocalMediaPath> localMediaPath(const QUrl &url);

  LocalMediaAllowList allowList_;
};
