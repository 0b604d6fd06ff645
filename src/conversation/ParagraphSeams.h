#pragma once

#include <QList>
#include <QString>
#include <QStringView>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A composer document holds a paragraph longer than pieceLength as blocks of about that length
// joined by seams: block breaks that are no part of the text, told from the user's line breaks
// by their character format. Qt lays a block out whole at each change of it, so a key in a
// paragraph of a quarter of a million units laid all of them out again; in pieces it lays out
// one piece. The document's text without its seams is the text (text()); positions in the text
// and in the document are mapped by the seams before them. A seam is kept by undo and redo as
// the character it is, and a line break typed or pasted is never one.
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

// The places of a document's seams in its text, in order: a map between the text's and the
// document's positions, true until the document changes.
class Map {
public:
  explicit Map(const QTextDocument &document);
  qsizetype textPosition(int documentPosition) const;
  // Where a place of the text is in the document; at a seam, before it or after it.
  int documentPosition(qsizetype textPosition, bool afterSeam = true) const;

private:
  // The text's position of each seam.
  QList<qsizetype> seams_;
};

} // namespace ParagraphSeams
