#include "core/CompactJson.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
// What one UTF-16 unit may take at most once written: a backslash, "u" and four digits.
constexpr qsizetype widestUnit = 6;

// Makes room for `more` bytes at the end of out and returns where they start; the caller
// writes them and then cuts out at where it stopped (finish). The capacity grows by half at a
// time, so that a long run of appends to one array costs what it appends.
char *room(QByteArray &out, qsizetype more) {
  const qsizetype size = out.size();
  const qsizetype needed = size + more;
  if (needed > out.capacity())
    out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
  out.resize(needed);
  return out.data() + size;
}

void finish(QByteArray &out, const char *end) {
  out.resize(end - out.constData());
}

// Writes a character below U+0080, escaped when it needs to be.
char *writeAscii(char *at, char16_t c) {
  if (c >= 0x20 && c != u'"' && c != u'\\') {
    *at++ = char(c);
    return at;
  }
  *at++ = '\\';
  switch (c) {
  case u'"':
    *at++ = '"';
    break;
  case u'\\':
    *at++ = '\\';
    break;
  case u'\b':
    *at++ = 'b';
    break;
  case u'\f':
    *at++ = 'f';
    break;
  case u'\n':
    *at++ = 'n';
    break;
  case u'\r':
    *at++ = 'r';
    break;
  case u'\t':
    *at++ = 't';
    break;
  default:
    *at++ = 'u';
    *at++ = '0';
    *at++ = '0';
    *at++ = hexDigits[c >> 4];
    *at++ = hexDigits[c & 0xf];
  }
  return at;
}

char *writeUtf8(char *at, char32_t code) {
  if (code < 0x800) {
    *at++ = char(0xc0 | (code >> 6));
  } else if (code < 0x10000) {
    *at++ = char(0xe0 | (code >> 12));
    *at++ = char(0x80 | ((code >> 6) & 0x3f));
  } else {
    *at++ = char(0xf0 | (code >> 18));
    *at++ = char(0x80 | ((code >> 12) & 0x3f));
    *at++ = char(0x80 | ((code >> 6) & 0x3f));
  }
  *at++ = char(0x80 | (code & 0x3f));
  return at;
}

} // namespace

namespace CompactJson {

void appendString(QByteArray &out, QStringView text) {
  char *at = room(out, widestUnit * text.size() + 2);
  *at++ = '"';
  const char16_t *from = text.utf16();
  const char16_t *end = from + text.size();
  while (from < end) {
    const char16_t c = *from++;
    if (c < 0x80) {
      at = writeAscii(at, c);
    } else if (QChar::isHighSurrogate(c) && from < end && QChar::isLowSurrogate(*from)) {
      at = writeUtf8(at, QChar::surrogateToUcs4(c, *from++));
    } else if (QChar::isSurrogate(c)) {
      // Unpaired: escaped, as UTF-8 cannot hold it.
      *at++ = '\\';
      *at++ = 'u';
      for (const int shift : {12, 8, 4, 0})
        *at++ = hexDigits[(c >> shift) & 0xf];
    } else {
      at = writeUtf8(at, c);
    }
  }
  *at++ = '"';
  finish(out, at);
}

void appendString(QByteArray &out, const CompactText &text) {
  if (!text.isLatin1()) {
    appendString(out, text.utf16());
    return;
  }
  const QByteArrayView latin1 = text.latin1();
  char *at = room(out, widestUnit * latin1.size() + 2);
  *at++ = '"';
  for (const char byte : latin1) {
    const auto c = char16_t(uchar(byte));
    at = c >= 0x80 ? writeUtf8(at, c) : writeAscii(at, c);
  }
  *at++ = '"';
  finish(out, at);
}

void appendDouble(QByteArray &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Whole numbers a double holds exactly (up to 2^53) are written without exponent, as
  // QJsonDocument writes them.
  constexpr double largestExact = 9007199254740992.0;
  const double magnitude = std::fabs(value);
  const bool whole = magnitude <= largestExact && std::floor(magnitude) == magnitude;
  out += QByteArray::number(value, whole ? 'f' : 'g', QLocale::FloatingPointShortest);
}

void appendInteger(QByteArray &out, qint64 value) {
  out += QByteArray::number(value);
}

void appendBool(QByteArray &out, bool value) {
  out += value ? QByteArrayView("true") : QByteArrayView("false");
}

namespace {

// `,"name":` (without the comma when first).
void writeName(QByteArray &out, QLatin1StringView name, bool first) {
  char *at = room(out, name.size() + 4);
  if (!first)
    *at++ = ',';
  *at++ = '"';
  std::memcpy(at, name.data(), size_t(name.size()));
  at += name.size();
  *at++ = '"';
  *at++ = ':';
  finish(out, at);
}

} // namespace

void ObjectWriter::name(QLatin1StringView name) {
  writeName(out_, name, first_);
  first_ = false;
}

ObjectWriter &ObjectWriter::member(QLatin1StringView name, double value) {
  this->name(name);
  appendDouble(out_, value);
  return *this;
}

ObjectWriter &ObjectWriter::member(QLatin1StringView name, qint64 value) {
  this->name(name);
  appendInteger(out_, value);
  return *this;
}

ObjectWriter &ObjectWriter::member(QLatin1StringView name, bool value) {
  this->name(name);
  appendBool(out_, value);
  return *this;
}

ObjectWriter &ObjectWriter::member(QLatin1StringView name, const QString &value) {
  this->name(name);
  appendString(out_, value);
  return *this;
}

ObjectWriter &ObjectWriter::member(QLatin1StringView name, const CompactText &value) {
  this->name(name);
  appendString(out_, value);
  return *this;
}

} // namespace CompactJson
