#include "transcript/LocalMediaUrls.h"

#include "platform/MediaScheme.h"
#include "transcript/MessageStyleFiles.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

constexpr auto localMediaHost = "local";

} // namespace

QUrl LocalMediaUrls::url(const QString &path) {
  const QByteArray token =
      path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  QUrl result;
  result.setScheme(QLatin1String(MediaScheme::name));
  result.setHost(QLatin1String(localMediaHost));
  result.setPath(u'/' + QString::fromLatin1(token));
  return result;
}

QUrl LocalMediaUrls::folderUrl(const QString &path) {
  QUrl result = url(path);
  result.setPath(result.path() + u'/');
  return result;
}

std::optional<QString> LocalMediaUrls::filePath(const QUrl &url) {
  const std::optional<LocalMediaPath> path = localMediaPath(url);
  if (!path)
    return std::nullopt;
  return path->tokenPath + path->relativePath;
}

std::optional<QString> LocalMediaUrls::servedFilePath(const QUrl &url) {
  const std::optional<LocalMediaPath> path = localMediaPath(url);
  if (!path)
    return std::nullopt;
  const QString exact = path->tokenPath + path->relativePath;
  // A style made where file names ignore case names "main.css" and ships "Main.css".
  if (path->relativePath.isEmpty() || QFileInfo::exists(exact))
    return exact;
  return MessageStyleFiles::find(path->tokenPath, path->relativePath).value_or(exact);
}

std::optional<LocalMediaUrls::LocalMediaPath> LocalMediaUrls::localMediaPath(const QUrl &url) {
  if (url.scheme() != QLatin1String(MediaScheme::name) ||
      url.host() != QLatin1String(localMediaHost))
    return std::nullopt;
  // "/<token>" for a file, "/<folder token>/<relative path>" for a file inside a folder.
  const QString path = url.path(QUrl::FullyDecoded);
  const qsizetype tokenEnd = path.indexOf(u'/', 1);
  QByteArray token = path.mid(1, tokenEnd < 0 ? -1 : tokenEnd - 1).toUtf8();
  if (token.isEmpty())
    return std::nullopt;
  token.replace('-', '+').replace('_', '/');
  while (token.size() % 4 != 0)
    token.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(
      token, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString tokenPath = utf8.decode(*decoded);
  if (utf8.hasError())
    return std::nullopt;
  return LocalMediaPath{tokenPath, tokenEnd < 0 ? QString() : path.mid(tokenEnd)};
}
