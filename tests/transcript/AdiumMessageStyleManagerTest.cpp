#include "transcript/AdiumMessageStyleManager.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "support/TestSupport.h"
#include "transcript/TranscriptPageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace messagestylefixture;

namespace {

// The styles folder and the Trash inside a data home of the test's own.
struct StyleManagerHome : testsupport::TempDataHome {
  testsupport::TempPreferences preferences;
  QTemporaryDir outside; // where bundles are opened from
  QString store() const { return dir.filePath(QStringLiteral("Quorvex 5/Message Styles")); }
  QString trashed(const QString &name) const {
    return dir.filePath(QStringLiteral("Trash/files/") + name);
  }
  QString source(const QString &name, const QByteArray &dictBody) {
    return writeBundle(outside.filePath(name), {.dictBody = dictBody});
  }
};

QStringList styleManagerIDs(const AdiumMessageStyleManager &manager) {
  QStringList ids;
  for (const AdiumMessageStyle &style : manager.styles())
    ids.append(style.id);
  return ids;
}

QStringList styleManagerEntries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray styleManagerInfo(const QString &bundle) {
  QFile file(bundle + "/Contents/Info.plist");
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AdiumMessageStyleManager, ListsOneStylePerIdByNameThenId) {
  StyleManagerHome home;
  writeBundle(home.store() + "/a.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  writeBundle(home.store() + "/B.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  writeBundle(home.store() + "/Ten.quorvexview", {.dictBody = identified("ten", "Style 10")});
  writeBundle(home.store() + "/Nine.quorvexview", {.dictBody = identified("nine", "Style 9")});
  writeBundle(home.store() + "/Z.quorvexview", {.dictBody = identified("twin-b", "twin")});
  writeBundle(home.store() + "/Y.quorvexview", {.dictBody = identified("twin-a", "Twin")});
  // Neither a staging folder, a broken bundle nor a plain file is a style.
  writeBundle(home.store() + "/.install-0A1B", {.dictBody = identified("staged", "Staged")});
  writeBundle(home.store() + "/Broken.quorvexview", {.templates = {}});
  emoticonfixture::writeFile(home.store() + "/notes.quorvexview", "x");

  AdiumMessageStyleManager manager(*home.preferences);

  EXPECT_EQ(manager.stylesDirectory(), home.store());
  EXPECT_EQ(styleManagerIDs(manager), (QStringList{"dup", "nine", "ten", "twin-a", "twin-b"}));
  // Upper-case letters sort first in code-point order, so B wins over a.
  EXPECT_EQ(manager.styles()[0].url, home.store() + "/B.quorvexview");

  EXPECT_EQ(manager.style("adium:nine"), manager.styles()[1]);
  for (const QString &selection :
       QStringList{"adium:missing", "adium:NINE", "nightShiftMoonstone", "nine"})
    EXPECT_EQ(manager.style(selection), std::nullopt) << selection.toStdString();
}

TEST(AdiumMessageStyleManager, StartsWithAnEmptyStylesFolderItMakes) {
  StyleManagerHome home;
  AdiumMessageStyleManager manager(*home.preferences);
  EXPECT_TRUE(QFileInfo(home.store()).isDir());
  EXPECT_TRUE(manager.styles().isEmpty());
  EXPECT_EQ(manager.lastInstallError(), std::nullopt);
  EXPECT_EQ(manager.pendingInstalledSelection(), std::nullopt);
}

TEST(AdiumMessageStyleManager, InstallCopiesTheBundleUnderItsFolderName) {
  StyleManagerHome home;
  AdiumMessageStyleManager manager(*home.preferences);
  const QString source = home.source("Chat.quorvexview", identified("com.example.chat", "Chat"));
  QSignalSpy pending(&manager, &AdiumMessageStyleManager::pendingInstalledSelectionChanged);

  const std::optional<AdiumMessageStyle> installed = manager.install(source);

  ASSERT_TRUE(installed) << manager.lastInstallError().value_or("").toStdString();
  EXPECT_EQ(installed->url, home.store() + "/Chat.quorvexview");
  EXPECT_EQ(manager.styles(), QList<AdiumMessageStyle>{*installed});
  EXPECT_EQ(manager.pendingInstalledSelection(), "adium:com.example.chat");
  EXPECT_EQ(pending.count(), 1);
  EXPECT_EQ(manager.lastInstallError(), std::nullopt);
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList{"Chat.quorvexview"});
  EXPECT_TRUE(QFile::exists(installed->resourcesURL + "/Content.html"));
  EXPECT_TRUE(QFile::exists(source + "/Contents/Info.plist")) << "the opened bundle stays";
}

TEST(AdiumMessageStyleManager, InstallRefusesWhatIsNoValidBundle) {
  StyleManagerHome home;
  AdiumMessageStyleManager manager(*home.preferences);
  const QString wrongExtension = home.source("Chat.style", identified("a", "A"));
  const QString rejected = home.source("Old.quorvexview", "");
  const QString missing = home.outside.filePath("Missing.quorvexview");

  for (const QString &path : {wrongExtension, rejected, missing}) {
    EXPECT_EQ(manager.install(path), std::nullopt);
    EXPECT_EQ(manager.lastInstallError(), "That file is not a valid Quorvex message view.");
  }
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList());
  EXPECT_EQ(manager.pendingInstalledSelection(), std::nullopt);

