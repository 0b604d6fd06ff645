#include "transcript/LocalMediaSchemeHandler.h"

#include "platform/MediaScheme.h"
#include "transcript/MessageStyleFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QWebEngineUrlRequestJob>

namespace {

constexpr auto localMediaHost = "local";
constexpr auto localMediaRangePrefix = "bytes=";
constexpr auto localMediaFallbackMimeType = "application/octet-stream";
constexpr auto localMediaHtmlMimeType = "text/html";
constexpr auto localMediaUtf8Parameter = "; charset=utf-8";

// A decimal number as the range header writes it: an optional sign and digits, nothing else,
// within 64 bits.
std::optional<qint64> localMediaDecimal(QStringView text) {
  const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.sliced(1) : text;
  if (digits.isEmpty())
    return std::nullopt;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

LocalMediaSchemeHandler::LocalMediaSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent) {}

QUrl LocalMediaSchemeHandler::url(const QString &path) {
  const QByteArray token =
      path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  QUrl result;
  result.setScheme(QLatin1String(MediaScheme::name));
  result.setHost(QLatin1String(localMediaHost));
  result.setPath(u'/' + QString::fromLatin1(token));
  return result;
}

QUrl LocalMediaSchemeHandler::folderUrl(const QString &path) {
  QUrl result = url(path);
  result.setPath(result.path() + u'/');
  return result;
}

std::optional<QString> LocalMediaSchemeHandler::filePath(const QUrl &url) {
  const std::optional<LocalMediaPath> path = localMediaPath(url);
  if (!path)
    return std::nullopt;
  return path->tokenPath + path->relativePath;
}

std::optional<QString> LocalMediaSchemeHandler::servedFilePath(const QUrl &url) {
  const std::optional<LocalMediaPath> path = localMediaPath(url);
  if (!path)
    return std::nullopt;
  const QString exact = path->tokenPath + path->relativePath;
  // A style made where file names ignore case names "main.css" and ships "Main.css".
  if (path->relativePath.isEmpty() || QFileInfo::exists(exact))
    return exact;
  return MessageStyleFiles::find(path->tokenPath, path->relativePath).value_or(exact);
}

std::optional<LocalMediaSchemeHandler::LocalMediaPath>
LocalMediaSchemeHandler::localMediaPath(const QUrl &url) {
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

std::optional<LocalMediaByteRange>
LocalMediaSchemeHandler::byteRange(const std::optional<QString> &header, qint64 fileSize) {
  if (!header || !header->startsWith(QLatin1String(localMediaRangePrefix)))
    return std::nullopt;
  const QStringView rest = QStringView(*header).sliced(qsizetype(strlen(localMediaRangePrefix)));
  const qsizetype dash = rest.indexOf(u'-');
  if (dash < 0)
    return std::nullopt;
  const std::optional<qint64> start = localMediaDecimal(rest.first(dash));
  if (!start || *start < 0 || *start >= fileSize)
    return std::nullopt;
  const std::optional<qint64> end = localMediaDecimal(rest.sliced(dash + 1));
  const qint64 last = end ? std::min(std::max(*end, *start), fileSize - 1) : fileSize - 1;
  return LocalMediaByteRange{*start, last};
}

LocalMediaResponse LocalMediaSchemeHandler::response(const std::optional<QString> &rangeHeader,
                                                     qint64 fileSize, const QString &fileName) {
  const std::optional<LocalMediaByteRange> range = byteRange(rangeHeader, fileSize);
  LocalMediaResponse answer;
  answer.offset = range ? range->first : 0;
  answer.length = range ? range->last - range->first + 1 : fileSize;
  answer.headers = {{"Content-Type", contentType(fileName)},
                    {"Content-Length", QByteArray::number(answer.length)},
                    {"Accept-Ranges", "bytes"}};
  if (range) {
    answer.status = 206;
    answer.headers.append({"Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                                QByteArray::number(range->last) + '/' +
                                                QByteArray::number(fileSize)});
  }
  return answer;
}

QByteArray LocalMediaSchemeHandler::contentType(const QString &fileName) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault())
    return localMediaFallbackMimeType;
  const QByteArray name = type.name().toUtf8();
  return name == localMediaHtmlMimeType ? name + localMediaUtf8Parameter : name;
}

void LocalMediaSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  // Qt WebEngine streams the device to the page in chunks and answers Range requests from it by
  // seeking; the job owns the file, which closes when the page stops the request.
  const std::optional<QString> path = servedFilePath(job->requestUrl());
  if (!path || !allowList_.permits(*path) || !QFileInfo(*path).isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto *file = new QFile(*path, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(contentType(*path), file);
}
