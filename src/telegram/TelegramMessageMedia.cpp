/*
 * The content type decides where a message's file object lies: photos choose among their sizes,
 * image documents are treated as photos, and other media types go through a lookup table. Media
 * and documents then meet in filePath, which returns a recorded or completed path, or else notes
 * the waiting message and may start a download. Recorded paths and document file ids share one key
 * made of chat and message id, so a message has at most one path.
 */
#include "telegram/TelegramMessageMedia.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramSessionState.h"

#include <QHash>
#include <algorithm>

namespace {

using TdlibValues::flag;
using TdlibValues::integer;
using TdlibValues::object;
using TdlibValues::text;

// Content type → (member holding the media object, member of that object holding the file).
struct MediaSource {
  QString holder;
  QString file;
  MessageMediaKind kind;
};

// The table is built on the first call and returned by reference, so iterators from separate calls
// belong to the same hash. For a voice note it leads from the content to voice_note and then to
// voice.
const QHash<QString, MediaSource> &mediaSources() {
  static const QHash<QString, MediaSource> table{
      {QStringLiteral("messageSticker"),
       {QStringLiteral("sticker"), QStringLiteral("sticker"), MessageMediaKind::sticker}},
      {QStringLiteral("messageVideo"),
       {QStringLiteral("video"), QStringLiteral("video"), MessageMediaKind::video}},
      {QStringLiteral("messageAnimation"),
       {QStringLiteral("animation"), QStringLiteral("animation"), MessageMediaKind::animation}},
      {QStringLiteral("messageVoiceNote"),
       {QStringLiteral("voice_note"), QStringLiteral("voice"), MessageMediaKind::voice}},
      {QStringLiteral("messageAudio"),
       {QStringLiteral("audio"), QStringLiteral("audio"), MessageMediaKind::audio}},
  };
  return table;
}

const auto photoType = QStringLiteral("messagePhoto");
const auto documentType = QStringLiteral("messageDocument");

// Compared with a name already in lower case, so entries must be lower case too. Scan.JPG matches,
// while a name ending in jpg without the dot does not.
const QStringList imageSuffixes{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                QStringLiteral(".png"),  QStringLiteral(".gif"),
                                QStringLiteral(".webp"), QStringLiteral(".heic"),
                                QStringLiteral(".heif"), QStringLiteral(".tif"),
                                QStringLiteral(".tiff"), QStringLiteral(".bmp")};

std::optional<QJsonObject> member(const std::optional<QJsonObject> &holder, const QString &key) {
  return holder ? object(holder->value(key)) : std::nullopt;
}

// A size lacking width or height has area 0 and sorts behind those with real dimensions.
qint64 area(const QJsonObject &size) {
  return integer(size.value(QLatin1String("width"))).value_or(0) *
         integer(size.value(QLatin1String("height"))).value_or(0);
}

// Only an explicit false rules a photo out. A missing flag is an empty optional, which does not
// equal false, so the file still counts as usable.
bool isUsablePhoto(const QJsonObject &file) {
  if (TelegramSessionHelpers::completedPath(file))
    return true;
  const std::optional<QJsonObject> local = object(file.value(QLatin1String("local")));
  return !local || flag(local->value(QLatin1String("can_be_downloaded"))) != false;
}

} // namespace

TelegramMessageMedia::TelegramMessageMedia(TelegramSessionState &state,
                                           DownloadFunction downloadFile)
    : state_(state), downloadFile_(std::move(downloadFile)) {}

TelegramMessageMedia::Media TelegramMessageMedia::prepareMessageMedia(const QJsonObject &content,
                                                                      const QString &chatID,
                                                                      const QString &messageID) {
  const QString type = TdlibValues::typeOf(content);
  std::optional<QJsonObject> file;
  // Photo is also the kind an image document ends up with, as that branch leaves it unchanged.
  MessageMediaKind kind = MessageMediaKind::photo;
  if (type == photoType) {
    if (const auto photo = object(content.value(QLatin1String("photo"))))
      file = chosenPhotoFile(*photo);
  } else if (type == documentType) {
    const std::optional<QJsonObject> document = object(content.value(QLatin1String("document")));
    if (!document || !isImageDocument(*document))
      return {};
    file = member(document, QStringLiteral("document"));
    if (!file)
      return {};
  } else if (const auto source = mediaSources().constFind(type); source != mediaSources().cend()) {
    kind = source->kind;
    file = member(object(content.value(source->holder)), source->file);
  } else {
    return {};
  }
  // The kind is reported without a path, so the message is still known to hold a photo or video
  // although its file object is missing. The empty results above mean there is no medium to show.
  if (!file)
    return {std::nullopt, kind};
  return {filePath(*file, chatID, messageID), kind};
}

