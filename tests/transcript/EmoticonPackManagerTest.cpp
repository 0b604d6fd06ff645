#include "transcript/EmoticonPackManager.h"
#include "EmoticonPackFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace emoticonfixture;

namespace {

// A data home of the test's own, so that the store folder and the Trash are the test's.
struct PackManagerDataHome : testsupport::TempDataHome {
  QString store() const { return dir.filePath(QStringLiteral("Quorvex 5/Emoticons")); }
  QString trashed(const QString &name) const {
    return dir.filePath(QStringLiteral("Trash/files/") + name);
  }
};

QStringList packManagerChoiceNames(const EmoticonPackManager &manager) {
  QStringList names;
  for (const EmoticonPackManager::Choice &choice : manager.choices())
    names.append(choice.name);
  return names;
}

QStringList packManagerIDs(const EmoticonPackManager &manager) {
  QStringList ids;
  for (const EmoticonPack &pack : manager.packs())
    ids.append(pack.id);
  return ids;
}

TEST(EmoticonPackManager, StartsWithoutAStoreFolder) {
  PackManagerDataHome home;
  testsupport::TempPreferences preferences;
  EmoticonPackManager manager(*preferences);

  EXPECT_EQ(manager.directory(), home.store());
  EXPECT_TRUE(manager.packs().isEmpty());
  EXPECT_EQ(manager.revision(), 1);
  EXPECT_EQ(manager.selection(), "unicode");
  EXPECT_FALSE(preferences->contains("emoticonPack")) << "the default is not written back";
  EXPECT_EQ(packManagerChoiceNames(manager), (QStringList{"Plain Text", "System Emoji"}));
  EXPECT_EQ(manager.appliedName(), "System Emoji");
  EXPECT_FALSE(manager.selected());
}

// Every assignment is written and raised, also of the value already chosen; the choice
// survives a restart, and unknown choices change nothing.
TEST(EmoticonPackManager, KeepsTheChoiceInThePreferences) {
  PackManagerDataHome home;
  testsupport::TempPreferences preferences;
  writePack(home.store() + "/Classic.QuorvexEmojis", {{"smile.png", {":)"}}});
  {
    EmoticonPackManager manager(*preferences);
    QSignalSpy revisions(&manager, &EmoticonPackManager::revisionChanged);
    QSignalSpy writes(preferences.preferences.get(), &Preferences::changed);

    EXPECT_TRUE(manager.apply("plain"));
    EXPECT_TRUE(manager.apply("plain"));
    EXPECT_EQ(revisions.count(), 2);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(manager.appliedName(), "Plain Text");

    EXPECT_FALSE(manager.apply("Missing.QuorvexEmojis"));
    EXPECT_FALSE(manager.apply(""));
    EXPECT_EQ(revisions.count(), 2);
    EXPECT_EQ(manager.selection(), "plain");

    EXPECT_TRUE(manager.apply("Classic.QuorvexEmojis"));
    ASSERT_TRUE(manager.selected());
    EXPECT_EQ(manager.selected()->name, "Classic");
    EXPECT_EQ(manager.appliedName(), "Classic");
  }
  const std::unique_ptr<Preferences> reopened = preferences.reopen();
  EmoticonPackManager restarted(*reopened);
  EXPECT_EQ(restarted.selection(), "Classic.QuorvexEmojis");
  EXPECT_EQ(restarted.revision(), 1);
  EXPECT_EQ(restarted.appliedName(), "Classic");
}

// Packs and choices in file-manager order; entries of the store that are no pack are left
// out; a stored choice whose pack is gone stays chosen but shows as system emoji.
TEST(EmoticonPackManager, ListsThePacksOfTheStoreFolder) {
  PackManagerDataHome home;
  testsupport::TempPreferences preferences;
  preferences->setString("emoticonPack", "Removed.QuorvexEmojis");
  writePack(home.store() + "/pack10.QuorvexEmojis", {{"a.png", {":)"}}});
  writePack(home.store() + "/pack9.QuorvexEmojis", {{"a.png", {":)"}}});
  writePack(home.store() + "/Classic.QuorvexEmojis", {{"a.png", {":)"}}});
  makeFolder(home.store() + "/Broken.QuorvexEmojis");
  writeFile(home.store() + "/notes.txt", "not a pack");

  EmoticonPackManager manager(*preferences);
  EXPECT_EQ(packManagerIDs(manager),
            (QStringList{"Classic.QuorvexEmojis", "pack9.QuorvexEmojis", "pack10.QuorvexEmojis"}));
  EXPECT_EQ(packManagerChoiceNames(manager),
            (QStringList{"Classic", "pack9", "pack10", "Plain Text", "System Emoji"}));
  EXPECT_EQ(manager.choices().first(),
            (EmoticonPackManager::Choice{"Classic.QuorvexEmojis", "Classic"}));
  EXPECT_EQ(manager.selection(), "Removed.QuorvexEmojis");
  EXPECT_FALSE(manager.selected());
  EXPECT_EQ(manager.appliedName(), "System Emoji");

  QSignalSpy revisions(&manager, &EmoticonPackManager::revisionChanged);
  writePack(home.store() + "/Removed.QuorvexEmojis", {{"a.png", {":)"}}});
  manager.reload();
  EXPECT_EQ(revisions.count(), 1);
  EXPECT_EQ(manager.appliedName(), "Removed");
}

// Deleting moves the folder to the desktop Trash; the deleted choice falls back to system
// emoji, another choice stays.
TEST(EmoticonPackManager, DeletesPacksIntoTheTrash) {
  PackManagerDataHome home;
  testsupport::TempPreferences preferences;
  writePack(home.store() + "/Classic.QuorvexEmojis", {{"a.png", {":)"}}});
  writePack(home.store() + "/Other.QuorvexEmojis", {{"a.png", {":)"}}});
  EmoticonPackManager manager(*preferences);
  ASSERT_TRUE(manager.apply("Classic.QuorvexEmojis"));

  EXPECT_EQ(manager.deletePack("Other.QuorvexEmojis"), std::nullopt);
  EXPECT_EQ(manager.selection(), "Classic.QuorvexEmojis");
  EXPECT_EQ(manager.deletePack("Classic.QuorvexEmojis"), std::nullopt);
  EXPECT_EQ(manager.selection(), "unicode");
  EXPECT_EQ(preferences->stringValue("emoticonPack"), "unicode");
  EXPECT_TRUE(manager.packs().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(home.store() + "/Classic.QuorvexEmojis"));
  EXPECT_TRUE(QFileInfo::exists(home.trashed("Classic.QuorvexEmojis/Emoticons.plist")));
  EXPECT_TRUE(QFileInfo::exists(home.trashed("Other.QuorvexEmojis")));
}

TEST(EmoticonPackManager, RefusesToDeleteWhatIsNoInstalledPack) {
  PackManagerDataHome home;
  testsupport::TempPreferences preferences;
  writePack(home.store() + "/Classic.QuorvexEmojis", {{"a.png", {":)"}}});
  writePack(home.dir.filePath("Elsewhere.QuorvexEmojis"), {{"a.png", {":)"}}});
  QStringList trashed;
  EmoticonPackManager manager(*preferences, std::nullopt, [&trashed](const QString &path) {
    trashed.append(path);
    return std::optional<QString>("The Trash is full.");
  });

  const EmoticonPackError refused{EmoticonPackError::notAnInstalledPack};
  for (const QString id : {"unicode", "plain", "Missing.QuorvexEmojis", "",
                           "../Elsewhere.QuorvexEmojis", "Classic.QuorvexEmojis/a.png"})
    EXPECT_EQ(manager.deletePack(id), refused) << id.toStdString();
  EXPECT_TRUE(trashed.isEmpty());

  // The Trash's own failure is passed on and the pack stays.
  EXPECT_EQ(manager.deletePack("Classic.QuorvexEmojis"), EmoticonPackError{"The Trash is full."});
  EXPECT_EQ(trashed, QStringList{home.store() + "/Classic.QuorvexEmojis"});
  EXPECT_EQ(packManagerIDs(manager), QStringList{"Classic.QuorvexEmojis"});
}

} // namespace
