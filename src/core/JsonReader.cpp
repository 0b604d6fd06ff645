#include "core/JsonReader.h"

#include <charconv>

namespace {

constexpr QByteArrayView utf8ByteOrderMark = "\xEF\xBB\xBF";

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// What a two-character escape stands for; 0 for a character no escape may follow with.
char16_t escapedCharacter(char kind) {
  struct Escape {
    char kind;
    char16_t character;
  };
  static constexpr Escape escapes[] = {{'"', u'"'},  {'\\', u'\\'}, {'/', u'/'},  {'b', u'\b'},
                                       {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'}, {'t', u'\t'}};
  for (const Escape &escape : escapes)
    if (escape.kind == kind)
      return escape.character;
  return 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The code unit of the four hex digits at `at`, or -1.
int hexUnit(const char *at) {
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexDigit(at[i]);
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0.
int utf8SequenceLength(const uchar *at, const uchar *end) {
  const uchar lead = at[0];
  int length = 0;
  uchar low = 0x80;
  uchar high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;
  }
  if (end - at < length || at[1] < low || at[1] > high)
    return 0;
  for (int i = 2; i < length; ++i)
    if ((at[i] & 0xC0) != 0x80)
      return 0;
  return length;
}

char32_t utf8CodePoint(const uchar *at, int length) {
  static constexpr uchar leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t point = at[0] & leadBits[length];
  for (int i = 1; i < length; ++i)
    point = (point << 6) | (at[i] & 0x3F);
  return point;
}

} // namespace

JsonReader::JsonReader(QByteArrayView json)
    : begin_(json.data()), at_(json.data()), end_(json.data() + json.size()) {
  if (json.startsWith(utf8ByteOrderMark))
    at_ += utf8ByteOrderMark.size();
}

void JsonReader::fail(const QString &what) {
  if (failed_)
    return;
  failed_ = true;
  error_ = what;
}

void JsonReader::failAt(qsizetype at, const char *what) {
  fail(QStringLiteral("%1 at byte %2").arg(QLatin1StringView(what)).arg(at));
}

void JsonReader::skipWhitespace() {
  while (at_ < end_ && isWhitespace(*at_))
    ++at_;
}

bool JsonReader::expectValue(const char *what) {
  if (failed_)
    return false;
  skipWhitespace();
  if (at_ < end_)
    return true;
  failAt(at_ - begin_, what);
  return false;
}

bool JsonReader::enter(char open, const char *what) {
  if (!expectValue(what))
    return false;
  if (*at_ != open) {
    failAt(at_ - begin_, what);
    return false;
  }
  if (depth_ == maxDepth) {
    failAt(at_ - begin_, "nesting too deep");
    return false;
  }
  ++depth_;
  ++at_;
  opened_ = true;
  return true;
}

bool JsonReader::enterObject() {
  return enter('{', "an object expected");
}
bool JsonReader::enterArray() {
  return enter('[', "an array expected");
}

bool JsonReader::next(char close) {
  if (failed_)
    return false;
  skipWhitespace();
  if (at_ == end_) {
    failAt(at_ - begin_, close == '}' ? "an unterminated object" : "an unterminated array");
    return false;
  }
  if (*at_ == close) {
    ++at_;
    --depth_;
    opened_ = false;
    return false;
  }
  if (!opened_) {
    if (*at_ != ',') {
      failAt(at_ - begin_, "a comma expected");
      return false;
    }
    ++at_;
  }
  opened_ = false;
  return true;
}

bool JsonReader::nextElement() {
  return next(']');
}

bool JsonReader::nextMember(String *name) {
  if (!next('}'))
    return false;
  const std::optional<String> read = string();
  if (!read)
    return false;
  skipWhitespace();
  if (at_ == end_ || *at_ != ':') {
    failAt(at_ - begin_, "a colon expected");
    return false;
  }
  ++at_;
  *name = *read;
  return true;
}

std::optional<JsonReader::String> JsonReader::string() {
  if (!expectValue("a string expected"))
    return std::nullopt;
  if (*at_ != '"') {
    failAt(at_ - begin_, "a string expected");
    return std::nullopt;
  }
  const char *start = ++at_;
  bool plain = true;
  while (at_ < end_) {
    // Most characters are ordinary ones, passed over in a tight loop.
    while (at_ < end_ && *at_ != '"' && *at_ != '\\' && uchar(*at_) < 0x80)
      ++at_;
    if (at_ == end_)
      break;
    if (*at_ == '"') {
      const String read{QByteArrayView(start, at_ - start), plain};
      ++at_;
      return read;
    }
    plain = false;
    if (*at_ == '\\') {
      const qsizetype left = end_ - at_;
      const bool unit = left >= 6 && at_[1] == 'u' && hexUnit(at_ + 2) >= 0;
      if (!unit && (left < 2 || !escapedCharacter(at_[1]))) {
        failAt(at_ - begin_, "an invalid escape");
        return std::nullopt;
      }
      at_ += unit ? 6 : 2;
      continue;
    }
    const int length = utf8SequenceLength(reinterpret_cast<const uchar *>(at_),
                                          reinterpret_cast<const uchar *>(end_));
    if (!length) {
      failAt(at_ - begin_, "invalid UTF-8 in a string");
      return std::nullopt;
    }
    at_ += length;
  }
  failAt(start - 1 - begin_, "an unterminated string");
  return std::nullopt;
}

std::optional<double> JsonReader::number() {
  if (!expectValue("a number expected"))
    return std::nullopt;
  const char *start = at_;
  const char *at = at_;
  const auto digits = [&] {
    const char *first = at;
    while (at < end_ && isDigit(*at))
      ++at;
    return at > first;
  };
  if (at < end_ && *at == '-')
    ++at;
  bool valid = at < end_ && isDigit(*at);
  if (valid && *at == '0')
    ++at;
  else
    valid = valid && digits();
  if (valid && at < end_ && *at == '.') {
    ++at;
    valid = digits();
  }
  if (valid && at < end_ && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at < end_ && (*at == '+' || *at == '-'))
      ++at;
    valid = digits();
  }
  if (!valid) {
    failAt(start - begin_, "a number expected");
    return std::nullopt;
  }
  double value = 0;
  const std::from_chars_result read = std::from_chars(start, at, value);
  if (read.ec != std::errc() || read.ptr != at) {
    failAt(start - begin_, "a number out of range");
    return std::nullopt;
  }
  at_ = at;
  return value;
}

bool JsonReader::literal(QLatin1StringView word) {
  if (QByteArrayView(at_, end_ - at_).startsWith(QByteArrayView(word.data(), word.size()))) {
    at_ += word.size();
    return true;
  }
  failAt(at_ - begin_, "an invalid value");
  return false;
}

std::optional<bool> JsonReader::boolean() {
  if (!expectValue("true or false expected"))
    return std::nullopt;
  if (*at_ == 't')
    return literal(QLatin1StringView("true")) ? std::optional(true) : std::nullopt;
  if (*at_ == 'f')
    return literal(QLatin1StringView("false")) ? std::optional(false) : std::nullopt;
  failAt(at_ - begin_, "true or false expected");
  return std::nullopt;
}

bool JsonReader::null() {
  if (!expectValue("a value expected") || *at_ != 'n')
    return false;
  return literal(QLatin1StringView("null"));
}

JsonReader::Type JsonReader::peek() {
  if (failed_)
    return Type::none;
  skipWhitespace();
  if (at_ == end_)
    return Type::none;
  switch (*at_) {
  case '{':
    return Type::object;
  case '[':
    return Type::array;
  case '"':
    return Type::string;
  case 't':
  case 'f':
    return Type::boolean;
  case 'n':
    return Type::null;
  default:
    return *at_ == '-' || isDigit(*at_) ? Type::number : Type::none;
  }
}

bool JsonReader::skip() {
  switch (peek()) {
  case Type::object: {
    enterObject();
    String name;
    while (nextMember(&name))
      if (!skip())
        return false;
    return !failed_;
  }
  case Type::array:
    enterArray();
    while (nextElement())
      if (!skip())
        return false;
    return !failed_;
  case Type::string:
    return string().has_value();
  case Type::boolean:
    return boolean().has_value();
  case Type::null:
    return null();
  case Type::number:
    return number().has_value();
  case Type::none:
    break;
  }
  if (expectValue("a value expected"))
    failAt(at_ - begin_, "a value expected");
  return false;
}

bool JsonReader::finish() {
  if (failed_)
    return false;
  skipWhitespace();
  if (at_ != end_)
    failAt(at_ - begin_, "more after the document");
  return !failed_;
}

QString JsonReader::text(const String &string) {
  if (string.plain)
    return QString::fromLatin1(string.raw);
  // Never more UTF-16 units than bytes: an escape or a sequence gives one or two of them.
  QString text(string.raw.size(), Qt::Uninitialized);
  char16_t *const first = reinterpret_cast<char16_t *>(text.data());
  char16_t *out = first;
  const auto *at = reinterpret_cast<const uchar *>(string.raw.data());
  const auto *end = at + string.raw.size();
  while (at < end) {
    if (*at == '\\' && end - at >= 2) {
      const int unit =
          end - at >= 6 && at[1] == 'u' ? hexUnit(reinterpret_cast<const char *>(at) + 2) : -1;
      *out++ = unit >= 0 ? char16_t(unit) : escapedCharacter(char(at[1]));
      at += unit >= 0 ? 6 : 2;
    } else if (*at < 0x80) {
      *out++ = *at++;
    } else if (const int length = utf8SequenceLength(at, end)) {
      const char32_t point = utf8CodePoint(at, length);
      if (QChar::requiresSurrogates(point)) {
        *out++ = QChar::highSurrogate(point);
        *out++ = QChar::lowSurrogate(point);
      } else {
        *out++ = char16_t(point);
      }
      at += length;
    } else { // not from this reader's string(), which takes only well-formed sequences
      *out++ = QChar::ReplacementCharacter;
      ++at;
    }
  }
  text.resize(out - first);
  return text;
}

bool JsonReader::equals(const String &string, QLatin1StringView text) {
  if (string.plain)
    return string.raw == QByteArrayView(text.data(), text.size());
  return JsonReader::text(string) == text;
}
