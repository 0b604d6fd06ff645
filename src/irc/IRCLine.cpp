/*
 * Cuts a line from the front using views: an optional tag section, an optional prefix, then words,
 * of which the first becomes the command and the rest its parameters. ":nick!u@h PRIVMSG #c :hi
 * there" yields the command "PRIVMSG" and the parameters "#c" and "hi there". The accessors work
 * later on the kept prefix and tag text, so a tag is searched for and unescaped only when asked
 * for.
 */
#include "irc/IRCLine.h"

std::optional<IRCLine> IRCLine::parse(QStringView line) {
  QStringView rest = line;
  QStringView tags;
  if (rest.startsWith(u'@')) {
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0)
      return std::nullopt;
    tags = rest.mid(1, space - 1);
    rest = rest.mid(space + 1);
  }

  IRCLine parsed;
  parsed.tags = tags.toString();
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
    // Runs of spaces count as one separator, so they never produce empty words.
    while (start < rest.size() && rest[start] == u' ')
      ++start;
    rest = rest.mid(start);
    if (rest.isEmpty())
      break;
    // A word that opens with a colon takes the rest of the line, spaces included, and ends the
    // loop; a lone colon gives an empty last parameter.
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

  // Reached when only spaces or nothing follow the tags and prefix; takeFirst() below needs at
  // least one word.
  if (words.isEmpty())
    return std::nullopt;
  parsed.command = words.takeFirst().toUpper();
  parsed.params = std::move(words);
  return parsed;
}

bool IRCLine::isNumericReply(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  if (!line.startsWith(u':') || space < 0 || line.size() < space + 5 ||
      (line.size() > space + 4 && line.at(space + 4) != u' '))
    return false;
  for (qsizetype i = space + 1; i <= space + 3; ++i)
    if (!line.at(i).isDigit())
      return false;
  return true;
}

QString IRCLine::nickname() const {
  const qsizetype bang = prefix.indexOf(u'!');
  return bang < 0 ? prefix : prefix.left(bang);
}

std::optional<QString> IRCLine::tag(QStringView key) const {
  for (const QStringView entry : QStringView(tags).tokenize(u';')) {
    const qsizetype equals = entry.indexOf(u'=');
    if (entry.left(equals < 0 ? entry.size() : equals) != key)
      continue;
    if (equals < 0)
      return QString();
    // The escapes of a tag's value: "\:" is ";", "\s" a space, "\r" and "\n" CR and LF, a
    // backslash before anything else stands for that character, and a lone one at the end for
    // nothing.
    const QStringView value = entry.mid(equals + 1);
    QString unescaped;
    unescaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
      if (value[i] != u'\\') {
        unescaped.append(value[i]);
        continue;
      }
      // Stepping onto the escaped character uses it up together with its backslash, so two
      // backslashes followed by "s" give one backslash and an "s", not a space.
      if (++i == value.size())
        break;
      switch (value[i].unicode()) {
      case ':':
        unescaped.append(u';');
        break;
      case 's':
        unescaped.append(u' ');
        break;
      case 'r':
        unescaped.append(u'\r');
        break;
      case 'n':
        unescaped.append(u'\n');
        break;
      default:
        unescaped.append(value[i]);
      }
    }
    return unescaped;
  }
  return std::nullopt;
}
