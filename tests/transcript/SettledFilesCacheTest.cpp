#include "transcript/SettledFilesCache.h"
#include "transcript/MessageStyleText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Writes text to path and dates it secondsAgo back, as a file that was written long before.
void settledCacheWrite(const QString &path, const QByteArray &text, int secondsAgo = 60) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(text), text.size());
  file.close();
  if (secondsAgo == 0)
    return;
  timespec times[2];
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QByteArray settledCacheRead(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// A value is made again only when a file it was made of changed, came or went, or changed so
// lately that its times could not tell the next change.
TEST(SettledFilesCache, MakesAValueAgainOnlyWhenAFileOfItChanged) {
  QTemporaryDir folder;
  const QString read = folder.filePath("read");
  const QString lookedFor = folder.filePath("looked-for");
  settledCacheWrite(read, "one");
  SettledFilesCache<QByteArray> cache(2);
  int made = 0;
  const auto make = [&](const QString &path) {
    return [&made, &lookedFor, path](SettledFiles::Record &record) {
      ++made;
      record.append(SettledFiles::identity(path));
      record.append(SettledFiles::identity(lookedFor));
      return settledCacheRead(path) + settledCacheRead(lookedFor);
    };
  };

  EXPECT_EQ(cache.value("k", make(read)), "onemissing");
  EXPECT_EQ(cache.value("k", make(read)), "onemissing");
  EXPECT_EQ(made, 1);
  // A change, however it is dated.
  settledCacheWrite(read, "two");
  EXPECT_EQ(cache.value("k", make(read)), "twomissing");
  EXPECT_EQ(made, 2);
  settledCacheWrite(lookedFor, "!");
  EXPECT_EQ(cache.value("k", make(read)), "two!");
  EXPECT_EQ(cache.value("k", make(read)), "two!");
  EXPECT_EQ(made, 3);
  // Written just now, it is not kept.
  settledCacheWrite(read, "three", 0);
  EXPECT_EQ(cache.value("k", make(read)), "three!");
  EXPECT_EQ(cache.value("k", make(read)), "three!");
  EXPECT_EQ(made, 5);
  // The least recently used goes when a third comes.
  settledCacheWrite(read, "four");
  cache.value("k", make(read));
  cache.value("other", make(read));
  cache.value("k", make(read));
  cache.value("third", make(read));
  cache.value("k", make(read));
  EXPECT_EQ(made, 8);
  cache.value("other", make(read));
  EXPECT_EQ(made, 9);
  // Dated well ahead of the clock, as a bundle's archive may date its files, it is kept: a later
  // change takes the clock's time.
  settledCacheWrite(read, "five", -3600);
  EXPECT_EQ(cache.value("k", make(read)), "five!");
  EXPECT_EQ(cache.value("k", make(read)), "five!");
  EXPECT_EQ(made, 10);
  settledCacheWrite(read, "six", 0);
  EXPECT_EQ(cache.value("k", make(read)), "six!");
  EXPECT_EQ(made, 11);
}

// A style's template is read and weighed once, and again when a file its SVG uses changes.
TEST(SettledFilesCache, ATemplateIsWeighedAgainWhenAFileItsSvgUsesChanges) {
  QTemporaryDir folder;
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg'><g id='x'>";
  settledCacheWrite(folder.filePath("Content.html"),
                    "<div><svg><use href='b.svg?1#x'/></svg>%message%</div>");
  settledCacheWrite(folder.filePath("b.svg"), svg + "<rect/></g></svg>");
  const auto read = [&folder] {
    return MessageStyleText::read(folder.path(), "Content.html",
                                  MessageStyleFiles::messageTemplateCap);
  };
  EXPECT_EQ(read(), "<div><svg><use href='b.svg?1#x'/></svg>%message%</div>");
  // Past the template's cap once used.
  settledCacheWrite(folder.filePath("b.svg"),
                    svg + QByteArray("<rect/>").repeated(1000) + "</g></svg>");
  EXPECT_EQ(read(), std::nullopt);
  settledCacheWrite(folder.filePath("Content.html"), "<div>%message%</div>");
  EXPECT_EQ(read(), "<div>%message%</div>");
}

} // namespace
