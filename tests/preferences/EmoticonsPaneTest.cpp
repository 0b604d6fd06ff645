/*
 * Drives the emoticon settings pane as a user would and compares what it shows with the state of
 * the pack manager and the stored preference. Each test builds an OptionsHome, prepares packs or
 * preferences in it, and only then opens an EmoticonsWindow on it. The window helper finds widgets
 * by object name and turns the preview cells and labels into plain strings to compare. Two states
 * are kept apart throughout: the inspected choice, which picking changes, and the applied one,
 * which Apply, deletion or an install changes.
 */
#include "EmoticonPackFixture.h"
#include "PreferencesFixture.h"
#include "conversation/EmojiGlyphCache.h"
#include "preferences/EmoticonSettingsView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace preferencesfixture;

namespace {

// In the order of the preview cells. A pack without a picture for a cell leaves the emoji of the
// same index there, so tests also use single entries as the expected fallback.
const QStringList emojiGlyphs = {"\U0001F642", "\U0001F609", "\U0001F603", "\U0001F61B",
                                 "\U0001F641"};

struct EmoticonsWindow : PaneWindow<EmoticonSettingsView> {
  explicit EmoticonsWindow(OptionsHome &h) : PaneWindow(h, "Emoticons") {}
  // Each cell's glyph: its text, or "[image]".
  QStringList glyphs() const {
    QStringList shown;
    // The cells are compared by position, so the order in which findChildren returns them has to
    // stay the order of emojiGlyphs.
    for (QLabel *glyph : pane()->findChildren<QLabel *>("glyph"))
      shown << (glyph->property("shows") == "image" ? QStringLiteral("[image]") : glyph->text());
    return shown;
  }
  QString status() const {
    QLabel *hint = pane()->findChild<QLabel *>("previewHint");
    // The hint counts only while it is not explicitly hidden: a preview gives "Applied: System
    // Emoji / Preview — …", an applied choice just "Applied: System Emoji".
    return pane()->findChild<QLabel *>("appliedLabel")->text() +
           (hint->isHidden() ? QString() : " / " + hint->text());
  }
  void pick(const QString &name) {
    auto *picker = pane()->findChild<QComboBox *>("packPicker");
    const int index = picker->findText(name);
    // findText gives -1 for an unknown name. The assertion then leaves only this helper, and the
    // calling test runs on.
    ASSERT_GE(index, 0) << name.toStdString();
    picker->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so it
    // is emitted by hand.
    emit picker->activated(index);
  }
  QPushButton *button(const char *name) const { return pane()->findChild<QPushButton *>(name); }
  // Presses "Delete Pack" and answers the confirmation.
  void deleteInspected(QMessageBox::ButtonRole role, const QString &expectedMessage) {
    click(button("deletePackButton"));
    // The click returns with the box still open, so the pane can be asked for it here. Running the
    // box in a blocking loop inside the click would hang the test.
    QMessageBox *confirmation = pane()->deleteConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->windowTitle(), "Delete emoticon pack?");
    EXPECT_EQ(confirmation->text(), expectedMessage);
    preferencesfixture::answer(confirmation, role);
  }
};

TEST(EmoticonsPane, FirstStartShowsSystemEmoji) {
  OptionsHome home;
  EmoticonsWindow emoticons(home);
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "unicode");
  EXPECT_EQ(emoticons.status(), "Applied: System Emoji");
  EXPECT_FALSE(emoticons.button("deletePackButton")->isEnabled());
  EXPECT_EQ(emoticons.button("deletePackButton")->toolTip(),
            "Move the selected custom pack to Trash");
  EXPECT_EQ(emoticons.glyphs(), emojiGlyphs);
  // Every one in colour, also those a text font holds in black and white, each decoded once
  // however often it is drawn.
  const QList<QLabel *> glyphs = emoticons.pane()->findChildren<QLabel *>("glyph");
  // The cache is shared by the whole process and may already have counted decodings, so only
  // differences are compared.
  const qsizetype before = EmojiGlyphCache::instance().decodings();
  for (QLabel *glyph : glyphs)
    EXPECT_GT(testsupport::colourfulPixels(glyph->grab().toImage()), 50)
        << glyph->text().toStdString();
  const qsizetype once = EmojiGlyphCache::instance().decodings();
  // An upper bound, as glyphs decoded earlier add nothing: five cells allow at most 10 decodings.
  EXPECT_LE(once - before, 2 * glyphs.size());
  for (int again = 0; again < 3; ++again)
    for (QLabel *glyph : glyphs)
      glyph->grab();
  // The 15 further grabs, three for each of five cells, must all be served from the cache.
  EXPECT_EQ(EmojiGlyphCache::instance().decodings(), once);
}

