/*
 * Checks that the append functions for strings, doubles, integers and booleans write exactly the
 * bytes Qt's own compact JSON writer gives. Each value is written both ways and the two results
 * are compared, so no expected output is spelled out here.
 */
#include "core/CompactJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// What the writer gives must be what QJsonDocument gives for the same value, byte for byte: the
// stored histories mix both, and a reader compares them.
namespace {

// A document holds an array or an object, not a bare value, so the value is wrapped in an array
// and the brackets are cut off: true gives "[true]", 6 bytes, and the 4 from index 1 are "true".
QByteArray documentForm(const QJsonValue &value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

// Puts half of a surrogate pair between two letters, where it has no partner.
QString unpaired(char16_t unit) {
  return QStringLiteral("a") + QChar(unit) + QStringLiteral("b");
}

TEST(CompactJson, StringsAreEscapedAsTheDocumentEscapesThem) {
  // Besides quotes, backslashes and control characters, these hold a NUL, characters of one to
  // four UTF-8 bytes, and surrogates that are alone or in the wrong order, which have no valid
  // UTF-8 form.
  const QString texts[] = {
      QString(),
      QStringLiteral("plain text"),
      QStringLiteral("say \"hi\" \\ back\\ / slash"),
      QStringLiteral("ctl \x01\x02\x1f\t\n\r\b\f\x7f end"),
      QString(QChar(0)) + QStringLiteral("nul"),
      QString::fromUtf8("caf\xc3\xa9 \xc3\xbf \xc2\x80 \xc2\xa0"),
      QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\x9f\x8f\xb3\xef\xb8\x8f \u2028\u2029 \uFFFD \uE000"),
      unpaired(0xd800),
      unpaired(0xdfff),
      QString(QChar(0xdbff)),
      QString(QChar(0xdc00)) + QChar(0xd800),
  };
  for (const QString &text : texts) {
    SCOPED_TRACE(text.toStdString());
    QByteArray direct;
    CompactJson::appendString(direct, text);
    EXPECT_EQ(direct, documentForm(text));
    // The same text held compactly (Latin-1 or UTF-16) writes the same.
    QByteArray compact;
    CompactJson::appendString(compact, CompactText(text));
    EXPECT_EQ(compact, direct);
    // Written after what an array holds, which another array shares: that one stays as it was.
    const QByteArray before = QByteArrayLiteral("[1,");
    QByteArray after = before;
    CompactJson::appendString(after, CompactText(text));
    EXPECT_EQ(before, QByteArrayLiteral("[1,"));
    EXPECT_EQ(after, before + direct);
  }
}

TEST(CompactJson, NumbersAndBooleansAreWrittenAsTheDocumentWritesThem) {
  // 9'007'199'254'740'992 is 2^53, beyond which a double no longer holds every whole number; the
  // next one it can hold is two higher. Infinity and NaN have no JSON number, so the document's
  // way of writing them is what counts.
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            -2.0,
                            0.5,
                            1e-7,
                            718'000'000.0,
                            718'000'000.125,
                            -978'307'200.001,
                            1.0 / 3.0,
                            9'007'199'254'740'992.0,
                            9'007'199'254'740'994.0,
                            -9'007'199'254'740'992.0,
                            1e17,
                            1.5e20,
                            -1e300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (const double value : doubles) {
    SCOPED_TRACE(value);
    QByteArray direct;
    CompactJson::appendDouble(direct, value);
    EXPECT_EQ(direct, documentForm(value));
  }
  // The cast comes before the shift, because 1 << 62 would not fit a 32-bit int.
  for (const qint64 value : {qint64(0), qint64(-2), qint64(1) << 62, qint64(4)}) {
    QByteArray direct;
    CompactJson::appendInteger(direct, value);
    EXPECT_EQ(direct, documentForm(value));
  }
  for (const bool value : {true, false}) {
    QByteArray direct;
    CompactJson::appendBool(direct, value);
    EXPECT_EQ(direct, documentForm(value));
  }
}

} // namespace
