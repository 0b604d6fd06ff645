#pragma once

// XML 1.0 cannot carry these at all, escaped or not: a C0 control other than tab, line feed
// and carriage return, half of a surrogate pair, U+FFFE, U+FFFF, or anything past U+10FFFF. A
// server ends the stream on meeting one.
constexpr bool isForbiddenInXml(char32_t character) {
  if (character < 0x20)
    return character != u'\t' && character != u'\n' && character != u'\r';
  return (character >= 0xD800 && character <= 0xDFFF) || character == 0xFFFE ||
         character == 0xFFFF || character > 0x10FFFF;
}
