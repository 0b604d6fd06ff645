#include "jabber/JabberXmlText.h"

namespace {

// The Char production of XML 1.0 for one code point.
bool jabberXmlCharAllowed(char32_t code) {
  if (code < 0x20)
    return code == 0x9 || code == 0xA || code == 0xD;
  if (code <= 0xD7FF)
    return true;
  if (code <= 0xDFFF)
    return false; // surrogates belong only to pairs, which are read as one code point below
  if (code <= 0xFFFD)
    return true;
  return code >= 0x10000 && code <= 0x10FFFF;
}

} // namespace

namespace JabberXmlText {

bool isAllowed(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      if (!jabberXmlCharAllowed(QChar::surrogateToUcs4(unit, text.at(i + 1))))
        return false;
      ++i;
      continue;
    }
    if (!jabberXmlCharAllowed(unit.unicode()))
      return false;
  }
  return true;
}

} // namespace JabberXmlText
