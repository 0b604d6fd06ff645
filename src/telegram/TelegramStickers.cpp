/*
 * Fills the sticker picker's list from TDLib's answers. loadStickers empties the list, creates a
 * request id and sends one or more requests that carry it; replies pass handleStickerRequestReply
 * first, which holds back those with an older id, and then reach the handler for their type.
 * Sticker lists are turned into choices directly, while lists of sets first give their covers and
 * then cause a request for each whole set. The list and its flags live in the session; the request
 * id, the sets already requested and the choices waiting for a preview live in the shared state.
 */
#include "telegram/TelegramStickers.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

#include <QUuid>
#include <unicode/uchar.h>

namespace {

// TDLib requests.
const QString searchStickersRequest = QStringLiteral("searchStickers");
const QString getRecentStickersRequest = QStringLiteral("getRecentStickers");
const QString getInstalledStickerSetsRequest = QStringLiteral("getInstalledStickerSets");
const QString getTrendingStickerSetsRequest = QStringLiteral("getTrendingStickerSets");
const QString getStickerSetRequest = QStringLiteral("getStickerSet");

// "@extra": every sticker request carries the current request id; two also name a purpose.
const QString stickerExtraKey = QStringLiteral("@extra");
const QString stickerRequestKey = QStringLiteral("sticker_request");
const QString stickerPurposeKey = QStringLiteral("purpose");
const QString stickerSearchPurpose = QStringLiteral("sticker_search");
const QString recentStickersPurpose = QStringLiteral("recent_stickers");

// The sources of the picker.
const QString allStickersSource = QStringLiteral("all");
const QString recentStickersSource = QStringLiteral("recent");
const QString installedStickersSource = QStringLiteral("installed");
const QString trendingStickersSource = QStringLiteral("trending");

// TDLib classes and members read or written here.
const QString stickerTypeRegular = QStringLiteral("stickerTypeRegular");
const QString stickerFormatTgs = QStringLiteral("stickerFormatTgs");
const QString stickerFormatWebm = QStringLiteral("stickerFormatWebm");
const QString stickerErrorType = QStringLiteral("error");
const QString stickerIDKey = QStringLiteral("id");
const QString stickerFileKey = QStringLiteral("sticker");
const QString stickerThumbnailKey = QStringLiteral("thumbnail");
const QString thumbnailFileKey = QStringLiteral("file");
const QString stickerFormatKey = QStringLiteral("format");
const QString stickerEmojiKey = QStringLiteral("emoji");
const QString stickerWidthKey = QStringLiteral("width");
const QString stickerHeightKey = QStringLiteral("height");
const QString stickersKey = QStringLiteral("stickers");
const QString stickerSetsKey = QStringLiteral("sets");
const QString stickerCoversKey = QStringLiteral("covers");
const QString stickerErrorMessageKey = QStringLiteral("message");

// Below this every character is ASCII, whose Emoji property holders (digits, "#", "*") make a
// keyword.
constexpr char32_t firstNonAsciiScalar = 0x80;

QJsonObject regularStickerType() {
  return {{TdlibValues::typeKey, stickerTypeRegular}};
}

bool isAnimatedFormat(const QString &formatType) {
  return formatType == stickerFormatTgs || formatType == stickerFormatWebm;
}

// A missing or unknown format counts as webp. isAnimatedFormat must agree with this, since it
// decides whether the preview is the thumbnail or the sticker file.
StickerFormat stickerFormatOf(const QString &formatType) {
  if (formatType == stickerFormatTgs)
    return StickerFormat::animated;
  if (formatType == stickerFormatWebm)
    return StickerFormat::video;
  return StickerFormat::webp;
}

// The list members of a reply that are objects; other entries count as missing.
QList<QJsonObject> stickerObjects(const QJsonObject &reply, const QString &key) {
  QList<QJsonObject> objects;
  const std::optional<QJsonArray> list = TdlibValues::list(reply.value(key));
  // A missing list and an empty one look the same to the caller, so the handlers test for the list
  // themselves before calling this.
  if (!list)
    return objects;
  objects.reserve(list->size());
  for (const QJsonValue &value : *list) {
    if (value.isObject())
      objects.append(value.toObject());
  }
  return objects;
}

} // namespace

