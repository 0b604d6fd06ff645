#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <memory>
#include <optional>

class EmoticonPackManager;
class QTextDocument;

// What the chat rows draw again and again, prepared once: avatars (round, at their size and the
// screen's pixel ratio), keyed by picture path and its modification time, text and symbol; the
// networks' logos; previews with their emoticon pictures, keyed by text and the pack's revision.
class ChatRowPictures {
public:
  static constexpr int avatarCacheSize = 512;
  static constexpr int previewCacheSize = 1024;

  explicit ChatRowPictures(EmoticonPackManager &emoticons);
  ~ChatRowPictures();

  QPixmap avatar(const QString &text, const std::optional<QString> &symbol,
                 const std::optional<QString> &path, qreal side, qreal pixelRatio);
  // The logo of "Telegram", "Jabber" or "IRC"; nothing when it cannot be read.
  const std::optional<QImage> &logo(const QString &protocolName);
  // The preview laid out on one line in font; a text without emoticon pictures gives nothing
  // (the row draws plain text then).
  std::shared_ptr<QTextDocument> preview(const QString &text, const QFont &font);

  // How many avatars were drawn anew, for tests and benchmarks.
  qint64 avatarsDrawn() const { return avatarsDrawn_; }

private:
  EmoticonPackManager &emoticons_;
  QCache<QString, QPixmap> avatars_;
  QHash<QString, std::optional<QImage>> logos_;
  QCache<QString, std::shared_ptr<QTextDocument>> previews_;
  qint64 avatarsDrawn_ = 0;
};
