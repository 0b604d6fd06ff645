#include "EmoticonPackFixture.h"
#include "PreferencesFixture.h"
#include "preferences/ProfileAvatar.h"
#include "preferences/ProfileAvatarSettingsView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

using namespace preferencesfixture;

namespace {

struct AvatarPane : PaneWindow<ProfileAvatarSettingsView> {
  explicit AvatarPane(OptionsHome &h) : PaneWindow(h, {}) {}
  void choose(const std::optional<QString> &path) {
    home.nextChoice = path;
    click(pane()->findChild<QPushButton *>("chooseImageButton"));
    // The choice is written, and the picture to show read, away from the event loop.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !pane()->isBusy(); }, 30000));
  }
  QString error() const {
    QLabel *label = pane()->findChild<QLabel *>("errorLabel");
    return label->isHidden() ? QString() : label->text();
  }
  bool offersRemove() const {
    return !pane()->findChild<QPushButton *>("removeImageButton")->isHidden();
  }
  QString stored() const { return home.preferences->stringValue("profileAvatarPath"); }
  QString own() const { return home.avatarFolder() + "/avatar.png"; }
};

QString avatarPicture(const QString &path, const char *format, QSize size = {40, 30}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  EXPECT_TRUE(image.save(path, format)) << path.toStdString();
  return path;
}

QByteArray avatarBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AvatarPaneView, EveryPictureFormatBecomesAvatarPng) {
  OptionsHome home;
  AvatarPane avatar(home);
  EXPECT_FALSE(avatar.pane()->picture().has_value());
  EXPECT_FALSE(avatar.offersRemove());
  EXPECT_EQ(avatar.error(), "");

  for (const char *format : {"png", "jpg", "tiff", "gif"}) {
    SCOPED_TRACE(format);
    // Written as the emoticon tests write theirs (Qt writes no GIF of its own).
    const QString chosen = home.dir.filePath(QStringLiteral("me.") + format);
    emoticonfixture::writeImage(chosen);
    const QByteArray original = avatarBytes(chosen);
    avatar.choose(chosen);
    EXPECT_EQ(avatar.error(), "");
    EXPECT_EQ(avatar.stored(), avatar.own());
    QImageReader written(avatar.own());
    EXPECT_EQ(written.format(), "png");
    EXPECT_EQ(written.size(), QImage(chosen).size()); // its own size, neither scaled nor cut
    EXPECT_EQ(avatarBytes(chosen), original);         // the original stays as it was
    EXPECT_TRUE(avatar.pane()->picture().has_value());
    EXPECT_TRUE(avatar.offersRemove());
  }
  // The stored picture itself can be chosen again.
  avatar.choose(avatar.own());
  EXPECT_EQ(avatar.error(), "");
  EXPECT_EQ(QImage(avatar.own()).size(), QSize(1, 1)); // the GIF's
}

// A large photo is read, scaled and written away from the event loop: the click returns before
// it is stored, and what is stored is just large enough for the largest avatar on a 2x screen
// (164 points: 328 pixels on its shorter side), neither cut nor stretched.
TEST(AvatarPaneView, ALargePhotoIsScaledAndWrittenWithoutHoldingTheWindow) {
  OptionsHome home;
  AvatarPane avatar(home);
  const QSize photoSize(4000, 3000);
  const QString photo = avatarPicture(home.dir.filePath("photo.png"), "png", photoSize);
  home.nextChoice = photo;
  click(avatar.pane()->findChild<QPushButton *>("chooseImageButton"));
  EXPECT_EQ(avatar.stored(), "");
  ASSERT_TRUE(testsupport::waitUntil([&] { return avatar.stored() == avatar.own(); }, 30000));
  EXPECT_EQ(QImageReader(avatar.own()).size(),
            photoSize.scaled(328, 328, Qt::KeepAspectRatioByExpanding));
  ASSERT_TRUE(testsupport::waitUntil([&] { return avatar.pane()->picture().has_value(); }));
  EXPECT_EQ(avatar.error(), "");
}

