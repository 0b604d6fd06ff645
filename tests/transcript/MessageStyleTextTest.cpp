/*
 * Checks how the bytes of a style's text file become a string, and when there is no string at all.
 * Each row prepares Content.html in a fresh temporary folder, reads it through
 * MessageStyleText::read and compares the result. The rows show the order of encodings: UTF-8 if
 * the bytes are valid, then Windows-1252, then Mac OS Roman.
 */
#include "transcript/MessageStyleText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// For missing, nothing is created; for folder, a directory stands at the file's path.
enum class MessageStyleTextFile { bytes, missing, folder };

struct MessageStyleTextCase {
  std::string name;
  QByteArray bytes;
  std::optional<QString> expected; // none: unreadable
  MessageStyleTextFile file = MessageStyleTextFile::bytes;
};

// Keeps failure output to the row's name instead of a dump of its bytes.
void PrintTo(const MessageStyleTextCase &c, std::ostream *out) {
  *out << c.name;
}

class MessageStyleTextReadCases : public testing::TestWithParam<MessageStyleTextCase> {};

TEST_P(MessageStyleTextReadCases, DecodesWithTheFirstEncodingThatFits) {
  const MessageStyleTextCase &c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("Content.html");
  if (c.file == MessageStyleTextFile::bytes) {
    // The file object must go out of scope before the read below, since its destructor flushes the
    // buffered bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
  } else if (c.file == MessageStyleTextFile::folder) {
    ASSERT_TRUE(QDir().mkpath(path));
  }
  // An empty file and an unreadable one differ here: the first gives an empty string, the second
  // no value.
  EXPECT_EQ(MessageStyleText::read(dir.path(), "Content.html", MessageStyleFiles::pageFileCap),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MessageStyleTextReadCases,
    testing::Values(
        MessageStyleTextCase{"utf8", "caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d",
                             QString::fromUtf8("café € “q”")},
        MessageStyleTextCase{"utf8_with_bom", "\xef\xbb\xbf<div>", QString("<div>")},
        // 0x80 is the euro sign and 0x93/0x94 the curly quotes only in Windows-1252; as UTF-8
        // these bytes are invalid.
        MessageStyleTextCase{"cp1252", "\x80 \x93quoted\x94 caf\xe9",
                             QString::fromUtf8("€ “quoted” café")},
        // 0x81 is undefined in Windows-1252, so the file is Mac OS Roman: 0x81 is Å, 0x9A is ö.
        MessageStyleTextCase{"cp1252_undefined_is_mac_roman", "\x81ngstr\x9am",
                             QString::fromUtf8("Ångström")},
        MessageStyleTextCase{"latin1", "na\xefve \xa9 \xbd", QString::fromUtf8("naïve © ½")},
        MessageStyleTextCase{"empty", "", QString("")},
        MessageStyleTextCase{"missing", "", std::nullopt, MessageStyleTextFile::missing},
        MessageStyleTextCase{"folder", "", std::nullopt, MessageStyleTextFile::folder}),
    [](const testing::TestParamInfo<MessageStyleTextCase> &row) { return row.param.name; });

} // namespace
