#include "transcript/TranscriptFrameDocuments.h"

#include "platform/MediaScheme.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/StickerPlaybackHTML.h"

#include <QByteArray>
#include <array>
#include <optional>

namespace {

constexpr auto frameDocumentsAboutScheme = "about";
constexpr auto frameDocumentsDataScheme = "data";
constexpr auto frameDocumentsFileScheme = "file";
// The types a frame shows: documents and pictures. Not plain text (what a data URL without a
// type holds): the engine looks into it, and takes what does not read as text for a download.
constexpr std::array<const char *, 14> frameDocumentsShownTypes = {
    "text/html",     "application/xhtml+xml",
    "text/xml",      "application/xml",
    "image/svg+xml", "image/png",
    "image/jpeg",    "image/gif",
    "image/webp",    "image/bmp",
    "image/x-icon",  "image/vnd.microsoft.icon",
    "image/avif",    "image/apng",
};

bool frameDocumentsShownType(const QByteArray &type) {
  for (const char *shown : frameDocumentsShownTypes)
    if (type == shown)
      return true;
  return false;
}

// The type without its parameters, in lower case.
QByteArray frameDocumentsEssence(const QByteArray &type) {
  const qsizetype parameters = type.indexOf(';');
  return (parameters < 0 ? type : type.first(parameters)).trimmed().toLower();
}

} // namespace

namespace TranscriptFrameDocuments {

bool shows(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String(frameDocumentsAboutScheme))
    return true;
  if (scheme == QLatin1String(frameDocumentsDataScheme)) {
    // "data:[type][;parameters][;base64],data", the type as it stands in the address.
    const QByteArray address = url.toEncoded();
    const qsizetype start = qsizetype(qstrlen(frameDocumentsDataScheme)) + 1;
    const qsizetype comma = address.indexOf(',', start);
    if (comma < 0)
      return false;
    return frameDocumentsShownType(frameDocumentsEssence(address.sliced(start, comma - start)));
  }
  // A sticker's frame: the scheme answers it with a page, or not at all.
  if (StickerPlaybackHTML::frameFormat(url))
    return true;
  std::optional<QString> path;
  if (scheme == QLatin1String(frameDocumentsFileScheme))
    path = url.toLocalFile();
  else if (scheme == QLatin1String(MediaScheme::name))
    path = LocalMediaUrls::servedFilePath(url);
  if (!path)
    return false;
  // A file's type comes from its name, for the engine as for the media scheme.
  return frameDocumentsShownType(
      frameDocumentsEssence(LocalMediaSchemeHandler::contentType(*path)));
}

} // namespace TranscriptFrameDocuments