// Each failure tells its sentence and keeps the stored path and the earlier picture; a cancelled
// panel changes nothing, and the next success clears the sentence.
TEST(AvatarPaneView, FailuresKeepTheEarlierPicture) {
  OptionsHome home;
  AvatarPane avatar(home);
  avatar.choose(avatarPicture(home.dir.filePath("first.png"), "png"));
  const QByteArray first = avatarBytes(avatar.own());

  const QString heic = home.dir.filePath("photo.heic");
  emoticonfixture::writeFile(heic, QByteArray("\0\0\0\x18"
                                              "ftypheic\0\0\0\0mif1heic",
                                              24) +
                                       QByteArray(200, '\x7f'));
  const QString text = home.dir.filePath("notes.png");
  emoticonfixture::writeFile(text, "not a picture");
  for (const QString &unreadable : {heic, text, home.dir.path(), home.dir.filePath("missing")}) {
    SCOPED_TRACE(unreadable.toStdString());
    avatar.choose(unreadable);
    EXPECT_EQ(avatar.error(), "Quorvex 5 could not read that image. Please choose another file.");
    EXPECT_EQ(avatar.stored(), avatar.own());
    EXPECT_EQ(avatarBytes(avatar.own()), first);
    EXPECT_TRUE(avatar.pane()->picture().has_value());
  }
  const int panels = home.panelsOpened;
  avatar.choose(std::nullopt);
  EXPECT_EQ(home.panelsOpened, panels + 1);
  EXPECT_FALSE(avatar.error().isEmpty());

  // The file cannot be written: the folder holds a folder of that name.
  ASSERT_TRUE(QFile::remove(avatar.own()));
  ASSERT_TRUE(QDir().mkpath(avatar.own()));
  avatar.choose(home.dir.filePath("first.png"));
  EXPECT_TRUE(avatar.error().startsWith("“avatar.png” could not be saved: "))
      << avatar.error().toStdString();
  ASSERT_TRUE(QDir(avatar.own()).removeRecursively());

  avatar.choose(home.dir.filePath("first.png"));
  EXPECT_EQ(avatar.error(), "");
}

TEST(AvatarPaneView, AFolderThatCannotBeMadeIsTold) {
  OptionsHome home;
  emoticonfixture::writeFile(home.avatarFolder(), "a file where the folder goes");
  AvatarPane avatar(home);
  avatar.choose(avatarPicture(home.dir.filePath("me.png"), "png"));
  EXPECT_TRUE(
      avatar.error().startsWith("The folder “" + home.avatarFolder() + "” could not be created: "))
      << avatar.error().toStdString();
  EXPECT_FALSE(home.preferences->contains("profileAvatarPath"));
}

// "Remove Image" forgets the picture, and deletes a file only when the stored path leads to the
// pane's own avatar.png: a path pointed anywhere else leaves that item alone.
TEST(AvatarPaneView, RemoveDeletesOnlyItsOwnAvatar) {
  struct Case {
    const char *name;
    std::function<QString(OptionsHome &, const QString &own)> store;
    bool ownDeleted;
  };
  const Case cases[] = {
      {"own file", [](OptionsHome &, const QString &own) { return own; }, true},
      {"own file by a link",
       [](OptionsHome &home, const QString &own) {
         const QString link = home.dir.filePath("link.png");
         QFile::link(own, link);
         return link;
       },
       true},
      {"another file",
       [](OptionsHome &home, const QString &) { return home.dir.filePath("precious.txt"); }, false},
      {"a folder", [](OptionsHome &home, const QString &) { return home.dir.filePath("keep"); },
       false},
      {"own name leading elsewhere",
       [](OptionsHome &home, const QString &own) {
         QFile::remove(own);
         QFile::link(home.dir.filePath("precious.txt"), own);
         return own;
       },
       false},
      {"missing file",
       [](OptionsHome &home, const QString &) { return home.dir.filePath("gone.png"); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OptionsHome home;
    emoticonfixture::writeFile(home.dir.filePath("precious.txt"), "keep me");
    QDir().mkpath(home.dir.filePath("keep/inside"));
    AvatarPane avatar(home);
    avatar.choose(avatarPicture(home.dir.filePath("me.png"), "png"));
    home.preferences->setString("profileAvatarPath", c.store(home, avatar.own()));
    EXPECT_TRUE(avatar.offersRemove());

    click(avatar.pane()->findChild<QPushButton *>("removeImageButton"));
    EXPECT_EQ(avatar.stored(), "");
    EXPECT_FALSE(avatar.offersRemove());
    EXPECT_FALSE(avatar.pane()->picture().has_value());
    EXPECT_EQ(QFileInfo(avatar.own()).isFile() && !QFileInfo(avatar.own()).isSymLink(),
              !c.ownDeleted && QString(c.name) != "own name leading elsewhere");
    EXPECT_EQ(avatarBytes(home.dir.filePath("precious.txt")), "keep me");
    EXPECT_TRUE(QFileInfo(home.dir.filePath("keep/inside")).isDir());
  }
}

// The desktop's panel: its title, its button, and both of its answers.
TEST(AvatarPaneView, ThePanelAnswersOnceWithTheChoiceOrNothing) {
  OptionsHome home;
  const QString chosen = avatarPicture(home.dir.filePath("me.png"), "png");
  QWidget parent;
  parent.show();
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    QList<std::optional<QString>> answers;
    PreferencesServices::chooseImageWithPanel(
        &parent, [&answers](const std::optional<QString> &path) { answers.append(path); });
    auto *panel = parent.findChild<QFileDialog *>("avatarPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Choose Your Avatar");
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Choose");
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().first().contains("*.png"));
    EXPECT_TRUE(panel->nameFilters().first().contains("*.gif"));
    if (accept) {
      panel->selectFile(chosen);
      QMetaObject::invokeMethod(panel, &QDialog::accept);
    } else {
      panel->reject();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first(), accept ? std::optional<QString>(chosen) : std::nullopt);
  }
}

} // namespace