TelegramStickers::TelegramStickers(TelegramSession &session, TelegramSessionState &state,
                                   TelegramSessionHelpers &helpers)
    : session_(session), state_(state), helpers_(helpers) {}

void TelegramStickers::loadStickers(const QString &query, const QString &source) {
  TelegramSessionState &state = state_;
  // A request sender in the state lets requests through even when the session is not ready.
  // Without either, the wait is ended with an error, and the present list and request id are kept.
  if (!session_.isReady() && !state.requestSender) {
    session_.setStickerError(QString::fromLatin1(notConnectedError));
    session_.setRecentStickersLoaded(true);
    return;
  }
  // Has to be set before anything is sent, because requestExtra copies it into each request. From
  // here on, replies to earlier requests no longer match.
  state.stickerRequestID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  session_.setStickerError(std::nullopt);
  session_.setRecentStickersLoaded(false);
  session_.setRecentStickers({});
  // Choices of the previous list must not be filled in by its late downloads, and sets fetched for
  // it have to be fetched again for the new one.
  state.pendingRecentStickers.clear();
  state.requestedStickerSets.clear();

  const QString trimmed = query.trimmed();
  if (!trimmed.isEmpty()) {
    // Exactly one of the two fields is filled: "cat" goes into query with emojis empty, while a
    // text holding an emoji goes into emojis as a whole.
    const bool byEmoji = isEmojiQuery(trimmed);
    session_.send(searchStickersRequest, {{QStringLiteral("sticker_type"), regularStickerType()},
                                          {QStringLiteral("emojis"), byEmoji ? trimmed : QString()},
                                          {QStringLiteral("query"), byEmoji ? QString() : trimmed},
                                          {QStringLiteral("input_language_codes"), QJsonArray{}},
                                          {QStringLiteral("offset"), 0},
                                          {QStringLiteral("limit"), searchLimit},
                                          {stickerExtraKey, requestExtra(stickerSearchPurpose)}});
    return;
  }
  // "all" passes this test and the two below, so three requests go out under one id and their
  // replies gather in the same list, in whatever order they arrive.
  if (source == allStickersSource || source == recentStickersSource) {
    session_.send(getRecentStickersRequest,
                  {{QStringLiteral("is_attached"), false},
                   {stickerExtraKey, requestExtra(recentStickersPurpose)}});
  }
  if (source == allStickersSource || source == installedStickersSource) {
    session_.send(getInstalledStickerSetsRequest,
                  {{QStringLiteral("sticker_type"), regularStickerType()},
                   {stickerExtraKey, requestExtra()}});
  }
  if (source == allStickersSource || source == trendingStickersSource)
    requestTrendingStickers();
}

void TelegramStickers::requestTrendingStickers() {
  session_.send(getTrendingStickerSetsRequest,
                {{QStringLiteral("sticker_type"), regularStickerType()},
                 {QStringLiteral("offset"), 0},
                 {QStringLiteral("limit"), trendingSetLimit},
                 {stickerExtraKey, requestExtra()}});
}

void TelegramStickers::requestStickerSets(const QList<QJsonObject> &sets) {
  QList<QJsonObject> covers;
  // first() must not be asked for more than the list holds, hence the minimum. With 30 sets,
  // covers are taken from the first 20 and whole sets are requested for the first 12.
  for (const QJsonObject &set : sets.first(std::min(sets.size(), coverSetLimit)))
    covers.append(stickerObjects(set, stickerCoversKey));
  // Covers give the picker something to show before the whole sets arrive. The list is reset only
  // if it is empty, so stickers from a reply that came earlier are kept.
  if (!covers.isEmpty())
    prepareStickerChoices(covers, session_.recentStickers().isEmpty());

  TelegramSessionState &state = state_;
  for (const QJsonObject &set : sets.first(std::min(sets.size(), fetchedSetLimit))) {
    const std::optional<qint64> setID = TdlibValues::int64(set.value(stickerIDKey));
    // The same set can be both installed and trending; it is requested once. A skipped set still
    // counts towards the limit: if 3 of the first 12 were already requested, 9 requests are sent,
    // and the 13th set does not move up.
    if (!setID || state.requestedStickerSets.contains(*setID))
      continue;
    state.requestedStickerSets.insert(*setID);
    session_.send(getStickerSetRequest,
                  {{QStringLiteral("set_id"), *setID}, {stickerExtraKey, requestExtra()}});
  }
}

