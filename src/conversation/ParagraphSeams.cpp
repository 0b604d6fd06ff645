#include "conversation/ParagraphSeams.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <utility>

namespace ParagraphSeams {

namespace {

constexpr int seamProperty = QTextFormat::UserProperty + 7;
// How far back from a piece's longest end a space is looked for.
constexpr qsizetype spaceReach = 256;
// How far either side of a piece's end a character's end is looked for.
constexpr qsizetype characterReach = 64;

QTextCharFormat seamFormat() {
  QTextCharFormat format;
  format.setProperty(seamProperty, true);
  return format;
}

// Where a piece of line that starts at start and may reach end ends: after the last space
// within reach, or else at the last end of a character before end.
qsizetype pieceEnd(QStringView text, qsizetype start, qsizetype end) {
  for (qsizetype i = end; i > std::max(start, end - spaceReach); --i)
    if (text[i - 1] == u' ')
      return i;
  const qsizetype from = std::max(start, end - characterReach);
  const QStringView window = text.sliced(from, std::min(text.size(), end + characterReach) - from);
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, window.data(), int(window.size()));
  characters.setPosition(int(end - from));
  if (characters.isAtBoundary() || characters.toPreviousBoundary() > 0) {
    if (from + characters.position() > start)
      return from + characters.position();
  }
  // A character longer than the reach (marks stacked without end) is cut, but never a pair.
  return text[end].isLowSurrogate() ? end - 1 : end;
}

// A unit of the document as its text reads it: a line's end, of a block or within one, and a
// frame's marks are line breaks; every other unit reads as the document holds it (a no-break
// space stays one, as typed or pasted).
QChar plainUnit(QChar unit) {
  switch (unit.unicode()) {
  case 0xFDD0: // the start and the end of a frame
  case 0xFDD1:
  case QChar::ParagraphSeparator:
  case QChar::LineSeparator:
    return u'\n';
  default:
    return unit;
  }
}

// The document's units, each as its text reads it.
QString plainText(const QTextDocument &document) {
  QString text = document.toRawText();
  for (auto unit = text.begin(); unit != text.end(); ++unit)
    *unit = plainUnit(*unit);
  return text;
}

// Whether blocks are seams, told by their character format's index in the document: a document
// holds few formats, and a block's index is read without making its format. (A block's state
// would not do: a block outlives the break before it where an edit takes that break away.)
class SeamFormats {
public:
  bool isSeam(const QTextBlock &block) {
    const int index = block.charFormatIndex();
    auto known = std::find_if(known_.cbegin(), known_.cend(),
                              [index](const auto &entry) { return entry.first == index; });
    if (known != known_.cend())
      return known->second;
    const bool seam = ParagraphSeams::isSeam(block);
    known_.append({index, seam});
    return seam;
  }

private:
  QVarLengthArray<std::pair<int, bool>, 8> known_;
};

// Whether the document has ever held a seam: its formats, which it keeps for as long as it
// lives, are few, and most documents never held one.
bool mayHoldSeams(const QTextDocument &document) {
  const QList<QTextFormat> formats = document.allFormats();
  return std::any_of(formats.cbegin(), formats.cend(),
                     [](const QTextFormat &format) { return format.hasProperty(seamProperty); });
}

} // namespace

bool isSeam(const QTextBlock &block) {
  return block.charFormat().hasProperty(seamProperty);
}

void insert(QTextCursor &cursor, QStringView text) {
  const QTextCharFormat plain;
  cursor.removeSelectedText();
  // Where the line being written starts in text (before it, for what the cursor's block holds
  // before the cursor), and how much of text is in the document.
  qsizetype lineStart = -qsizetype(cursor.positionInBlock());
  qsizetype written = 0;
  for (qsizetype next = 0;;) {
    const qsizetype newline = text.indexOf(u'\n', next);
    const qsizetype lineEnd = newline < 0 ? text.size() : newline;
    // The last piece of a line is half as long as the others to half as long again.
    while (lineEnd - lineStart > pieceLength + pieceLength / 2) {
      const qsizetype cut = pieceEnd(text, written, std::max(lineStart + pieceLength, written + 1));
      cursor.insertText(text.sliced(written, cut - written).toString(), plain);
      cursor.insertBlock(cursor.blockFormat(), seamFormat());
      written = cut;
      lineStart = cut;
    }
    if (newline < 0)
      break;
    next = newline + 1;
    lineStart = next;
  }
  if (written < text.size())
    cursor.insertText(text.sliced(written).toString(), plain);
}

QString text(const QTextDocument &document) {
  const QString whole = plainText(document);
  if (!mayHoldSeams(document))
    return whole;
  QString text;
  qsizetype written = 0;
  SeamFormats formats;
  for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
    if (!formats.isSeam(block))
      continue;
    const qsizetype seam = block.position() - 1;
    if (written == 0)
      text.reserve(whole.size());
    text += QStringView(whole).sliced(written, seam - written);
    written = seam + 1;
  }
  if (written == 0)
    return whole;
  text += QStringView(whole).sliced(written);
  return text;
}

