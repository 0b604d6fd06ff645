#include "conversation/EmojiHighlighter.h"

#include "core/EmojiFont.h"

#include <QTextDocument>

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void EmojiHighlighter::highlightBlock(const QString &text) {
  for (const QTextLayout::FormatRange &range : emojiFormats(text, document()->defaultFont()))
    setFormat(range.start, range.length, range.format);
}
