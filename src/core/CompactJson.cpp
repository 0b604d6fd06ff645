#include "core/CompactJson.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// The escape of a character below U+0080 that needs one, or nothing.
bool appendEscape(QByteArray &out, char16_t c) {
  if (c >= 0x20 && c != u'"' && c != u'\\')
    return false;
  out += '\\';
  switch (c) {
  case u'"':
    out += '"';
    break;
  case u'\\':
    out += '\\';
    break;
  case u'\b':
    out += 'b';
    break;
  case u'\f':
    out += 'f';
    break;
  case u'\n':
    out += 'n';
    break;
  case u'\r':
    out += 'r';
    break;
  case u'\t':
    out += 't';
    break;
  default:
    out += "u00";
    out += hexDigits[c >> 4];
    out += hexDigits[c & 0xf];
  }
  return true;
}

void appendUtf8(QByteArray &out, char32_t code) {
  if (code < 0x800) {
    out += char(0xc0 | (code >> 6));
  } else if (code < 0x10000) {
    out += char(0xe0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3f));
  } else {
    out += char(0xf0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3f));
    out += char(0x80 | ((code >> 6) & 0x3f));
  }
  out += char(0x80 | (code & 0x3f));
}

} // namespace

namespace CompactJson {

void appendString(QByteArray &out, QStringView text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char16_t *at = text.utf16();
  const char16_t *end = at + text.size();
  while (at < end) {
    const char16_t c = *at++;
    if (c < 0x80) {
      if (!appendEscape(out, c))
        out += char(c);
    } else if (QChar::isHighSurrogate(c) && at < end && QChar::isLowSurrogate(*at)) {
      appendUtf8(out, QChar::surrogateToUcs4(c, *at++));
    } else if (QChar::isSurrogate(c)) {
      // Unpaired: escaped, as UTF-8 cannot hold it.
      out += "\\u";
      for (const int shift : {12, 8, 4, 0})
        out += hexDigits[(c >> shift) & 0xf];
    } else {
      appendUtf8(out, c);
    }
  }
  out += '"';
}

void appendString(QByteArray &out, const CompactText &text) {
  if (!text.isLatin1()) {
    appendString(out, text.utf16());
    return;
  }
  const QByteArrayView latin1 = text.latin1();
  out.reserve(out.size() + latin1.size() + 2);
  out += '"';
  for (const char byte : latin1) {
    const auto c = char16_t(uchar(byte));
    if (c >= 0x80)
      appendUtf8(out, c);
    else if (!appendEscape(out, c))
      out += byte;
  }
  out += '"';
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

void appendName(QByteArray &out, QLatin1StringView name) {
  out += '"';
  out += QByteArrayView(name.data(), name.size());
  out += "\":";
}

void ObjectWriter::name(QLatin1StringView name) {
  if (!first_)
    out_ += ',';
  first_ = false;
  appendName(out_, name);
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