QString text(const QTextDocument &document, int from, int to) {
  QString text;
  const QString whole = plainText(document);
  from = std::clamp(from, 0, int(whole.size()));
  to = std::clamp(to, from, int(whole.size()));
  text.reserve(to - from);
  int written = from;
  SeamFormats formats;
  for (QTextBlock block = document.findBlock(from).next();
       block.isValid() && block.position() <= to; block = block.next()) {
    if (!formats.isSeam(block))
      continue;
    // The seam is the break just before the block.
    const int seam = block.position() - 1;
    text += QStringView(whole).sliced(written, seam - written);
    written = seam + 1;
  }
  text += QStringView(whole).sliced(written, to - written);
  return text;
}

Map::Map(const QTextDocument &document) {
  if (!mayHoldSeams(document))
    return;
  qsizetype seams = 0;
  SeamFormats formats;
  for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next())
    if (formats.isSeam(block)) {
      seams_.append(block.position() - 1 - seams);
      ++seams;
    }
}

Map::Map(const Mirror &mirror) {
  seams_.reserve(mirror.seams().size());
  for (qsizetype before = 0; before < mirror.seams().size(); ++before)
    seams_.append(mirror.seams()[before] - before);
}

qsizetype Map::textPosition(int documentPosition) const {
  // A seam at text position s is the document's character s + (the seams before it).
  qsizetype before = 0;
  while (before < seams_.size() && seams_[before] + before < documentPosition)
    ++before;
  return documentPosition - before;
}

int Map::documentPosition(qsizetype textPosition, bool afterSeam) const {
  const auto end = afterSeam ? std::upper_bound(seams_.cbegin(), seams_.cend(), textPosition)
                             : std::lower_bound(seams_.cbegin(), seams_.cend(), textPosition);
  return int(textPosition + (end - seams_.cbegin()));
}

void Mirror::update(const QTextDocument &document, int position, int removed, int added) {
  // The document's last block break is no part of its text, and a change of the whole
  // document is told with it.
  const int oldEnd = int(text_.size() + seams_.size());
  const int newEnd = document.characterCount() - 1;
  const int from = std::clamp(position, 0, oldEnd);
  const int removedTo = std::clamp(position + removed, from, oldEnd);
  const int addedTo = std::clamp(position + added, from, std::max(from, newEnd));
  const auto first = std::lower_bound(seams_.cbegin(), seams_.cend(), from);
  const auto last = std::lower_bound(first, seams_.cend(), removedTo);
  const qsizetype seamsBefore = first - seams_.cbegin();
  const qsizetype textFrom = from - seamsBefore;
  const qsizetype textRemoved = (removedTo - from) - (last - first);
  // What the change put in, read block by block, and the seams among its breaks.
  const std::optional<QString> expected = std::exchange(expected_, std::nullopt);
  QString inserted;
  if (!expected)
    inserted.reserve(addedTo - from);
  QList<int> insertedSeams;
  SeamFormats formats;
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= addedTo;
       block = block.next()) {
    const int start = block.position();
    // The break before the block, at start - 1, is in the change.
    if (start > from) {
      if (formats.isSeam(block))
        insertedSeams.append(start - 1);
      else
        inserted += u'\n';
    }
    if (expected)
      continue;
    const QString text = block.text();
    const int begin = std::max(from, start) - start;
    const int end = std::min<int>(addedTo - start, int(text.size()));
    if (end <= begin)
      continue;
    const qsizetype at = inserted.size();
    inserted += QStringView(text).sliced(begin, end - begin);
    for (auto unit = inserted.begin() + at; unit != inserted.end(); ++unit)
      *unit = plainUnit(*unit);
  }
  if (!expected)
    text_.replace(textFrom, textRemoved, inserted);
  // The seams after the change move with it.
  const int moved = addedTo - removedTo;
  const qsizetype lastIndex = last - seams_.cbegin();
  for (qsizetype i = lastIndex; i < seams_.size(); ++i)
    seams_[i] += moved;
  seams_.remove(seamsBefore, lastIndex - seamsBefore);
  for (qsizetype i = 0; i < insertedSeams.size(); ++i)
    seams_.insert(seamsBefore + i, insertedSeams[i]);
  if (!expected)
    return;
  // The text expected is taken only as long as the document's; else it is read afresh.
  text_ = expected->size() + seams_.size() == newEnd ? *expected : ParagraphSeams::text(document);
}

void Mirror::expect(std::optional<QString> text) {
  const auto keptOtherwise = [](QChar unit) { return unit == u'\r' || plainUnit(unit) != unit; };
  if (text && std::any_of(text->cbegin(), text->cend(), keptOtherwise))
    text.reset();
  expected_ = std::move(text);
}

void Mirror::adopt(const QString &text) {
  if (text == text_)
    text_ = text;
}

} // namespace ParagraphSeams