// Picking only previews; Apply applies, also the choice already applied.
TEST(EmoticonsPane, PreviewThenApply) {
  OptionsHome home;
  emoticonfixture::writePack(home.packsFolder() + "/Classic.QuorvexEmojis",
                             {{"smile.png", {":)"}}, {"tongue.png", {":p"}}});
  EmoticonsWindow emoticons(home);

  emoticons.pick("Plain Text");
  EXPECT_EQ(emoticons.glyphs(), EmoticonSettingsView::previewCodes());
  EXPECT_EQ(emoticons.status(), "Applied: System Emoji / Preview — click Apply to use this pack");
  // The preview has not touched the manager's choice.
  EXPECT_EQ(home.emoticons->selection(), "unicode");

  // Only ":)" has a picture: ":p" is not ":P".
  emoticons.pick("Classic");
  EXPECT_EQ(emoticons.glyphs(), (QStringList{"[image]", emojiGlyphs[1], emojiGlyphs[2],
                                             emojiGlyphs[3], emojiGlyphs[4]}));
  EXPECT_TRUE(emoticons.button("deletePackButton")->isEnabled());

  // Made after the previews, so it counts just the two Apply clicks below; the second one must
  // signal too, although the choice is unchanged.
  QSignalSpy applied(home.emoticons.get(), &EmoticonPackManager::revisionChanged);
  click(emoticons.button("applyButton"));
  // The preference holds the folder name with its suffix, while the label shows "Classic" alone.
  EXPECT_EQ(home.preferences->stringValue("emoticonPack"), "Classic.QuorvexEmojis");
  EXPECT_EQ(emoticons.status(), "Applied: Classic");
  click(emoticons.button("applyButton"));
  EXPECT_EQ(applied.count(), 2);
  EXPECT_EQ(emoticons.status(), "Applied: Classic");
}

// Deleting asks first; the applied pack falls back to System Emoji, an inspected one to the
// applied choice, and a refused move is told in the "Emoticons" alert.
TEST(EmoticonsPane, DeletingPacks) {
  OptionsHome home;
  emoticonfixture::writePack(home.packsFolder() + "/Classic.QuorvexEmojis", {{"s.png", {":)"}}});
  emoticonfixture::writePack(home.packsFolder() + "/Fun & Games.QuorvexEmojis",
                             {{"s.png", {":)"}}});
  emoticonfixture::writePack(home.packsFolder() + "/Stuck.QuorvexEmojis", {{"s.png", {":)"}}});
  // The manager is replaced before the window is made from home. Its third argument does the
  // moving: a returned text is the reason for a refusal, which the alert shows later.
  home.emoticons = std::make_unique<EmoticonPackManager>(
      *home.preferences, std::nullopt, [](const QString &path) -> std::optional<QString> {
        if (path.endsWith("/Stuck.QuorvexEmojis"))
          return QStringLiteral("The Trash <b>refused</b> it");
        return EmoticonPackManager::moveToTrash(path);
      });
  ASSERT_TRUE(home.emoticons->apply("Classic.QuorvexEmojis"));
  EmoticonsWindow emoticons(home);

  // Nothing has been picked: the pane opens on the applied pack, so Classic is the one asked
  // about.
  emoticons.deleteInspected(QMessageBox::RejectRole,
                            "Move “Classic” to Trash? If it is the applied pack, chats will "
                            "return to System Emoji.");
  EXPECT_EQ(home.emoticons->packs().size(), 3);
  EXPECT_EQ(emoticons.pane()->deleteConfirmation(), nullptr);

  // The ampersand has to come through unchanged in the picker entry, the question and the name of
  // the trashed folder.
  emoticons.pick("Fun & Games");
  emoticons.deleteInspected(QMessageBox::DestructiveRole,
                            "Move “Fun & Games” to Trash? If it is the applied pack, chats will "
                            "return to System Emoji.");
  EXPECT_TRUE(QFileInfo(home.trashed("Fun & Games.QuorvexEmojis")).isDir());
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "Classic.QuorvexEmojis");
  EXPECT_EQ(emoticons.status(), "Applied: Classic");

  emoticons.pick("Stuck");
  emoticons.deleteInspected(QMessageBox::DestructiveRole,
                            "Move “Stuck” to Trash? If it is the applied pack, chats will return "
                            "to System Emoji.");
  QMessageBox *error = emoticons.pane()->errorAlert();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->windowTitle(), "Emoticons");
  EXPECT_EQ(error->text(), "The Trash <b>refused</b> it");
  // Plain text keeps the "<b>" in the reason from being read as markup.
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  // After a refusal the pack is still there and stays inspected, unlike after a successful move.
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "Stuck.QuorvexEmojis");
  error->accept();
  QApplication::processEvents();
  EXPECT_EQ(emoticons.pane()->errorAlert(), nullptr);

  emoticons.pick("Classic");
  emoticons.deleteInspected(QMessageBox::DestructiveRole,
                            "Move “Classic” to Trash? If it is the applied pack, chats will "
                            "return to System Emoji.");
  EXPECT_EQ(home.emoticons->selection(), "unicode");
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "unicode");
  EXPECT_EQ(emoticons.status(), "Applied: System Emoji");
}

