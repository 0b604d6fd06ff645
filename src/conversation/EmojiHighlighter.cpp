#include "conversation/EmojiHighlighter.h"

#include "core/EmojiFont.h"

#include <QTextDocument>

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void EmojiHighlighter::highlightBlock(const QString &text) {
  const QTextCharFormat emoji = emojiCharFormat(document()->defaultFont());
  for (const EmojiRun &run : emojiRuns(text))
    setFormat(int(run.start), int(run.length), emoji);
}
