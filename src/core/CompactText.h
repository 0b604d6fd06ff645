#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

// A text kept for a long time in great numbers (the messages of a stored history), held in
// half the memory when it can be: one byte a character when every character is below U+0100
// (Latin-1, what most chat text is), its UTF-16 otherwise. Either way it gives back exactly the
// text it was given, unpaired surrogates included.
class CompactText {
public:
  CompactText() = default;
  CompactText(const QString &text); // NOLINT: stands in for a QString member
  CompactText(const char *text) : CompactText(QString::fromUtf8(text)) {} // NOLINT
  // The text of these Latin-1 characters, without a QString on the way.
  static CompactText fromLatin1(QByteArrayView latin1);

  QString toString() const;
  bool isEmpty() const { return bytes_.isEmpty(); }
  // Which form the characters are held in, and the characters in it, for readers that take
  // them without a QString (an empty text counts as Latin-1).
  bool isLatin1() const;
  QByteArrayView latin1() const; // while isLatin1()
  QStringView utf16() const;     // while not isLatin1()
  // In UTF-16 code units, as QString::size counts.
  qsizetype size() const;

  // Copies share their bytes: those are equal without reading them.
  friend bool operator==(const CompactText &a, const CompactText &b) {
    return a.bytes_.constData() == b.bytes_.constData() ? a.bytes_.size() == b.bytes_.size()
                                                        : a.bytes_ == b.bytes_;
  }
  // Compared in place, without a copy of either.
  friend bool operator==(const CompactText &a, const QString &b) { return a.equals(b); }
  friend bool operator==(const CompactText &a, const char *b) { return a == CompactText(b); }
  friend size_t qHash(const CompactText &text, size_t seed = 0) { return qHash(text.bytes_, seed); }

private:
  bool equals(QStringView text) const;

  // Empty for an empty text; else the characters (Latin-1 or UTF-16) and a byte that says which.
  QByteArray bytes_;
};
