#include "conversation/EmojiHighlighter.h"

#include "conversation/EmojiGlyphCache.h"
#include "core/EmojiFont.h"

#include <QElapsedTimer>
#include <QGlyphRun>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Marks the ranges whose emoji paintBlock() draws.
constexpr int emojiSequenceProperty = QTextFormat::UserProperty + 1;

// The stand-in for an emoji sequence: the document's font alone (no other font is asked for a
// glyph it lacks, the colour emoji font least of all; the line keeps the text's height), drawn in
// no colour, each sequence (one grapheme, one cluster of the layout) given the spacing that makes
// it as wide as the colour font draws it.
QTextCharFormat standInFormat(const QFont &base, qreal spacing) {
  QFont font = base;
  font.setStyleStrategy(QFont::StyleStrategy(base.styleStrategy() | QFont::NoFontMerging));
  QTextCharFormat format;
  format.setFont(font);
  format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  format.setFontLetterSpacing(spacing);
  format.setForeground(Qt::transparent);
  format.setProperty(emojiSequenceProperty, true);
  return format;
}

// How wide the stand-in lays out a sequence with no spacing.
qreal standInAdvance(const QString &sequence, const QFont &base) {
  QTextLayout layout(sequence);
  layout.setFormats({{0, int(sequence.size()), standInFormat(base, 0)}});
  return EmojiGlyphCache::oneLineWidth(layout);
}

// The spacing of each sequence, for the base font last asked for. Most sequences are one or two
// code points (a pictograph, a flag, a pictograph and its selector or skin tone): those are
// looked up by their code points, without a string made for each occurrence.
class Spacings {
public:
  static Spacings &forFont(const QFont &base) {
    thread_local Spacings spacings;
    if (!spacings.known_ || spacings.base_ != base) {
      spacings = Spacings();
      spacings.known_ = true;
      spacings.base_ = base;
    }
    return spacings;
  }

  // The format of sequences with the given spacing, made once.
  const QTextCharFormat &format(qreal spacing) {
    auto found = formats_.constFind(spacing);
    if (found != formats_.constEnd())
      return *found;
    return *formats_.insert(spacing, standInFormat(base_, spacing));
  }

  qreal of(QStringView sequence) {
    const std::optional<quint64> short_ = shortKey(sequence);
    if (short_) {
      auto found = byCodePoints_.constFind(*short_);
      if (found != byCodePoints_.constEnd())
        return *found;
    } else {
      auto found = bySequence_.constFind(sequence.toString());
      if (found != bySequence_.constEnd())
        return *found;
    }
    const QString text = sequence.toString();
    if (!mayMeasure())
      return estimate(text);
    const qreal spacing = measure(text);
    if (short_)
      byCodePoints_.insert(*short_, spacing);
    else
      bySequence_.insert(text, spacing);
    return spacing;
  }

private:
  // One or two code points packed in one number.
  static std::optional<quint64> shortKey(QStringView sequence) {
    quint64 key = 0;
    int count = 0;
    for (qsizetype position = 0; position < sequence.size(); ++count) {
      if (count == 2)
        return std::nullopt;
      char32_t codePoint = sequence[position].unicode();
      if (sequence[position].isHighSurrogate() && position + 1 < sequence.size() &&
          sequence[position + 1].isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(sequence[position], sequence[position + 1]);
        ++position;
      }
      ++position;
      key |= quint64(codePoint) << (count == 0 ? 32 : 0);
    }
    return key;
  }

  // Measuring a sequence lays it out in the colour emoji font, which decodes its images: a text
  // of sequences joined at random, each of its own kind, would take that time for each of them.
  // Past this much measuring in a second, a sequence not yet measured is estimated, and measured
  // at a later highlighting.
  static constexpr qint64 measuringBudgetNs = 200'000'000;
  static constexpr qint64 measuringWindowNs = 1'000'000'000;

  bool mayMeasure() {
    if (!window_.isValid() || window_.nsecsElapsed() > measuringWindowNs) {
      window_.start();
      measuredNs_ = 0;
    }
    return measuredNs_ < measuringBudgetNs;
  }

