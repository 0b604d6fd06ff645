#pragma once

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <memory>
#include <optional>

class EmojiTextLine;
class EmoticonPackManager;
class QTextDocument;

// What the chat rows draw again and again, prepared once: avatars (round, at their size and the
// screen's pixel ratio), keyed by picture path and its modification time, text and symbol; the
// networks' logos; previews with their emoticon pictures, keyed by text and the pack's revision,
// or their emoji in colour.
class ChatRowPictures {
public:
  static constexpr int avatarCacheSize = 512;
  static constexpr int previewCacheSize = 4096;
  // An avatar's pixmap reaches this far around its disc, for the shadow below it.
  static constexpr qreal avatarShadowMargin = 5;
  static constexpr qreal avatarShadowOffset = 2;
  static constexpr qreal avatarShadowAlpha = 0.12;

  explicit ChatRowPictures(EmoticonPackManager &emoticons);
  ~ChatRowPictures();

  // The avatar with its shadow, avatarShadowMargin larger than the disc on every side.
  QPixmap avatar(const QString &text, const std::optional<QString> &symbol,
                 const std::optional<QString> &path, qreal side, qreal pixelRatio);
  // The logo of a chat's network fitted into its square (the Jabber artwork drawn larger), or
  // its symbol in symbolColor when the logo cannot be read.
  QPixmap logo(bool jabber, bool irc, qreal pixelRatio, const QColor &symbolColor);
  // A symbol drawn square at its point size, in one colour.
  QPixmap symbol(const QString &name, qreal pointSize, const QColor &color, qreal pixelRatio);
  // The preview laid out on one line in font, its emoji in colour; a text without emoticon
  // pictures gives nothing (colourEmoji or plain text then).
  std::shared_ptr<QTextDocument> preview(const QString &text, const QFont &font);
  // A text without pictures on one line in font with its emoji in colour (drawn from the emoji
  // glyph cache), cut off with an ellipsis where it would be wider than width; a text without
  // emoji gives nothing (the row draws plain text, elided by the text font, then).
  std::shared_ptr<const EmojiTextLine> colourEmoji(const QString &text, const QFont &font,
                                                   qreal width);

  // How many avatars were drawn anew, for tests and benchmarks.
  qint64 avatarsDrawn() const { return avatarsDrawn_; }

private:
  // An empty one-line document in font that draws the pack's pictures.
  static std::shared_ptr<QTextDocument> lineDocument(const QFont &font);

  EmoticonPackManager &emoticons_;
  QCache<QString, QPixmap> avatars_;
  QHash<QString, QPixmap> logos_;
  QHash<QString, QPixmap> symbols_;
  QCache<QString, std::shared_ptr<QTextDocument>> previews_;
  QCache<QString, std::shared_ptr<const EmojiTextLine>> emojiLines_;
  qint64 avatarsDrawn_ = 0;
};
