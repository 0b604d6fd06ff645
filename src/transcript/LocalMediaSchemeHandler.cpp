#include "transcript/LocalMediaSchemeHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

namespace {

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
  const std::optional<QString> path = LocalMediaUrls::servedFilePath(job->requestUrl());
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