  EXPECT_TRUE(manager.install(home.source("Good.quorvexview", identified("good", "Good"))));
  EXPECT_EQ(manager.lastInstallError(), std::nullopt) << "cleared by the next install";
}

// A new version of an installed style goes over that style's folder, whatever the new one is
// called; nothing goes to the Trash.
TEST(AdiumMessageStyleManager, InstallReplacesTheFolderOfTheSameIdAndKeepsItsName) {
  StyleManagerHome home;
  writeBundle(home.store() + "/Old Name.quorvexview",
              {.dictBody = identified("com.example.chat", "Chat"), .variantFiles = {"Gone.css"}});
  AdiumMessageStyleManager manager(*home.preferences);
  const QString source =
      home.source("New Name.quorvexview", identified("com.example.chat", "Chat 2"));

  const std::optional<AdiumMessageStyle> installed = manager.install(source);

  ASSERT_TRUE(installed) << manager.lastInstallError().value_or("").toStdString();
  EXPECT_EQ(installed->url, home.store() + "/Old Name.quorvexview");
  EXPECT_EQ(installed->name, "Chat 2");
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList{"Old Name.quorvexview"});
  EXPECT_EQ(AdiumMessageStyleBundle::variants(*installed), QStringList()) << "contents replaced";
  EXPECT_FALSE(QFileInfo::exists(home.trashed("")));
}

// An installed style of another id with the bundle's folder name is not destroyed: it goes to
// the Trash and leaves the list.
TEST(AdiumMessageStyleManager, InstallOverAnotherStylesFolderMovesThatStyleToTheTrash) {
  StyleManagerHome home;
  writeBundle(home.store() + "/Chat.quorvexview", {.dictBody = identified("old.id", "Old")});
  writeBundle(home.store() + "/Other.quorvexview", {.dictBody = identified("other", "Other")});
  AdiumMessageStyleManager manager(*home.preferences);
  const QString source = home.source("Chat.quorvexview", identified("new.id", "New"));

  const std::optional<AdiumMessageStyle> installed = manager.install(source);

  ASSERT_TRUE(installed) << manager.lastInstallError().value_or("").toStdString();
  EXPECT_EQ(installed->id, "new.id");
  EXPECT_EQ(styleManagerIDs(manager), (QStringList{"new.id", "other"}));
  EXPECT_EQ(styleManagerInfo(home.trashed("Chat.quorvexview")),
            infoPlist(identified("old.id", "Old")));
  EXPECT_EQ(styleManagerEntries(home.store()),
            (QStringList{"Chat.quorvexview", "Other.quorvexview"}));
}

