#include "core/HtmlEscaping.h"

namespace HtmlEscaping {

QString html(const QString &text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return escaped;
}

QString scriptString(const QString &text) {
  // One pass: whole pages go through here on every transcript update. JSON's escapes, and \u
  // escapes for what could end a script element or an attribute, or a line in older engines.
  static constexpr char htmlEscapingHexDigits[] = "0123456789abcdef";
  QString literal;
  literal.reserve(text.size() + text.size() / 4 + 2);
  literal += u'"';
  const auto unicodeEscape = [&literal](char16_t unit) {
    literal += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
      literal += QLatin1Char(htmlEscapingHexDigits[(unit >> shift) & 0xf]);
  };
  const qsizetype size = text.size();
  const QChar *units = text.constData();
  for (qsizetype index = 0; index < size; ++index) {
    const char16_t unit = units[index].unicode();
    switch (unit) {
    case u'"':
      literal += QLatin1String("\\\"");
      break;
    case u'\\':
      literal += QLatin1String("\\\\");
      break;
    case u'\b':
      literal += QLatin1String("\\b");
      break;
    case u'\f':
      literal += QLatin1String("\\f");
      break;
    case u'\n':
      literal += QLatin1String("\\n");
      break;
    case u'\r':
      literal += QLatin1String("\\r");
      break;
    case u'\t':
      literal += QLatin1String("\\t");
      break;
    case u'<':
    case u'>':
    case u'&':
    case u'\'':
    case 0x2028:
    case 0x2029:
      unicodeEscape(unit);
      break;
    default:
      if (unit < 0x20) {
        unicodeEscape(unit);
      } else if (QChar::isHighSurrogate(unit) && index + 1 < size &&
                 units[index + 1].isLowSurrogate()) {
        literal += units[index];
        literal += units[++index];
      } else if (QChar::isSurrogate(unit)) {
        // A lone half of a pair reaches the page as the very unit it was.
        unicodeEscape(unit);
      } else {
        literal += QChar(unit);
      }
    }
  }
  literal += u'"';
  return literal;
}

} // namespace HtmlEscaping
