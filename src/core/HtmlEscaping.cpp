#include "core/HtmlEscaping.h"

#include <array>
#include <cstddef>

namespace HtmlEscaping {

namespace {

// The entity of a unit that HTML text and attribute values cannot hold as it is; null for others.
const char *htmlEntity(char16_t unit) {
  switch (unit) {
  case u'&':
    return "&amp;";
  case u'<':
    return "&lt;";
  case u'>':
    return "&gt;";
  case u'"':
    return "&quot;";
  case u'\'':
    return "&#39;";
  default:
    return nullptr;
  }
}

} // namespace

QString html(const QString &text) {
  // One pass to measure, one to write: message texts can be long.
  qsizetype length = text.size();
  for (const QChar unit : text)
    if (const char *entity = htmlEntity(unit.unicode()))
      length += qsizetype(qstrlen(entity)) - 1;
  if (length == text.size())
    return text;
  QString escaped(length, Qt::Uninitialized);
  QChar *out = escaped.data();
  for (const QChar unit : text) {
    if (const char *entity = htmlEntity(unit.unicode())) {
      while (*entity)
        *out++ = QLatin1Char(*entity++);
    } else {
      *out++ = unit;
    }
  }
  return escaped;
}

namespace {

// How a unit below 0x80 is written in a script-string literal: as itself (0), as a backslash and
// the letter given, or as a \u escape ('u'). JSON's escapes, and \u escapes for what could end a
// script element or an attribute.
constexpr std::array<char, 0x80> scriptAsciiForms = [] {
  std::array<char, 0x80> forms{};
  for (char16_t unit = 0; unit < 0x20; ++unit)
    forms[unit] = 'u';
  for (const char unit : {'<', '>', '&', '\''})
    forms[std::size_t(unit)] = 'u';
  forms['"'] = '"';
  forms['\\'] = '\\';
  forms['\b'] = 'b';
  forms['\f'] = 'f';
  forms['\n'] = 'n';
  forms['\r'] = 'r';
  forms['\t'] = 't';
  return forms;
}();

constexpr qsizetype scriptUnicodeEscapeWidth = 6;

// Above 0x7f: the line and paragraph separators (which end a line in older engines) and a lone
// half of a surrogate pair (which reaches the page as the very unit it was) take a \u escape.
bool scriptNeedsUnicodeEscape(char16_t unit) {
  return unit == 0x2028 || unit == 0x2029 || QChar::isSurrogate(unit);
}

bool scriptIsPair(const QChar *units, qsizetype index, qsizetype size) {
  return QChar::isHighSurrogate(units[index].unicode()) && index + 1 < size &&
         units[index + 1].isLowSurrogate();
}

} // namespace

QString scriptString(const QString &text) {
  // Whole pages go through here on every transcript update: one pass measures the literal, a
  // second writes it into a string of exactly that size.
  static constexpr char hexDigits[] = "0123456789abcdef";
  const qsizetype size = text.size();
  const QChar *units = text.constData();
  qsizetype length = size + 2;
  for (qsizetype index = 0; index < size; ++index) {
    const char16_t unit = units[index].unicode();
    if (unit < 0x80) {
      const char form = scriptAsciiForms[unit];
      if (form)
        length += form == 'u' ? scriptUnicodeEscapeWidth - 1 : 1;
    } else if (scriptIsPair(units, index, size)) {
      ++index;
    } else if (scriptNeedsUnicodeEscape(unit)) {
      length += scriptUnicodeEscapeWidth - 1;
    }
  }
  QString literal(length, Qt::Uninitialized);
  QChar *out = literal.data();
  const auto unicodeEscape = [&out](char16_t unit) {
    *out++ = u'\\';
    *out++ = u'u';
    for (int shift = 12; shift >= 0; shift -= 4)
      *out++ = QLatin1Char(hexDigits[(unit >> shift) & 0xf]);
  };
  *out++ = u'"';
  for (qsizetype index = 0; index < size; ++index) {
    const char16_t unit = units[index].unicode();
    if (unit < 0x80) {
      const char form = scriptAsciiForms[unit];
      if (!form) {
        *out++ = QChar(unit);
      } else if (form == 'u') {
        unicodeEscape(unit);
      } else {
        *out++ = u'\\';
        *out++ = QLatin1Char(form);
      }
    } else if (scriptIsPair(units, index, size)) {
      *out++ = units[index];
      *out++ = units[++index];
    } else if (scriptNeedsUnicodeEscape(unit)) {
      unicodeEscape(unit);
    } else {
      *out++ = QChar(unit);
    }
  }
  *out = u'"';
  return literal;
}

} // namespace HtmlEscaping