TEST(AdiumMessageStyleManager, InstallStopsWhenTheReplacedItemCannotGoToTheTrash) {
  StyleManagerHome home;
  emoticonfixture::makeFolder(home.store());
  emoticonfixture::writeFile(home.store() + "/Chat.quorvexview", "a plain file of the user's");
  QStringList trashCalls;
  AdiumMessageStyleManager manager(*home.preferences, std::nullopt,
                                   [&trashCalls](const QString &path) -> std::optional<QString> {
                                     trashCalls.append(path);
                                     return QStringLiteral("The Trash is full");
                                   });

  EXPECT_EQ(manager.install(home.source("Chat.quorvexview", identified("new.id", "New"))),
            std::nullopt);

  EXPECT_EQ(trashCalls, QStringList{home.store() + "/Chat.quorvexview"});
  EXPECT_TRUE(manager.lastInstallError().value_or("").contains("The Trash is full"));
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList{"Chat.quorvexview"}) << "no staging";
  EXPECT_TRUE(manager.styles().isEmpty());
  EXPECT_EQ(manager.pendingInstalledSelection(), std::nullopt);
}

TEST(AdiumMessageStyleManager, OpeningTheInstalledCopyCopiesNothing) {
  StyleManagerHome home;
  const QString installedPath = writeBundle(home.store() + "/Chat.quorvexview",
                                            {.dictBody = identified("com.example.chat", "Chat")});
  AdiumMessageStyleManager manager(*home.preferences);
  // Opened through a link: the same folder once links are resolved.
  const QString link = home.outside.filePath("Link.quorvexview");
  ASSERT_TRUE(QFile::link(installedPath, link));
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(installedPath + "/Contents/Info.plist"), &before), 0);

  for (const QString &opened : {installedPath, link}) {
    manager.setPendingInstalledSelection(std::nullopt);
    const std::optional<AdiumMessageStyle> style = manager.install(opened);
    ASSERT_TRUE(style) << manager.lastInstallError().value_or("").toStdString();
    EXPECT_EQ(style->url, installedPath);
    EXPECT_EQ(manager.pendingInstalledSelection(), "adium:com.example.chat");
  }
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(installedPath + "/Contents/Info.plist"), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList{"Chat.quorvexview"});
}

struct StyleLinkCase {
  std::string name;
  // Adds links to the bundle at bundle; `outside` beside it holds "secret.txt".
  std::function<void(const QString &bundle, const QString &outside)> setup;
  bool installs = false;
};

void PrintTo(const StyleLinkCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleManagerLinks : public testing::TestWithParam<StyleLinkCase> {};

// The copy keeps the bundle's links as links, so a bundle is installed only when each of them
// leads to something inside it, from wherever the copy goes. Otherwise nothing is copied and the
// installed style of the same id stays as it was.
TEST_P(AdiumMessageStyleManagerLinks, InstallsOnlyABundleWhoseLinksStayInside) {
  const StyleLinkCase &c = GetParam();
  StyleManagerHome home;
  const QString installed = writeBundle(home.store() + "/Chat.quorvexview",
                                        {.dictBody = identified("com.example.chat", "Old")});
  AdiumMessageStyleManager manager(*home.preferences);
  const QString source = home.source("New.quorvexview", identified("com.example.chat", "New"));
  const QString outside = emoticonfixture::makeFolder(home.outside.filePath("elsewhere"));
  emoticonfixture::writeFile(outside + "/secret.txt", "secret");
  c.setup(source, outside);

  const std::optional<AdiumMessageStyle> style = manager.install(source);

  if (c.installs) {
    ASSERT_TRUE(style) << manager.lastInstallError().value_or("").toStdString();
    EXPECT_EQ(style->name, "New");
    EXPECT_TRUE(QFileInfo(style->resourcesURL + "/Incoming/Content.html").isSymLink());
    return;
  }
  EXPECT_EQ(style, std::nullopt);
  EXPECT_EQ(manager.lastInstallError(), "That file is not a valid Quorvex message view.");
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList{"Chat.quorvexview"}) << "no staging";
  EXPECT_EQ(styleManagerInfo(installed), infoPlist(identified("com.example.chat", "Old")));
  EXPECT_EQ(manager.pendingInstalledSelection(), std::nullopt);
}

