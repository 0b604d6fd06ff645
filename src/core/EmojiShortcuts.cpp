#include "core/EmojiShortcuts.h"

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