TelegramMessageMedia::Document
TelegramMessageMedia::prepareMessageDocument(const QJsonObject &content, const QString &chatID,
                                             const QString &messageID) {
  if (TdlibValues::typeOf(content) != documentType)
    return {};
  const std::optional<QJsonObject> document = object(content.value(QLatin1String("document")));
  if (!document || isImageDocument(*document))
    return {};
  const std::optional<QJsonObject> file = member(document, QStringLiteral("document"));
  if (!file)
    return {};
  const QString name =
      text(document->value(QLatin1String("file_name"))).value_or(QStringLiteral("Document"));
  const QString key = mediaKey(chatID, messageID);
  // The id is recorded whether or not a path is known, so a document too large for automatic
  // download can still be found by its key. Without an id, an earlier entry is removed rather than
  // left pointing at another file.
  if (const auto fileID = integer(file->value(QLatin1String("id"))))
    state_.documentFileIDs.insert(key, *fileID);
  else
    state_.documentFileIDs.remove(key);
  return {filePath(*file, chatID, messageID), name};
}

// Both parts are decimal ids, possibly negative, so the colon keeps pairs apart: chat 1 with
// message 23 gives 1:23, chat 12 with message 3 gives 12:3.
QString TelegramMessageMedia::mediaKey(const QString &chatID, const QString &messageID) {
  return chatID + u':' + messageID;
}

// The name is consulted whenever the MIME type is not an image type, so a picture sent as generic
// binary data still counts. Both prepare methods rely on this one test to divide documents between
// them.
bool TelegramMessageMedia::isImageDocument(const QJsonObject &document) {
  const QString mimeType = text(document.value(QLatin1String("mime_type"))).value_or(QString());
  if (mimeType.toLower().startsWith(QLatin1String("image/")))
    return true;
  const QString name =
      text(document.value(QLatin1String("file_name"))).value_or(QString()).toLower();
  return std::any_of(imageSuffixes.cbegin(), imageSuffixes.cend(),
                     [&](const QString &suffix) { return name.endsWith(suffix); });
}

std::optional<QJsonObject> TelegramMessageMedia::chosenPhotoFile(const QJsonObject &photo) {
  const QJsonArray sizeList =
      TdlibValues::list(photo.value(QLatin1String("sizes"))).value_or(QJsonArray());
  QList<QJsonObject> sizes;
  for (const QJsonValue &size : sizeList)
    sizes.append(size.toObject());
  // Largest first, with equal areas left in TDLib's order. Of 320 by 240 (76800) and 1280 by 960
  // (1228800), the second is tried first, and the smaller one serves if the larger cannot be
  // downloaded.
  std::stable_sort(sizes.begin(), sizes.end(),
                   [](const QJsonObject &a, const QJsonObject &b) { return area(a) > area(b); });
  for (const QJsonObject &size : sizes) {
    const std::optional<QJsonObject> file = object(size.value(QLatin1String("photo")));
    if (file && isUsablePhoto(*file))
      return file;
  }
  return std::nullopt;
}

// A size of 0 or less counts as unknown and gives way to the expected size. If that is unknown
// too, the file is not fetched. The limit is inclusive: 10485760 bytes pass, one more does not.
bool TelegramMessageMedia::downloadsAutomatically(const QJsonObject &file) {
  qint64 size = integer(file.value(QLatin1String("size"))).value_or(0);
  if (size <= 0)
    size = integer(file.value(QLatin1String("expected_size"))).value_or(0);
  return size > 0 && size <= automaticDownloadLimit;
}

std::optional<QString> TelegramMessageMedia::filePath(const QJsonObject &file,
                                                      const QString &chatID,
                                                      const QString &messageID) {
  const QString key = mediaKey(chatID, messageID);
  // A recorded path wins without a look at the file object, so a message whose file changes keeps
  // the old path until its record is removed.
  if (const auto stored = state_.messageMediaPaths.constFind(key);
      stored != state_.messageMediaPaths.cend())
    return *stored;
  if (std::optional<QString> path = TelegramSessionHelpers::completedPath(file)) {
    // Recording the path also makes it visible to the converter's comparison of sources.
    state_.messageMediaPaths.insert(key, *path);
    return path;
  }
  if (const auto fileID = integer(file.value(QLatin1String("id")))) {
    // The owner is recorded even for a file too large to fetch now, so that the file reaches
    // its message when the user's own save brings it in.
    state_.messageMediaOwners.add(*fileID, {chatID, messageID});
    // The owner is in place before the request, so a download that finishes at once already finds
    // its message. Each conversion that gets this far asks again.
    if (downloadsAutomatically(file))
      downloadFile_(*fileID);
  }
  return std::nullopt;
}