QString styleLinkResources(const QString &bundle) {
  return bundle + "/Contents/Resources";
}

// A case whose bundle gets one link, "Contents/Resources/Header.html", to target.
StyleLinkCase styleLinkHeader(const char *name, const QString &target) {
  return {name, [target](const QString &bundle, const QString &) {
            ASSERT_TRUE(QFile::link(QString(target).replace("<bundle>", bundle),
                                    styleLinkResources(bundle) + "/Header.html"));
          }};
}

INSTANTIATE_TEST_SUITE_P(
    AdiumMessageStyleManager, AdiumMessageStyleManagerLinks,
    testing::Values(
        styleLinkHeader("absolute_link_to_a_file_of_the_users", "/etc/passwd"),
        styleLinkHeader("relative_link_out_of_the_bundle", "../../../elsewhere/secret.txt"),
        styleLinkHeader("dangling_link", "Gone.html"),
        styleLinkHeader("absolute_link_into_the_bundle",
                        "<bundle>/Contents/Resources/Content.html"),
        styleLinkHeader("link_out_and_back_in_through_the_bundles_name",
                        "../../../New.quorvexview/Contents/Resources/Content.html"),
        StyleLinkCase{"info_plist_linked_from_beside_the_bundle",
                      [](const QString &bundle, const QString &outside) {
                        emoticonfixture::writeFile(outside + "/shared.plist",
                                                   infoPlist(identified("com.example.chat", "X")));
                        QFile::remove(bundle + "/Contents/Info.plist");
                        ASSERT_TRUE(QFile::link("../../elsewhere/shared.plist",
                                                bundle + "/Contents/Info.plist"));
                      }},
        StyleLinkCase{"link_to_a_folder_outside",
                      [](const QString &bundle, const QString &outside) {
                        ASSERT_TRUE(QFile::link(outside, styleLinkResources(bundle) + "/images"));
                      }},
        StyleLinkCase{"loop_of_links",
                      [](const QString &bundle, const QString &) {
                        const QString resources = styleLinkResources(bundle);
                        ASSERT_TRUE(QFile::link("b.html", resources + "/a.html"));
                        ASSERT_TRUE(QFile::link("a.html", resources + "/b.html"));
                      }},
        StyleLinkCase{"relative_links_that_stay_inside",
                      [](const QString &bundle, const QString &) {
                        const QString incoming =
                            emoticonfixture::makeFolder(styleLinkResources(bundle) + "/Incoming");
                        ASSERT_TRUE(QFile::link("../Content.html", incoming + "/Content.html"));
                        // A link to a folder above it is not walked into again and again.
                        ASSERT_TRUE(QFile::link("../..", incoming + "/Contents"));
                      },
                      true}),
    [](const testing::TestParamInfo<StyleLinkCase> &row) { return row.param.name; });

