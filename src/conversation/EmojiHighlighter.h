#pragma once

#include <QSyntaxHighlighter>

// Gives the emoji of a text document the colour emoji font, leaving the rest of the text in the
// document's own font: a text font that happens to hold a black-and-white glyph for an emoji
// would otherwise win over the colour one (core/EmojiFont.h).
class EmojiHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit EmojiHighlighter(QTextDocument *document);

protected:
  void highlightBlock(const QString &text) override;
};
