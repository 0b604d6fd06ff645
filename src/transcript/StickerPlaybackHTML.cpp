#include "transcript/StickerPlaybackHTML.h"

#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrlQuery>
#include <algorithm>
#include <array>

namespace {

constexpr auto stickerPlaybackUnavailable = "<span>Sticker unavailable</span>";

// What a frame's address asks of the media scheme: its file played in this format, and which
// message's frame it is.
constexpr auto stickerPlaybackFormatKey = "sticker";
constexpr auto stickerPlaybackFrameKey = "frame";
constexpr qsizetype stickerPlaybackFrameNameBytes = 12;
constexpr std::array<std::pair<StickerFormat, const char *>, 2> stickerPlaybackFormats = {{
    {StickerFormat::animated, "animated"},
    {StickerFormat::video, "video"},
}};

// The page can reach nothing outside itself: its own inline scripts and styles and the sticker
// carried in data URLs.
constexpr auto stickerPlaybackHead =
    "<!doctype html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
    "'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; media-src "
    "data: blob:; connect-src 'none'\">\n"
    "<style>html,body,#sticker{margin:0;width:100%;height:100%;overflow:hidden;background:"
    "transparent}body{color:gray;font:12px system-ui}video{width:100%;height:100%;object-fit:"
    "contain;pointer-events:none}</style></head>\n";

// Unpacks the gzip-compressed animation (stopping once it grows past the limit) and hands it to
// the player. The player swallows errors in animation data it cannot set up: it then reports an
// "error" event (before loadAnimation returns, so it shows as an animation that never loaded).
constexpr auto stickerPlaybackProgram = R"((async () => {
  const sticker = document.getElementById('sticker');
  const unavailable = () => { sticker.textContent = 'Sticker unavailable'; };
  try {
    const bytes = Uint8Array.from(atob('%1'), (c) => c.charCodeAt(0));
    const reader = new Blob([bytes]).stream()
      .pipeThrough(new DecompressionStream('gzip')).getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > %2) {
        await reader.cancel();
        throw new Error('Too large');
      }
      chunks.push(value);
    }
    const joined = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      joined.set(chunk, at);
      at += chunk.length;
    }
    const animationData = JSON.parse(new TextDecoder().decode(joined));
    const animation = lottie.loadAnimation({
      container: sticker, renderer: 'svg', loop: true, autoplay: true, animationData,
    });
    const failed = () => {
      animation.destroy();
      unavailable();
    };
    if (!animation.isLoaded) failed();
    else animation.addEventListener('error', failed);
  } catch (error) {
    unavailable();
  }
})();)";

// The message a frame plays the sticker of, named within the page: its identity, hashed so that
// the address stays short whatever the message's id.
QString stickerPlaybackFrameName(const Message &message) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString &part : {message.id, message.sender.id.toString(), message.timestamp}) {
    const QByteArray bytes = part.toUtf8();
    hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
  }
  return QString::fromLatin1(hash.result().first(stickerPlaybackFrameNameBytes).toHex());
}

std::optional<QString> stickerPlaybackPlayer(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString script = utf8.decode(file.readAll());
  if (utf8.hasError() || file.error() != QFileDevice::NoError)
    return std::nullopt;
  return script;
}

} // namespace

namespace StickerPlaybackHTML {

QString frame(const Message &message, LocalMediaAllowList *allowed) {
  if (!message.mediaPath)
    return QLatin1String(stickerPlaybackUnavailable);
  const QString &path = *message.mediaPath;
  const StickerFormat format = message.stickerFormat;
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable() || file.size() == 0 || file.size() > maximumFileSize)
    return QLatin1String(stickerPlaybackUnavailable);
  const auto named = std::find_if(stickerPlaybackFormats.cbegin(), stickerPlaybackFormats.cend(),
                                  [format](const auto &each) { return each.first == format; });
  // A still sticker that strays here is played as a video, like every format but animated.
  const char *formatName =
      named != stickerPlaybackFormats.cend() ? named->second : stickerPlaybackFormats.back().second;
  QUrl address = allowed ? allowed->allow(path) : LocalMediaUrls::url(path);
  QUrlQuery query;
  query.addQueryItem(QLatin1String(stickerPlaybackFormatKey), QLatin1String(formatName));
  query.addQueryItem(QLatin1String(stickerPlaybackFrameKey), stickerPlaybackFrameName(message));
  address.setQuery(query);
  if (allowed)
    allowed->noteFrame(address);
  return QStringLiteral("<iframe class='animated-sticker' title='Animated sticker' "
                        "sandbox='allow-scripts' scrolling='no' style='display:block;width:160px;"
                        "height:160px;border:0;pointer-events:none' src='") +
         address.toString(QUrl::FullyEncoded) + QStringLiteral("'></iframe>");
}

std::optional<StickerFormat> frameFormat(const QUrl &url) {
  if (!LocalMediaUrls::filePath(url))
    return std::nullopt;
  const QString asked = QUrlQuery(url).queryItemValue(QLatin1String(stickerPlaybackFormatKey));
  for (const auto &[format, name] : stickerPlaybackFormats)
    if (asked == QLatin1String(name))
      return format;
  return std::nullopt;
}

QByteArray framePage(const QString &path, StickerFormat format, const QString &playerScript) {
  QFile file(path);
  // Reading stops one byte past the limit, so an oversized file is never read whole.
  std::optional<QString> page;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray data = file.read(maximumFileSize + 1);
    if (file.error() == QFileDevice::NoError && data.size() <= maximumFileSize)
      page = html(data, format, playerScript);
  }
  if (!page)
    page = QLatin1String(stickerPlaybackHead) + QStringLiteral("<body>") +
           QLatin1String(stickerPlaybackUnavailable) + QStringLiteral("</body></html>");
  return page->toUtf8();
}

std::optional<QString> html(const QByteArray &data, StickerFormat format,
                            const QString &playerScript) {
  const QString encoded = QString::fromLatin1(data.toBase64());
  QString body;
  if (format == StickerFormat::animated) {
    const std::optional<QString> player = stickerPlaybackPlayer(playerScript);
    if (!player)
      return std::nullopt;
    body = QStringLiteral("<script>") + *player + QStringLiteral("</script><script>") +
           QString::fromLatin1(stickerPlaybackProgram).arg(encoded).arg(maximumAnimationSize) +
           QStringLiteral("</script>");
  } else {
    body = QStringLiteral("<video autoplay loop muted playsinline src='data:video/webm;base64,") +
           encoded + QStringLiteral("'></video>");
  }
  const QString stickerStyle =
      format == StickerFormat::video ? QStringLiteral("display:none") : QString();
  return QLatin1String(stickerPlaybackHead) + QStringLiteral("<body><div id=\"sticker\" style=\"") +
         stickerStyle + QStringLiteral("\"></div>") + body + QStringLiteral("</body></html>");
}

} // namespace StickerPlaybackHTML
