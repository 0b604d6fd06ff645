#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// One received IRC line taken apart: source, command word and parameters, and its message
// tags as they came (read one by one with tag()); nothing here knows what a command means.
struct IRCLine {
  QString prefix;
  QString command;
  QStringList params;
  QString tags{}; // without the leading "@"

  // The text of one line without CR LF; none when it has no command, or when a tag section or
  // a prefix is not followed by a space.
  static std::optional<IRCLine> parse(QStringView line);
  // Whether the text of a line is a server's numeric reply without tags (a prefix, then three
  // digits), read without taking it apart.
  static bool isNumericReply(QStringView line);

  // The prefix up to its first "!": a user's nickname, or a server's name.
  QString nickname() const;
  // The value of the tag with this key, unescaped ("" for a tag without one); none when the line
  // has no such tag.
  std::optional<QString> tag(QStringView key) const;

  bool operator==(const IRCLine &) const = default;
};
