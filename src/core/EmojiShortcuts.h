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

// The same result for a text that grew out of shortcutFree, a text holding no shortcut (what the
// table gave back before): only the part that differs from it, widened by the longest shortcut
// on either side, can hold one, and only that part is looked at. A composer of megabytes costs a
// keystroke as much as a short one.
QString applyEmojiShortcutTable(const QString &text, const QString &shortcutFree);