// Turns one reply's stickers into list entries and starts a download for each preview that has no
// local path yet. A sticker without usable ids is skipped and does not stop the rest.
void TelegramStickers::prepareStickerChoices(const QList<QJsonObject> &stickers, bool reset) {
  TelegramSessionState &state = state_;
  if (reset) {
    session_.setRecentStickers({});
    state.pendingRecentStickers.clear();
  }
  // Set before the loop, so that a reply with no usable stickers also ends the wait.
  session_.setRecentStickersLoaded(true);
  for (const QJsonObject &sticker : stickers.first(std::min(stickers.size(), stickersPerReply))) {
    // Tested before each sticker: with 550 entries and a reply of 200 new ones, 50 are added and
    // the rest dropped. At the limit, stickers already listed are no longer updated either.
    if (session_.recentStickers().size() >= listLimit)
      break;
    const std::optional<StickerChoice> choice = stickerChoice(sticker);
    if (!choice)
      continue;
    // Listed even without a path, so the entry takes its place now and not when its download ends.
    addRecentSticker(*choice);
    if (!choice->path.isEmpty())
      continue;
    const std::optional<QJsonObject> preview = stickerPreviewFile(sticker);
    const std::optional<qint64> previewID =
        preview ? TdlibValues::int64(preview->value(stickerIDKey)) : std::nullopt;
    // Without a file id there is nothing to download; the sticker stays listed with an empty path.
    if (!previewID)
      continue;
    // Keyed by the preview's file id, with a list as the value, so several choices can wait for
    // one file. Recorded before the download is requested, so the entry is there when the result
    // comes.
    state.pendingRecentStickers[*previewID].append(*choice);
    helpers_.downloadFile(*previewID);
  }
}

void TelegramStickers::addRecentSticker(const StickerChoice &choice) {
  // Works on a copy and hands the whole list back through the session's setter, so a change is
  // never made behind the session's back.
  QList<StickerChoice> list = session_.recentStickers();
  const auto listed = std::find_if(list.begin(), list.end(), [&choice](const StickerChoice &entry) {
    return entry.id == choice.id;
  });
  // Replacing keeps both the position and the length: a sticker that comes with the recent ones
  // and again with its set stays one entry, where it first appeared.
  if (listed != list.end())
    *listed = choice;
  else
    list.append(choice);
  session_.setRecentStickers(list);
}

std::optional<QJsonObject> TelegramStickers::stickerPreviewFile(const QJsonObject &sticker) {
  const QString formatType = TdlibValues::typeOf(sticker.value(stickerFormatKey));
  if (!isAnimatedFormat(formatType))
    return TdlibValues::object(sticker.value(stickerFileKey));
  const std::optional<QJsonObject> thumbnail =
      TdlibValues::object(sticker.value(stickerThumbnailKey));
  // An animated or video sticker without a thumbnail has no preview, so it is listed without a
  // path and nothing is downloaded.
  if (!thumbnail)
    return std::nullopt;
  return TdlibValues::object(thumbnail->value(thumbnailFileKey));
}

