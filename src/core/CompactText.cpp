/*
 * Keeps a string in one byte array, one byte per character when all are below U+0100 and as UTF-16
 * otherwise, with a closing byte that tells which. Empty text is an empty array without that byte,
 * so emptiness is ruled out before the last byte is read.
 */
#include "core/CompactText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char latin1Form = 'L';
constexpr char utf16Form = 'U';

} // namespace

CompactText::CompactText(const QString &text) {
  if (text.isEmpty())
    return;
  const bool latin1 =
      std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
  if (latin1) {
    bytes_ = QByteArray(text.size() + 1, Qt::Uninitialized);
    char *at = bytes_.data();
    for (const QChar c : text)
      *at++ = char(c.unicode());
    *at = latin1Form;
  } else {
    const qsizetype size = text.size() * qsizetype(sizeof(char16_t));
    bytes_ = QByteArray(size + 1, Qt::Uninitialized);
    std::memcpy(bytes_.data(), text.utf16(), size_t(size));
    // Placed last, the tag leaves the UTF-16 units at the aligned start of the array, where
    // utf16() views them.
    bytes_[size] = utf16Form;
  }
}

CompactText CompactText::fromLatin1(QByteArrayView latin1) {
  CompactText text;
  if (latin1.isEmpty())
    return text;
  text.bytes_.reserve(latin1.size() + 1);
  text.bytes_.append(latin1);
  text.bytes_.append(latin1Form);
  return text;
}

bool CompactText::equals(QStringView text) const {
  if (size() != text.size())
    return false;
  if (text.isEmpty())
    return true;
  if (bytes_.back() == utf16Form)
    return std::memcmp(bytes_.constData(), text.utf16(), size_t(text.size()) * sizeof(char16_t)) ==
           0;
  // The range ends with text, so the tag is not compared. Without the uchar cast, 0xE9 would read
  // as -23 where char is signed.
  return std::equal(text.cbegin(), text.cend(), bytes_.cbegin(),
                    [](QChar c, char latin1) { return c.unicode() == uchar(latin1); });
}

bool CompactText::isLatin1() const {
  return bytes_.isEmpty() || bytes_.back() == latin1Form;
}

// Callers check isLatin1() first, since UTF-16 text would come out as raw bytes. The view borrows
// bytes_.
QByteArrayView CompactText::latin1() const {
  return bytes_.isEmpty() ? QByteArrayView() : QByteArrayView(bytes_).chopped(1);
}

QStringView CompactText::utf16() const {
  // The bytes were copied from a QString's and the array's data is aligned for any scalar.
  return QStringView(reinterpret_cast<const char16_t *>(bytes_.constData()), size());
}

qsizetype CompactText::size() const {
  if (bytes_.isEmpty())
    return 0;
  const qsizetype stored = bytes_.size() - 1;
  // Two UTF-16 units take 5 bytes: 4 stored, halved to 2.
  return bytes_.back() == latin1Form ? stored : stored / qsizetype(sizeof(char16_t));
}

QString CompactText::toString() const {
  if (bytes_.isEmpty())
    return QString();
  const qsizetype size = bytes_.size() - 1;
  if (bytes_.back() == latin1Form)
    return QString::fromLatin1(bytes_.constData(), size);
  QString text(size / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
  std::memcpy(text.data(), bytes_.constData(), size_t(size));
  return text;
}
