#pragma once

#include <QSyntaxHighlighter>

// Gives the emoji of a text document the colour emoji font, leaving the rest of the text in the
// document's own font: a text font that happens to hold a black-and-white glyph for an emoji
// would otherwise win over the colour one, and the emoji would not look as the transcript
// shows them.
class EmojiHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit EmojiHighlighter(QTextDocument *document);

  // Whether the code point belongs to an emoji as written: the emoji blocks and the joiners,
  // selectors and keycap marks that bind an emoji sequence together.
  static bool isEmojiPart(char32_t codePoint);

protected:
  void highlightBlock(const QString &text) override;
};
