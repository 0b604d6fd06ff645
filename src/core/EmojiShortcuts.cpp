#include "core/EmojiShortcuts.h"

#include "core/TextDifference.h"

#include <algorithm>

const QList<EmojiShortcut> &emojiShortcutTable() {
  static const QList<EmojiShortcut> table = {
      {QStringLiteral(":-)"), QStringLiteral("\U0001F642")},
      {QStringLiteral(":)"), QStringLiteral("\U0001F642")},
      {QStringLiteral(":-("), QStringLiteral("\U0001F641")},
      {QStringLiteral(":("), QStringLiteral("\U0001F641")},
      {QStringLiteral(";-)"), QStringLiteral("\U0001F609")},
      {QStringLiteral(";)"), QStringLiteral("\U0001F609")},
      {QStringLiteral(":-D"), QStringLiteral("\U0001F604")},
      {QStringLiteral(":D"), QStringLiteral("\U0001F604")},
      {QStringLiteral(":-P"), QStringLiteral("\U0001F61B")},
      {QStringLiteral(":P"), QStringLiteral("\U0001F61B")},
      {QStringLiteral(":-p"), QStringLiteral("\U0001F61B")},
      {QStringLiteral(":party:"), QStringLiteral("\U0001F389")},
      {QStringLiteral(":p"), QStringLiteral("\U0001F61B")},
      {QStringLiteral(":-O"), QStringLiteral("\U0001F62E")},
      {QStringLiteral(":O"), QStringLiteral("\U0001F62E")},
      {QStringLiteral("<3"), QStringLiteral("\u2764\uFE0F")},
      {QStringLiteral(":thumbsup:"), QStringLiteral("\U0001F44D")},
      {QStringLiteral(":clap:"), QStringLiteral("\U0001F44F")},
      {QStringLiteral(":fire:"), QStringLiteral("\U0001F525")},
  };
  return table;
}

QString applyEmojiShortcutTable(QString text) {
  for (const EmojiShortcut &row : emojiShortcutTable())
    text.replace(row.shortcut, row.emoji, Qt::CaseSensitive);
  return text;
}

QString applyEmojiShortcutTable(const QString &text, const QString &shortcutFree) {
  // Emoji are not ASCII and every shortcut is: a replacement never makes a shortcut of the
  // characters around it. So a shortcut in text overlaps what differs from shortcutFree, and lies
  // within the longest shortcut's length of it.
  static const qsizetype reach = [] {
    qsizetype longest = 0;
    for (const EmojiShortcut &row : emojiShortcutTable())
      longest = std::max(longest, row.shortcut.size());
    return longest - 1;
  }();
  const qsizetype prefix = TextDifference::commonPrefix(text, shortcutFree);
  const qsizetype suffix = TextDifference::commonSuffix(
      text, shortcutFree, std::min(text.size(), shortcutFree.size()) - prefix);
  const qsizetype from = std::max<qsizetype>(0, prefix - reach);
  const qsizetype to = std::min(text.size(), text.size() - suffix + reach);
  if (to <= from)
    return text;
  const QString changed = text.sliced(from, to - from);
  const QString replaced = applyEmojiShortcutTable(changed);
  if (replaced == changed)
    return text;
  QString result;
  result.reserve(from + replaced.size() + text.size() - to);
  result.append(QStringView(text).first(from))
      .append(replaced)
      .append(QStringView(text).sliced(to));
  return result;
}