std::optional<StickerChoice> TelegramStickers::stickerChoice(const QJsonObject &sticker) {
  const std::optional<qint64> id = TdlibValues::int64(sticker.value(stickerIDKey));
  const std::optional<QJsonObject> file = TdlibValues::object(sticker.value(stickerFileKey));
  const std::optional<qint64> fileID =
      file ? TdlibValues::int64(file->value(stickerIDKey)) : std::nullopt;
  // Only the two ids are required; every other member falls back to an empty text, zero or the
  // webp format.
  if (!id || !fileID)
    return std::nullopt;
  // The path is that of the preview, while fileID is that of the sticker itself. For an animated
  // sticker with file 10 and thumbnail file 11, fileID is 10 and the path, once there, leads to
  // file 11.
  const std::optional<QJsonObject> preview = stickerPreviewFile(sticker);
  const std::optional<QString> path =
      preview ? TelegramSessionHelpers::completedPath(*preview) : std::nullopt;
  return StickerChoice{
      .id = *id,
      .fileID = *fileID,
      .path = path.value_or(QString()),
      .emoji = TdlibValues::text(sticker.value(stickerEmojiKey)).value_or(QString()),
      .width = TdlibValues::integer(sticker.value(stickerWidthKey)).value_or(0),
      .height = TdlibValues::integer(sticker.value(stickerHeightKey)).value_or(0),
      .format = stickerFormatOf(TdlibValues::typeOf(sticker.value(stickerFormatKey))),
  };
}

bool TelegramStickers::isEmojiQuery(const QString &query) {
  // Many emoji take two UTF-16 units in a QString: U+1F600 is stored as D83D DE00, and neither
  // half has the property. Converting to UCS-4 first tests the whole character.
  for (const char32_t scalar : query.toUcs4()) {
    if (scalar >= firstNonAsciiScalar && u_hasBinaryProperty(UChar32(scalar), UCHAR_EMOJI))
      return true;
  }
  return false;
}

bool TelegramStickers::handleStickerRequestReply(const QJsonObject &reply) {
  const std::optional<QJsonObject> extra = TdlibValues::object(reply.value(stickerExtraKey));
  const std::optional<QString> requestID =
      extra ? TdlibValues::text(extra->value(stickerRequestKey)) : std::nullopt;
  // Not a sticker request's answer, so the dispatcher goes on with it.
  if (!requestID)
    return false;
  // Consumed without effect, errors included: a late failure of an older request must not show up
  // in the new list.
  if (*requestID != state_.stickerRequestID)
    return true;
  // A normal answer to the current request is only let through here; the handler for its type does
  // the work.
  if (TdlibValues::typeOf(reply) != stickerErrorType)
    return false;
  // An error TDLib marks as not for the user still ends the wait, but shows no sentence.
  if (!TdlibValues::isSilentError(reply)) {
    session_.setStickerError(TdlibValues::text(reply.value(stickerErrorMessageKey))
                                 .value_or(QString::fromLatin1(unknownError)));
  }
  // Other requests under the same id may still be answered, and their stickers are added to the
  // list as usual.
  session_.setRecentStickersLoaded(true);
  return true;
}

void TelegramStickers::handleStickers(const QJsonObject &reply) {
  if (!TdlibValues::list(reply.value(stickersKey)))
    return;
  // No reset: several replies to one request build up the list together, and loadStickers has
  // already emptied it.
  prepareStickerChoices(stickerObjects(reply, stickersKey), false);
}

void TelegramStickers::handleStickerSets(const QJsonObject &reply) {
  if (!TdlibValues::list(reply.value(stickerSetsKey)))
    return;
  // Set here because requestStickerSets passes through prepareStickerChoices only when there are
  // covers; a reply without sets or covers would otherwise leave the picker waiting.
  session_.setRecentStickersLoaded(true);
  requestStickerSets(stickerObjects(reply, stickerSetsKey));
}

QJsonObject TelegramStickers::requestExtra(const QString &purpose) const {
  // Reads the id at the time of the call, so requests for sets sent while handling a reply carry
  // the id of the request they belong to.
  QJsonObject extra{{stickerRequestKey, state_.stickerRequestID}};
  if (!purpose.isEmpty())
    extra.insert(stickerPurposeKey, purpose);
  return extra;
}