  qreal measure(const QString &sequence) {
    QElapsedTimer timer;
    timer.start();
    const qreal spacing =
        EmojiGlyphCache::instance().advance(sequence, base_) - standInAdvance(sequence, base_);
    measuredNs_ += timer.nsecsElapsed();
    return spacing;
  }

  // As wide as its pictographs side by side, as the colour font draws a sequence it holds no
  // glyph for (what binds and what modifies them takes no room).
  qreal estimate(const QString &sequence) {
    if (pictographWidth_ < 0)
      pictographWidth_ =
          EmojiGlyphCache::instance().advance(QString::fromUtf8("\U0001F600"), base_);
    int pictographs = 0;
    for (const char32_t codePoint : sequence.toUcs4())
      pictographs += isPictograph(codePoint);
    return std::max(1, pictographs) * pictographWidth_ - standInAdvance(sequence, base_);
  }

  static bool isPictograph(char32_t codePoint) {
    constexpr char32_t joiner = 0x200D, selector = 0xFE0F, keycap = 0x20E3;
    const bool skinTone = codePoint >= 0x1F3FB && codePoint <= 0x1F3FF;
    const bool tag = codePoint >= 0xE0020 && codePoint <= 0xE007F;
    return isEmojiPart(codePoint) && codePoint != joiner && codePoint != selector &&
           codePoint != keycap && !skinTone && !tag;
  }

  bool known_ = false;
  QFont base_;
  QHash<qreal, QTextCharFormat> formats_;
  QHash<quint64, qreal> byCodePoints_;
  QHash<QString, qreal> bySequence_;
  QElapsedTimer window_;
  qint64 measuredNs_ = 0;
  qreal pictographWidth_ = -1;
};

} // namespace

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void EmojiHighlighter::highlightBlock(const QString &text) {
  for (const QTextLayout::FormatRange &range : standIns(text, document()->defaultFont()))
    setFormat(range.start, range.length, range.format);
}

QList<QTextLayout::FormatRange> EmojiHighlighter::standIns(QStringView text, const QFont &base) {
  QList<QTextLayout::FormatRange> standIns;
  const QList<QTextLayout::FormatRange> colourRanges = emojiFormats(text, base);
  if (colourRanges.isEmpty())
    return standIns;
  Spacings &spacings = Spacings::forFont(base);
  // Neighbouring sequences as wide as each other share one range.
  qsizetype rangeStart = -1;
  qsizetype rangeEnd = -1;
  qreal rangeSpacing = 0;
  const auto flush = [&] {
    if (rangeStart >= 0)
      standIns.append({int(rangeStart), int(rangeEnd - rangeStart), spacings.format(rangeSpacing)});
    rangeStart = -1;
  };
  for (const QTextLayout::FormatRange &range : colourRanges) {
    const QStringView run = text.sliced(range.start, range.length);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run.data(), int(run.size()));
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
      const qsizetype from = range.start + start;
      const qsizetype to = range.start + end;
      const qreal spacing = spacings.of(text.sliced(from, to - from));
      if (rangeStart >= 0 && (rangeEnd != from || rangeSpacing != spacing))
        flush();
      if (rangeStart < 0) {
        rangeStart = from;
        rangeSpacing = spacing;
      }
      rangeEnd = to;
      start = end;
    }
  }
  flush();
  return standIns;
}

QList<QTextLayout::FormatRange>
EmojiHighlighter::selectionsOver(const QTextBlock &block,
                                 const QList<QTextLayout::FormatRange> &selections) {
  const QTextLayout *layout = block.layout();
  if (selections.isEmpty() || !layout)
    return selections;
  QList<QTextLayout::FormatRange> drawn = selections;
  for (const QTextLayout::FormatRange &selection : selections) {
    if (!selection.format.hasProperty(QTextFormat::ForegroundBrush))
      continue;
    QTextCharFormat hidden = selection.format;
    hidden.setForeground(Qt::transparent);
    const int selectionEnd = selection.start + selection.length;
    for (const QTextLayout::FormatRange &range : layout->formats()) {
      if (!range.format.hasProperty(emojiSequenceProperty))
        continue;
      const int from = std::max(range.start, selection.start);
      const int to = std::min(range.start + range.length, selectionEnd);
      if (from < to)
        drawn.append({from, to - from, hidden});
    }
  }
  return drawn;
}

