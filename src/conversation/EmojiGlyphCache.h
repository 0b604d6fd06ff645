#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

class QTextLayout;

// Emoji sequences drawn in the colour emoji font once per sequence and size, then reused. The
// colour emoji font's glyphs are compressed images that the font engine decodes again each time
// text in it is measured or drawn, so a text of thousands of emoji laid out in that font costs
// thousands of decodings at every layout; measured and drawn through this cache it costs one per
// distinct sequence.
class EmojiGlyphCache {
public:
  // How much of the selection's colour lies over a selected emoji.
  static constexpr qreal selectionTintAlpha = 0.5;

  // The cache of the calling thread (fonts and images are made on the thread that uses them).
  static EmojiGlyphCache &instance();

  // How wide the colour emoji font draws the sequence at base's size.
  qreal advance(const QString &sequence, const QFont &base);
  // The sequence drawn in colour at base's size for the device pixel ratio, from the left end of
  // its advance; the baseline lies ascent(base) below its top.
  QImage image(const QString &sequence, const QFont &base, qreal devicePixelRatio);
  // The image with tint laid over it, half through, as a selection shows what it takes in.
  QImage tinted(const QString &sequence, const QFont &base, qreal devicePixelRatio,
                const QColor &tint);
  // How wide a layout draws its text on one line without a bound.
  static qreal oneLineWidth(QTextLayout &layout);
  // How far above the baseline the colour emoji font reaches at base's size.
  qreal ascent(const QFont &base);
  // How many times the colour emoji font has measured or drawn a sequence (each time decodes its
  // images): once per sequence and size for each, however often it is shown.
  qsizetype decodings() const { return decodings_; }

private:
  struct SizeEntry {
    QFont colour;
    qreal ascent = 0;
    qreal height = 0;
    QHash<QString, qreal> advances;
  };
  SizeEntry &entryFor(const QFont &base);

  QHash<int, SizeEntry> sizes_;
  qsizetype decodings_ = 0;
  // Images by sequence, pixel size and pixel ratio; bounded in bytes (a text may hold sequences
  // without end).
  QCache<QString, QImage> images_{32 * 1024 * 1024};
};
