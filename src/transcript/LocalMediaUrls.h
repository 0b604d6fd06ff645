#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The "quorvex-media://local/<token>" URLs through which transcript pages reach local files:
// the token is the URL-safe base64 of the file's absolute path. A folder's URL ends in "/", so
// that a page inside it (an installed message style's) reaches the files next to it by relative
// references: "quorvex-media://local/<folder token>/Variants/Blue.css".
class LocalMediaUrls {
public:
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

private:
  // A URL's path: the one its token carries and, for a file inside that folder, the rest of the
  // URL's path (starting with "/"; empty for the token's own file).
  struct LocalMediaPath {
    QString tokenPath;
    QString relativePath;
  };
  static std::optional<LocalMediaPath> localMediaPath(const QUrl &url);
};
