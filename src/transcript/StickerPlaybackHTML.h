#pragma once

#include "core/ChatModel.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

class LocalMediaAllowList;

// The small sandboxed frame that plays an animated (gzip-compressed Lottie) or video (WebM)
// sticker inside a transcript. The transcript's markup holds only the frame's address on the
// media scheme; the scheme answers it with a self-contained page that carries the sticker, made
// off the main thread. Still stickers never come here; the page writers show them as images.
namespace StickerPlaybackHTML {

// Where the Lottie player every animated sticker's page inlines is read from.
inline constexpr auto playerScriptResource = ":/Resources/lottie_light.min.js";

inline constexpr qint64 maximumFileSize = 10'000'000;
inline constexpr qint64 maximumAnimationSize = 8'000'000;

// The iframe that plays the sticker of message (its media file, in its sticker format), or
// "<span>Sticker unavailable</span>" when the file is missing, empty or too large (told by its
// size alone: nothing of it is read here). The frame's address is the file's on the media
// scheme, asking for the page that plays it, and names the message, so that each message's frame
// has an address of its own. allowed (when given) lets the page load it, and notes the frame as
// one the app wrote.
QString frame(const Message &message, LocalMediaAllowList *allowed);

// The format a frame's address asks the media scheme to play its file in; none for any other
// address.
std::optional<StickerFormat> frameFormat(const QUrl &url);

// The page the media scheme answers a frame's address with: html() of the file at path, or one
// that says the sticker is unavailable when the file cannot be read, is too large, or needs a
// player that cannot be read. Reads the file: off the main thread.
QByteArray framePage(const QString &path, StickerFormat format,
                     const QString &playerScript = QLatin1String(playerScriptResource));

// The page that plays the sticker's bytes: the Lottie player for animated stickers, a video
// element for every other format. None when the player script cannot be read.
std::optional<QString> html(const QByteArray &data, StickerFormat format,
                            const QString &playerScript = QLatin1String(playerScriptResource));

} // namespace StickerPlaybackHTML
