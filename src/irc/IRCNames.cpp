#include "irc/IRCNames.h"

#include "core/InputText.h"

#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// Names are judged by the characters a user sees (extended grapheme clusters), not by code
// units: "#" with a combining accent is one character and not a prefix.
QList<QStringView> characters(const QString &text) {
  QList<QStringView> result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() != -1) {
    const qsizetype end = finder.position();
    result.append(QStringView(text).mid(start, end - start));
    start = end;
  }
  return result;
}

bool isPrefix(QStringView character) {
  return character.size() == 1 && QLatin1String(IRCNames::channelPrefixes).contains(character[0]);
}

// A separator of the channel field: "," or a character made only of blanks (CR LF is one
// character). A blank carrying a combining mark stays in its piece, where validity checks see
// it, rather than being dropped along with the mark.
bool isSeparator(QStringView character) {
  if (character == u",")
    return true;
  if (character.isEmpty())
    return false;
  for (const char32_t scalar : character.toUcs4())
    if (!InputText::isBlank(scalar))
      return false;
  return true;
}

} // namespace

namespace IRCNames {

namespace {

struct NamedMapping {
  const char *name;
  CaseMapping mapping;
};

constexpr NamedMapping namedMappings[] = {
    {"rfc1459", CaseMapping::rfc1459},
    {"strict-rfc1459", CaseMapping::strictRfc1459},
    {"ascii", CaseMapping::ascii},
};

// An ASCII character's folded form; only whole characters map, and in ASCII every character
// but CR LF stands alone.
constexpr char16_t foldedAscii(char16_t c, CaseMapping mapping) {
  if (c >= u'A' && c <= u'Z')
    return c + (u'a' - u'A');
  if (mapping == CaseMapping::ascii)
    return c;
  switch (c) {
  case u'[':
    return u'{';
  case u']':
    return u'}';
  case u'\\':
    return u'|';
  case u'^':
    return mapping == CaseMapping::rfc1459 ? u'~' : c;
  default:
    return c;
  }
}

// Folds the ASCII characters of the name one by one and leaves every other one as it is: the
// whole of the strict and ASCII rules, and the RFC 1459 rule for an ASCII name.
QString foldedCodeUnits(const QString &name, CaseMapping mapping) {
  qsizetype first = -1; // the first character that changes
  for (qsizetype i = 0; i < name.size() && first < 0; ++i) {
    const char16_t c = name[i].unicode();
    if (c < 0x80 && foldedAscii(c, mapping) != c)
      first = i;
  }
  if (first < 0)
    return name;
  QString result = name;
  char16_t *data = reinterpret_cast<char16_t *>(result.data());
  for (qsizetype i = first; i < result.size(); ++i)
    if (data[i] < 0x80)
      data[i] = foldedAscii(data[i], mapping);
  return result;
}

bool isAscii(const QString &name) {
  return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

std::optional<CaseMapping> caseMapping(QStringView announced) {
  for (const NamedMapping &entry : namedMappings)
    if (announced == QLatin1String(entry.name))
      return entry.mapping;
  return std::nullopt;
}

const char *caseMappingName(CaseMapping mapping) {
  for (const NamedMapping &entry : namedMappings)
    if (entry.mapping == mapping)
      return entry.name;
  return namedMappings[0].name;
}

QString folded(const QString &name, CaseMapping mapping) {
  if (mapping != CaseMapping::rfc1459 || isAscii(name))
    return foldedCodeUnits(name, mapping);
  QString result = name.toLower();
  // Only a character that is exactly one of the four maps; a bracket followed by a combining
  // mark is another character and keeps its bracket.
  const QList<QStringView> parts = characters(result);
  QString mapped;
  mapped.reserve(result.size());
  for (const QStringView character : parts) {
    if (character == u"[")
      mapped += u'{';
    else if (character == u"]")
      mapped += u'}';
    else if (character == u"\\")
      mapped += u'|';
    else if (character == u"^")
      mapped += u'~';
    else
      mapped += character;
  }
  return mapped;
}

bool validChannel(const QString &name) {
  // In ASCII every code unit is a character of its own (CR LF aside, which fails anyway).
  if (isAscii(name)) {
    if (name.size() < 2 || name.size() > 200 || !isPrefix(QStringView(name).first(1)))
      return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
      return c.unicode() <= 0x20 || c == u'\x7F' || c == u',' || c == u':';
    });
  }
  const QList<QStringView> parts = characters(name);
  if (parts.size() < 2)
    return false;
  if (name.toUtf8().size() > 200)
    return false;
  if (!isPrefix(parts.first()))
    return false;
  for (const char32_t scalar : name.toUcs4()) {
    if (InputText::isBlank(scalar) || scalar < 0x20 || scalar == 0x7F || scalar == U',' ||
        scalar == U':')
      return false;
  }
  return true;
}

QStringList channels(const QString &field) {
  QStringList result;
  QSet<QString> seen;
  QString piece;
  auto finish = [&] {
    if (piece.isEmpty())
      return;
    const QList<QStringView> parts = characters(piece);
    QString name = isPrefix(parts.first()) ? piece : QStringLiteral("#") + piece;
    const QString key = folded(name);
    if (!seen.contains(key)) {
      seen.insert(key);
      result.append(name);
    }
    piece.clear();
  };
  for (const QStringView character : characters(field)) {
    if (isSeparator(character))
      finish();
    else
      piece += character;
  }
  finish();
  return result;
}

bool safe(const QString &text) {
  for (const QChar c : text)
    if (c == u'\0' || c == u'\n' || c == u'\r')
      return false;
  return true;
}

} // namespace IRCNames