// A stored pack whose folder went while the program was not running.
TEST(EmoticonsPane, AStoredPackThatIsGoneCannotBeApplied) {
  OptionsHome home;
  home.preferences->setString("emoticonPack", "Gone.QuorvexEmojis");
  // Made anew after the preference is set, so that it starts with the missing pack as its stored
  // choice.
  home.emoticons = std::make_unique<EmoticonPackManager>(*home.preferences);
  EmoticonsWindow emoticons(home);
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "Gone.QuorvexEmojis");
  EXPECT_EQ(emoticons.status(), "Applied: System Emoji");
  EXPECT_EQ(emoticons.glyphs(), emojiGlyphs);
  // The missing pack has no entry in the picker, so nothing is selected there, though the pane
  // still inspects its stored name.
  EXPECT_EQ(emoticons.pane()->findChild<QComboBox *>("packPicker")->currentIndex(), -1);
  EXPECT_FALSE(emoticons.button("deletePackButton")->isEnabled());

  click(emoticons.button("applyButton"));
  ASSERT_NE(emoticons.pane()->errorAlert(), nullptr);
  EXPECT_EQ(emoticons.pane()->errorAlert()->text(),
            "This pack is no longer available. Please choose another pack.");
  // The refused Apply leaves the stored choice as it was.
  EXPECT_EQ(home.preferences->stringValue("emoticonPack"), "Gone.QuorvexEmojis");
  emoticons.pane()->errorAlert()->accept();

  emoticons.pick("Plain Text");
  click(emoticons.button("applyButton"));
  EXPECT_EQ(home.emoticons->selection(), "plain");
}

// A pack installed from the file manager while the pane is open: the pane follows it, and the
// window's request token reaches the pane.
TEST(EmoticonsPane, FollowsAPackInstalledMeanwhile) {
  OptionsHome home;
  QTemporaryDir outside;
  EmoticonsWindow emoticons(home);
  emoticons.pick("Plain Text");
  // The pack is written outside the packs folder, so install has to bring it in; nullopt means it
  // succeeded.
  ASSERT_EQ(home.emoticons->install(emoticonfixture::writePack(
                outside.filePath("New.QuorvexEmojis"), {{"s.png", {":)"}}})),
            std::nullopt);
  emoticons.window->setEmoticonSettingsRequest(QUuid::createUuid());
  // The new pack has replaced the "Plain Text" preview and is applied without a click on Apply.
  EXPECT_EQ(emoticons.pane()->inspectedSelection(), "New.QuorvexEmojis");
  EXPECT_EQ(emoticons.status(), "Applied: New");
  EXPECT_EQ(emoticons.glyphs().first(), "[image]");
}

} // namespace
