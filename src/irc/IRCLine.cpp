#include "irc/IRCLine.h"

std::optional<IRCLine> IRCLine::parse(QStringView line) {
  QStringView rest = line;
  if (rest.startsWith(u'@')) {
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0)
      return std::nullopt;
    rest = rest.mid(space + 1);
  }

  IRCLine parsed;
  if (rest.startsWith(u':')) {
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0)
      return std::nullopt;
    parsed.prefix = rest.mid(1, space - 1).toString();
    rest = rest.mid(space + 1);
  }

  QStringList words;
  while (true) {
    qsizetype start = 0;
    while (start < rest.size() && rest[start] == u' ')
      ++start;
    rest = rest.mid(start);
    if (rest.isEmpty())
      break;
    if (rest.startsWith(u':')) {
      words.append(rest.mid(1).toString());
      break;
    }
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0) {
      words.append(rest.toString());
      break;
    }
    words.append(rest.left(space).toString());
    rest = rest.mid(space + 1);
  }

  if (words.isEmpty())
    return std::nullopt;
  parsed.command = words.takeFirst().toUpper();
  parsed.params = std::move(words);
  return parsed;
}

QString IRCLine::nickname() const {
  const qsizetype bang = prefix.indexOf(u'!');
  return bang < 0 ? prefix : prefix.left(bang);
}