void EmojiHighlighter::paintBlock(QPainter &painter, const QTextBlock &block,
                                  const QPointF &topLeft, const QRectF &exposed,
                                  const QList<QTextLayout::FormatRange> &selections,
                                  const QColor &tint) {
  if (const QTextLayout *layout = block.layout())
    paintLayout(painter, *layout, block.text(), block.document()->defaultFont(), topLeft, exposed,
                selections, tint);
}

void EmojiHighlighter::paintLayout(QPainter &painter, const QTextLayout &layout,
                                   const QString &text, const QFont &base, const QPointF &topLeft,
                                   const QRectF &exposed,
                                   const QList<QTextLayout::FormatRange> &selections,
                                   const QColor &tint) {
  const QList<QTextLayout::FormatRange> ranges = layout.formats();
  if (ranges.isEmpty())
    return;
  EmojiGlyphCache &cache = EmojiGlyphCache::instance();
  const qreal ratio = painter.device()->devicePixelRatioF();
  const qreal ascent = cache.ascent(base);
  for (int index = 0; index < layout.lineCount(); ++index) {
    const QTextLine line = layout.lineAt(index);
    const QRectF lineArea = line.rect().translated(topLeft);
    if (lineArea.bottom() < exposed.top())
      continue;
    if (lineArea.top() > exposed.bottom())
      break;
    const qsizetype lineStart = line.textStart();
    const qsizetype lineEnd = lineStart + line.textLength();
    const qreal baseline = lineArea.top() + line.ascent();
    for (const QTextLayout::FormatRange &range : ranges) {
      if (!range.format.hasProperty(emojiSequenceProperty))
        continue;
      const qsizetype from = std::max<qsizetype>(range.start, lineStart);
      const qsizetype to = std::min<qsizetype>(range.start + range.length, lineEnd);
      if (from >= to)
        continue;
      // Where the range starts on the line, from its glyphs (asking the line for the position
      // of each sequence would read the whole block's text each time); each sequence is then as
      // wide as its image, the first one on the right in a run from right to left.
      qreal x = std::numeric_limits<qreal>::max();
      bool rightToLeft = false;
      for (const QGlyphRun &glyphs : line.glyphRuns(int(from), int(to - from))) {
        for (const QPointF &position : glyphs.positions())
          x = std::min(x, position.x());
        rightToLeft = rightToLeft || glyphs.isRightToLeft();
      }
      if (x == std::numeric_limits<qreal>::max())
        continue;
      x += topLeft.x() + layout.position().x();
      QStringList sequences;
      const QStringView run = QStringView(text).sliced(from, to - from);
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run.data(), int(run.size()));
      qsizetype start = 0;
      for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        sequences.append(text.sliced(from + start, end - start));
        start = end;
      }
      if (rightToLeft)
        std::reverse(sequences.begin(), sequences.end());
      qsizetype sequenceStart = rightToLeft ? to : from;
      for (const QString &sequence : std::as_const(sequences)) {
        if (x > exposed.right())
          break;
        if (rightToLeft)
          sequenceStart -= sequence.size();
        const bool selected = std::any_of(
            selections.cbegin(), selections.cend(), [&](const QTextLayout::FormatRange &s) {
              return s.format.hasProperty(QTextFormat::BackgroundBrush) &&
                     s.start < sequenceStart + sequence.size() &&
                     sequenceStart < s.start + s.length;
            });
        painter.drawImage(QPointF(x, baseline - ascent),
                          selected ? cache.tinted(sequence, base, ratio, tint)
                                   : cache.image(sequence, base, ratio));
        x += cache.advance(sequence, base);
        if (!rightToLeft)
          sequenceStart += sequence.size();
      }
    }
  }
}
