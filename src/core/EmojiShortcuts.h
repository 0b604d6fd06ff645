#pragma once

#include <QList>
#include <QString>

// Text emoticons the composer turns into system emoji while the "unicode" emoticon pack is
// chosen. Order matters: longer forms come before the forms they contain (":-)" before ":)"),
// and ":party:" before ":p" so that the word survives.
struct EmojiShortcut {
  QString shortcut;
  QString emoji;
};

const QList<EmojiShortcut> &emojiShortcutTable();

// Applies every row in order, each a case-sensitive literal replacement of all occurrences,
// the output of one row feeding the next.
QString applyEmojiShortcutTable(QString text);
