#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A composer document holds a paragraph longer than pieceLength as blocks of about that length
// joined by seams: block breaks that are no part of the text, told from the user's line breaks
// by their character format. Qt lays a block out whole at each change of it, so a key in a
// paragraph of a quarter of a million units laid all of them out again; in pieces it lays out
// one piece. The document's text without its seams is the text (text()): its other block breaks
// and line separators read as line breaks, every other unit as the document holds it (a no-break
// space stays one); positions in the text and in the document are mapped by the seams before
// them. A seam is kept by undo and redo as the character it is, and a line break typed or pasted
// is never one.
namespace ParagraphSeams {

// The longest piece of a paragraph a paste or a text set into the field leaves in one block (a
// piece ends after a space where one is near, and never inside a character).
inline constexpr qsizetype pieceLength = 4096;

// Whether the break before block is a seam.
bool isSeam(const QTextBlock &block);
// Inserts text at the cursor in a plain format, its paragraphs cut into pieces (with what its
// first line joins in the cursor's block).
void insert(QTextCursor &cursor, QStringView text);
// The document's text, and the part of it in [from, to) of the document, without the seams.
QString text(const QTextDocument &document);
QString text(const QTextDocument &document, int from, int to);

class Mirror;

// The places of a document's seams in its text, in order: a map between the text's and the
// document's positions, true until the document changes.
class Map {
public:
  explicit Map(const QTextDocument &document);
  // The map of the document the mirror follows, without reading the document.
  explicit Map(const Mirror &mirror);
  qsizetype textPosition(int documentPosition) const;
  // Where a place of the text is in the document; at a seam, before it or after it.
  int documentPosition(qsizetype textPosition, bool afterSeam = true) const;

private:
  // The text's position of each seam.
  QList<qsizetype> seams_;
};

// A document's text without its seams, kept as the document changes: each change reads only the
// part of the document it replaced, where reading the whole text at each key of a text of
// megabytes took most of the key's time. True once the document has told of its last change
// (contentsChange), never inside an edit block.
class Mirror {
public:
  const QString &text() const { return text_; }
  // The document's change as QTextDocument::contentsChange tells it: the document's characters
  // [position, position + removed) were replaced by [position, position + added).
  void update(const QTextDocument &document, int position, int removed, int added);
  // The text the next change leaves, where whoever makes it knows it (a paste): that change then
  // reads only the document's breaks, not its text. Unset, each change reads what it put in.
  // A text with a unit the document keeps otherwise (a carriage return, a line or paragraph
  // separator) is not taken.
  void expect(std::optional<QString> text);
  // Takes text for its own where it equals the text it holds: the same text, shared, which a
  // later comparison with it tells equal without reading it.
  void adopt(const QString &text);
  // The document positions of the seams, in order.
  const QList<int> &seams() const { return seams_; }

private:
  QString text_;
  QList<int> seams_;
  std::optional<QString> expected_;
};

} // namespace ParagraphSeams
