#include "transcript/MessageStyleFiles.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "support/MainThreadTurns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace messagestylefixture;

namespace {

// A style's resources folder with "outside.html" beside it, out of its reach.
struct FilesTestFolder {
  QTemporaryDir dir;
  QString folder = emoticonfixture::makeFolder(dir.filePath("Resources"));
  QString outside = dir.filePath("outside.html");
  FilesTestFolder() { emoticonfixture::writeFile(outside, "secret"); }
  QString path(const QString &relative) const { return folder + "/" + relative; }
};

struct FilesReadCase {
  std::string name;
  std::function<void(const FilesTestFolder &)> setup; // makes "Content.html"
  qint64 cap;
  std::optional<QByteArray> expected; // none: refused or missing
  QString reason = {};                // in the warning; empty: none expected
};

void PrintTo(const FilesReadCase &c, std::ostream *out) {
  *out << c.name;
}

class MessageStyleFilesReadCases : public testing::TestWithParam<FilesReadCase> {};

TEST_P(MessageStyleFilesReadCases, ReadsOnlyRegularFilesInsideUpToTheCap) {
  const FilesReadCase &c = GetParam();
  FilesTestFolder fixture;
  c.setup(fixture);
  WarningLog warnings;

  const QString path = fixture.path("Content.html");
  std::optional<QByteArray> read;
  // Its work and its waits, apart from waiting for a processor.
  const testsupport::TurnCost cost =
      testsupport::costOf([&] { read = MessageStyleFiles::read(path, fixture.folder, c.cap); });
  EXPECT_EQ(read, c.expected);

  EXPECT_LT(cost.workMs + cost.blockedMs, 2000)
      << "never waits on a pipe or reads a device: " << cost.text();
  if (c.reason.isEmpty())
    EXPECT_EQ(warnings.messages(), QStringList());
  else
    EXPECT_TRUE(warnings.has({path, c.reason})) << warnings.messages().join('\n').toStdString();
}

FilesReadCase filesHostileCase(Hostile kind, const char *name, const QString &reason) {
  return {name, [kind](const FilesTestFolder &f) { placeHostile(f.path("Content.html"), kind); },
          MessageStyleFiles::pageFileCap, std::nullopt, reason};
}

const QString filesOutside = QStringLiteral("outside the style");

INSTANTIATE_TEST_SUITE_P(
    MessageStyleFiles, MessageStyleFilesReadCases,
    testing::Values(FilesReadCase{"regular_file_at_the_cap",
                                  [](const FilesTestFolder &f) {
                                    emoticonfixture::writeFile(f.path("Content.html"), "12345678");
                                  },
                                  8, QByteArray("12345678")},
                    FilesReadCase{"one_byte_over_the_cap",
                                  [](const FilesTestFolder &f) {
                                    emoticonfixture::writeFile(f.path("Content.html"), "123456789");
                                  },
                                  8, std::nullopt, "larger than 8 bytes"},
                    FilesReadCase{"link_that_stays_inside",
                                  [](const FilesTestFolder &f) {
                                    emoticonfixture::makeFolder(f.path("Incoming"));
                                    emoticonfixture::writeFile(f.path("Incoming/Real.html"),
                                                               "inside");
                                    QFile::link("Incoming/Real.html", f.path("Content.html"));
                                  },
                                  8, QByteArray("inside")},
                    FilesReadCase{"link_out_of_the_folder",
                                  [](const FilesTestFolder &f) {
                                    QFile::link("../outside.html", f.path("Content.html"));
                                  },
                                  8, std::nullopt, filesOutside},
                    FilesReadCase{"dangling_link",
                                  [](const FilesTestFolder &f) {
                                    QFile::link("Gone.html", f.path("Content.html"));
                                  },
                                  8, std::nullopt, "cannot be followed"},
                    FilesReadCase{"loop_of_links",
                                  [](const FilesTestFolder &f) {
                                    QFile::link("Other.html", f.path("Content.html"));
                                    QFile::link("Content.html", f.path("Other.html"));
                                  },
                                  8, std::nullopt, "cannot be followed"},
                    FilesReadCase{"folder",
                                  [](const FilesTestFolder &f) {
                                    emoticonfixture::makeFolder(f.path("Content.html"));
                                  },
                                  8, std::nullopt, "not a regular file"},
                    FilesReadCase{"missing_is_no_refusal", [](const FilesTestFolder &) {}, 8,
                                  std::nullopt},
                    filesHostileCase(Hostile::linkToPasswords, "link_to_etc_passwd", filesOutside),
                    filesHostileCase(Hostile::pipe, "fifo", "not a regular file"),
                    filesHostileCase(Hostile::linkToZeros, "link_to_dev_zero", filesOutside),
                    filesHostileCase(Hostile::linkToRandom, "link_to_dev_urandom", filesOutside),
                    filesHostileCase(Hostile::huge, "sparse_200_mb", "larger than 1048576 bytes")),
    [](const testing::TestParamInfo<FilesReadCase> &row) { return row.param.name; });

struct FilesFindCase {
  std::string name;
  QStringList files; // made in the folder, in this order
  QString wanted;
  std::optional<QString> expected; // relative to the folder
};

void PrintTo(const FilesFindCase &c, std::ostream *out) {
  *out << c.name;
}

class MessageStyleFilesFindCases : public testing::TestWithParam<FilesFindCase> {};

TEST_P(MessageStyleFilesFindCases, TakesTheExactNameElseOneInAnotherCase) {
  const FilesFindCase &c = GetParam();
  FilesTestFolder fixture;
  for (const QString &file : c.files) {
    emoticonfixture::makeFolder(QFileInfo(fixture.path(file)).path());
    emoticonfixture::writeFile(fixture.path(file), "x");
  }
  const std::optional<QString> found = MessageStyleFiles::find(fixture.folder, c.wanted);
  EXPECT_EQ(found, c.expected ? std::optional<QString>(fixture.path(*c.expected)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    MessageStyleFiles, MessageStyleFilesFindCases,
    testing::Values(
        FilesFindCase{"exact_name", {"main.css"}, "main.css", "main.css"},
        FilesFindCase{"other_case", {"Main.css"}, "main.css", "Main.css"},
        FilesFindCase{"every_component_in_another_case",
                      {"incoming/content.HTML"},
                      "Incoming/Content.html",
                      "incoming/content.HTML"},
        FilesFindCase{
            "exact_name_before_another_case", {"Main.css", "main.css"}, "main.css", "main.css"},
        FilesFindCase{"several_in_another_case_take_the_first_in_code_point_order",
                      {"main.CSS", "MAIN.css", "Main.css"},
                      "main.css",
                      "MAIN.css"},
        FilesFindCase{
            "empty_components_are_skipped", {"Header.html"}, "/Header.html", "Header.html"},
        FilesFindCase{"missing", {"Footer.html"}, "Header.html", std::nullopt},
        FilesFindCase{"no_climbing_out", {"Header.html"}, "../Resources/Header.html", std::nullopt},
        FilesFindCase{"no_name_past_a_nul",
                      {"main.css"},
                      QStringLiteral("main.css") + QChar(u'\0') + QStringLiteral("/main.css"),
                      std::nullopt}),
    [](const testing::TestParamInfo<FilesFindCase> &row) { return row.param.name; });

// A name in another case is looked for in a folder's first entries only.
TEST(MessageStyleFiles, FindGivesUpInAFolderPastTheScanLimit) {
  FilesTestFolder fixture;
  emoticonfixture::writeFile(fixture.path("Main.css"), "x");
  ASSERT_EQ(MessageStyleFiles::find(fixture.folder, "main.css"), fixture.path("Main.css"));
  for (int i = 0; i < MessageStyleFiles::maxScannedEntries; ++i)
    emoticonfixture::writeFile(fixture.path(QString::number(i)), "");

  EXPECT_EQ(MessageStyleFiles::find(fixture.folder, "main.css"), std::nullopt);
  EXPECT_EQ(MessageStyleFiles::find(fixture.folder, "Main.css"), fixture.path("Main.css"))
      << "the exact name needs no listing";
}

} // namespace