// Failures of the file system: the styles folder cannot be made, or the bundle cannot be
// copied. The system's reason is reported and no staging folder is left behind.
TEST(AdiumMessageStyleManager, InstallReportsFileSystemFailures) {
  StyleManagerHome home;
  const QString blocker = home.outside.filePath("file");
  emoticonfixture::writeFile(blocker, "x");
  AdiumMessageStyleManager blocked(*home.preferences, blocker + "/Styles");
  EXPECT_EQ(blocked.install(home.source("A.quorvexview", identified("a", "A"))), std::nullopt);
  EXPECT_TRUE(blocked.lastInstallError().value_or("").contains("Not a directory"))
      << blocked.lastInstallError().value_or("").toStdString();

  AdiumMessageStyleManager manager(*home.preferences);
  const QString source = home.source("Pipe.quorvexview", identified("p", "P"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/Contents/Resources/pipe"), 0600), 0);
  EXPECT_EQ(manager.install(source), std::nullopt);
  EXPECT_TRUE(manager.lastInstallError().value_or("").startsWith("“Pipe.quorvexview” could not"))
      << manager.lastInstallError().value_or("").toStdString();
  EXPECT_EQ(styleManagerEntries(home.store()), QStringList());
}

TEST(AdiumMessageStyleManager, DeleteMovesEveryCopyOfTheIdToTheTrash) {
  StyleManagerHome home;
  writeBundle(home.store() + "/a.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  writeBundle(home.store() + "/B.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  writeBundle(home.store() + "/Keep.quorvexview", {.dictBody = identified("keep", "Keep")});
  AdiumMessageStyleManager manager(*home.preferences);
  home.preferences->setString("messageViewVariant.dup", "Blue");

  EXPECT_EQ(manager.deleteStyle(*manager.style("adium:dup")), std::nullopt);

  EXPECT_EQ(styleManagerIDs(manager), QStringList{"keep"});
  EXPECT_TRUE(QFileInfo(home.trashed("a.quorvexview")).isDir());
  EXPECT_TRUE(QFileInfo(home.trashed("B.quorvexview")).isDir());
  EXPECT_EQ(home.preferences->stringValue("messageViewVariant.dup"), "Blue") << "left behind";
}

// A view showing a style writes its chat's page into the style's folder: what goes to the Trash,
// deleted or replaced by an install, goes without it; the style's own files go whole.
TEST(AdiumMessageStyleManager, WhatGoesToTheTrashTakesNoTranscriptPageWithIt) {
  StyleManagerHome home;
  writeBundle(home.store() + "/Shown.quorvexview", {.dictBody = identified("shown", "Shown")});
  writeBundle(home.store() + "/Chat.quorvexview", {.dictBody = identified("old.id", "Old")});
  AdiumMessageStyleManager manager(*home.preferences);
  const AdiumMessageStyle shown = *manager.style("adium:shown");
  TranscriptPageFile shownPage, replacedPage;
  ASSERT_TRUE(shownPage.write("<p>the open chat</p>", shown.resourcesURL));
  ASSERT_TRUE(
      replacedPage.write("<p>another chat</p>", manager.style("adium:old.id")->resourcesURL));
  emoticonfixture::writeFile(shown.resourcesURL + "/.quorvex-transcript-notes.html", "the style's");

  EXPECT_EQ(manager.deleteStyle(shown), std::nullopt);
  EXPECT_EQ(
      manager.install(home.source("Chat.quorvexview", identified("new.id", "New"))).has_value(),
      true);

  EXPECT_EQ(styleManagerEntries(home.trashed("Shown.quorvexview/Contents/Resources")),
            (QStringList{".quorvex-transcript-notes.html", "Content.html"}));
  EXPECT_EQ(styleManagerEntries(home.trashed("Chat.quorvexview/Contents/Resources")),
            QStringList{"Content.html"});
  for (const TranscriptPageFile *page : {&shownPage, &replacedPage})
    EXPECT_FALSE(QFileInfo::exists(page->path().value_or(QString())));
}

TEST(AdiumMessageStyleManager, DeleteFailsOutsideTheStylesFolderAndStopsAtATrashFailure) {
  StyleManagerHome home;
  writeBundle(home.store() + "/A.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  writeBundle(home.store() + "/B.quorvexview", {.dictBody = identified("dup", "Duplicate")});
  QStringList trashCalls;
  AdiumMessageStyleManager manager(*home.preferences, std::nullopt,
                                   [&trashCalls](const QString &path) -> std::optional<QString> {
                                     trashCalls.append(QFileInfo(path).fileName());
                                     return QStringLiteral("Trash unavailable");
                                   });
  AdiumMessageStyle elsewhere = *manager.style("adium:dup");
  elsewhere.url = home.store() + "/A.quorvexview/Contents/Nested.quorvexview";

  EXPECT_EQ(manager.deleteStyle(elsewhere), "You don’t have permission to save the file.");
  EXPECT_TRUE(trashCalls.isEmpty());

  QSignalSpy reloads(&manager, &AdiumMessageStyleManager::stylesChanged);
  EXPECT_EQ(manager.deleteStyle(*manager.style("adium:dup")), "Trash unavailable");
  EXPECT_EQ(trashCalls, QStringList{"A.quorvexview"}) << "the first failure stops the delete";
  EXPECT_EQ(reloads.count(), 1);
}

} // namespace
