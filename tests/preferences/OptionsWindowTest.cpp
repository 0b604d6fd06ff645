#include "PreferencesFixture.h"
#include "core/QuorvexBuildInfo.h"
#include "preferences/EmoticonSettingsView.h"
#include "preferences/SettingsSidebarRow.h"
#include "support/ChildProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace preferencesfixture;

namespace {

QString optionsPaneName(const MessageStyleSettingsView &window) {
  return window.pane() ? window.pane()->objectName() : QString();
}

SettingsSidebarRow *optionsRow(const MessageStyleSettingsView &window, const QString &title) {
  return child<SettingsSidebarRow>(&window, QStringLiteral("sidebarRow-") + title);
}

TEST(OptionsWindow, HeaderSizeAndTheNineRowsInTheirOrder) {
  OptionsHome home;
  auto window = openWindow(home);
  EXPECT_EQ(window->size(), QSize(880, 650));
  EXPECT_EQ(child<QLabel>(window.get(), "titleLabel")->text(), "Options");
  EXPECT_EQ(child<QLabel>(window.get(), "descriptionLabel")->text(),
            "Personalise Quorvex 5 and manage connected accounts.");
  EXPECT_EQ(child<QLabel>(window.get(), "versionLabel")->text(),
            QuorvexBuildInfo::displayVersion());
  EXPECT_TRUE(child<QPushButton>(window.get(), "doneButton")->isDefault());

  QStringList rows;
  for (SettingsSidebarRow *row : window->findChildren<SettingsSidebarRow *>())
    rows << row->findChild<QLabel *>("titleLabel")->text() + " | " +
                row->findChild<QLabel *>("subtitleLabel")->accessibleName();
  EXPECT_EQ(rows, (QStringList{"Avatar | Your profile picture", "Chat Views | Conversation themes",
                               "Emoticons | Custom smiley packs", "IRC | Servers and rooms",
                               "Jabber | Account and server",
                               "Night Shift | Automatic evening appearance",
                               "Sounds | Message sound packs", "Status Icons | Presence artwork",
                               "Telegram | Connection preferences"}));
  EXPECT_EQ(SettingsSections::fromTitle("Night Shift"), SettingsSection::nightShift);
  EXPECT_EQ(SettingsSections::fromTitle("night shift"), std::nullopt);
}

// In the window's fixed width every subtitle is shown as written, whole, inside its label.
TEST(OptionsWindow, EverySubtitleShowsWhole) {
  OptionsHome home;
  auto window = openWindow(home);
  for (SettingsSidebarRow *row : window->findChildren<SettingsSidebarRow *>()) {
    auto *subtitle = row->findChild<QLabel *>("subtitleLabel");
    SCOPED_TRACE(subtitle->accessibleName().toStdString());
    EXPECT_EQ(subtitle->text(), subtitle->accessibleName());
    const QRect room = subtitle->contentsRect();
    const QRect needed =
        subtitle->fontMetrics().boundingRect(room, Qt::TextWordWrap, subtitle->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
    EXPECT_LE(subtitle->mapTo(row, QPoint(subtitle->width(), 0)).x(), row->width());
  }
}

// Without a token the window opens on Avatar; a row click rebuilds its pane from scratch, while
// a click on the row already shown keeps the very same pane.
TEST(OptionsWindow, RowsSelectTheirPaneAndTheCurrentRowDoesNothing) {
  OptionsHome home;
  auto window = openWindow(home);
  EXPECT_EQ(window->section(), SettingsSection::avatar);
  EXPECT_EQ(optionsPaneName(*window), "avatarPane");
  EXPECT_TRUE(optionsRow(*window, "Avatar")->isSelected());

  const struct {
    const char *row;
    const char *pane;
  } cases[] = {{"Chat Views", "chatViewsPane"},
               {"Emoticons", "emoticonsPane"},
               {"Night Shift", "nightShiftPane"},
               {"Sounds", "soundsPane"},
               {"Status Icons", "statusIconsPane"},
               {"IRC", "placeholderPane"},
               {"Jabber", "placeholderPane"},
               {"Telegram", "placeholderPane"},
               {"Avatar", "avatarPane"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    QPointer<QWidget> before = window->pane();
    click(optionsRow(*window, c.row));
    EXPECT_EQ(optionsPaneName(*window), c.pane);
    EXPECT_TRUE(optionsRow(*window, c.row)->isSelected());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull()); // the previous pane is gone with its drafts

    QPointer<QWidget> current = window->pane();
    click(optionsRow(*window, c.row));
    EXPECT_EQ(window->pane(), current.data());
  }
  int selected = 0;
  for (SettingsSidebarRow *row : window->findChildren<SettingsSidebarRow *>())
    selected += row->isSelected();
  EXPECT_EQ(selected, 1);
}

// A token at construction opens Emoticons; a new token switches there from any pane, the same
// token again or a reset to none changes nothing.
TEST(OptionsWindow, EmoticonRequestsShowTheEmoticonsPane) {
  OptionsHome home;
  const QUuid first = QUuid::createUuid();
  auto window = openWindow(home, first);
  EXPECT_EQ(window->section(), SettingsSection::emoticons);

  click(optionsRow(*window, "Sounds"));
  window->setEmoticonSettingsRequest(first);
  EXPECT_EQ(window->section(), SettingsSection::sounds);
  window->setEmoticonSettingsRequest(std::nullopt);
  EXPECT_EQ(window->section(), SettingsSection::sounds);
  window->setEmoticonSettingsRequest(QUuid::createUuid());
  EXPECT_EQ(window->section(), SettingsSection::emoticons);
  EXPECT_NE(qobject_cast<EmoticonSettingsView *>(window->pane()), nullptr);
}

// Return closes the window through "Done", unless a field of a pane has it: then the window and
// what was typed in the pane's other fields stay.
TEST(OptionsWindow, ReturnPressesDoneButNotFromAPaneField) {
  OptionsHome home;
  auto window = openWindow(home);
  window->setPaneFactory(SettingsSection::irc, [] {
    auto *pane = new QWidget;
    pane->setObjectName("accountPane");
    auto *column = new QVBoxLayout(pane);
    auto *server = new QLineEdit;
    server->setObjectName("serverField");
    auto *nickname = new QLineEdit;
    nickname->setObjectName("nicknameField");
    column->addWidget(server);
    column->addWidget(nickname);
    return pane;
  });
  click(optionsRow(*window, "IRC"));
  ASSERT_EQ(optionsPaneName(*window), "accountPane");
  auto *server = child<QLineEdit>(window.get(), "serverField");
  auto *nickname = child<QLineEdit>(window.get(), "nicknameField");
  QSignalSpy submitted(nickname, &QLineEdit::returnPressed);
  QTest::keyClicks(server, "irc.example.org");
  nickname->setFocus();
  QTest::keyClicks(nickname, "mira");
  QTest::keyClick(nickname, Qt::Key_Return);
  EXPECT_EQ(submitted.count(), 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(server->text(), "irc.example.org");

  // Elsewhere Return presses "Done", also after focus went through the pane's fields.
  click(optionsRow(*window, "Avatar"));
  QSignalSpy finished(window.get(), &QDialog::finished);
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

TEST(OptionsWindow, AFactoryInstalledForTheShownSectionReplacesItsPane) {
  OptionsHome home;
  auto window = openWindow(home);
  click(optionsRow(*window, "Telegram"));
  EXPECT_EQ(optionsPaneName(*window), "placeholderPane");
  window->setPaneFactory(SettingsSection::telegram, [] {
    auto *pane = new QWidget;
    pane->setObjectName("telegramPane");
    return pane;
  });
  EXPECT_EQ(optionsPaneName(*window), "telegramPane");
}

// The pixels of a widget, as its window shows it, in the look's highlight colour: the mark of the
// keyboard.
int optionsMarkPixels(const QWidget &widget) {
  const QColor mark = widget.palette().color(QPalette::Active, QPalette::Highlight);
  const QImage image = testsupport::grabInWindow(widget);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      count += std::abs(pixel.red() - mark.red()) <= 24 &&
               std::abs(pixel.green() - mark.green()) <= 24 &&
               std::abs(pixel.blue() - mark.blue()) <= 24;
    }
  return count;
}

// The window by keyboard, with keys as the window system hands them: it opens with the keyboard on
// the selected row, which shows it; Up and Down select the row above or below and show its pane,
// the keyboard and its mark going along (the row brought into view), and stop at the ends; a row
// Tab reaches shows the mark before Space opens its pane.
TEST(OptionsWindow, TheSectionListByKeyboard) {
  if (!testsupport::runsOnTheDisplay())
    return;
  OptionsHome home;
  auto window = openWindow(home);
  ASSERT_TRUE(testsupport::activate(*window)) << "the display gave the options no focus";
  const auto press = [&](Qt::Key key) {
    QTest::keyClick(window->windowHandle(), key);
    QApplication::processEvents();
  };
  // The keyboard, its mark and the selection on the row, the row's pane shown, no other row
  // marked.
  const auto onRow = [&](const QString &title, bool selected = true) -> testing::AssertionResult {
    SettingsSidebarRow *row = optionsRow(*window, title);
    if (window->focusWidget() != row)
      return testing::AssertionFailure()
             << "the keyboard is on "
             << (window->focusWidget() ? window->focusWidget()->objectName().toStdString()
                                       : "nothing");
    if (row->isSelected() != selected)
      return testing::AssertionFailure() << "selected: " << row->isSelected();
    if (optionsMarkPixels(*row) < 100)
      return testing::AssertionFailure() << "no mark: " << optionsMarkPixels(*row);
    if (!row->visibleRegion().boundingRect().contains(row->rect()))
      return testing::AssertionFailure() << "not in view";
    for (SettingsSidebarRow *other : window->findChildren<SettingsSidebarRow *>())
      if (other != row && optionsMarkPixels(*other) > 0)
        return testing::AssertionFailure() << "a mark on " << other->objectName().toStdString();
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(onRow("Avatar"));
  press(Qt::Key_Down);
  EXPECT_EQ(window->section(), SettingsSection::chatViews);
  EXPECT_EQ(optionsPaneName(*window), "chatViewsPane");
  EXPECT_TRUE(onRow("Chat Views"));
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(window->section(), SettingsSection::avatar);
  EXPECT_TRUE(onRow("Avatar"));
  const QList<SettingsSection> &sections = SettingsSections::allCases();
  for (qsizetype index = 1; index <= sections.size(); ++index) {
    press(Qt::Key_Down);
    const SettingsSection expected = sections[std::min(index, sections.size() - 1)];
    SCOPED_TRACE(SettingsSections::title(expected).toStdString());
    EXPECT_EQ(window->section(), expected);
    EXPECT_TRUE(onRow(SettingsSections::title(expected)));
  }
  // Tab from a row to the next one marks it before Space opens its pane.
  click(optionsRow(*window, "Sounds"));
  EXPECT_TRUE(onRow("Sounds"));
  press(Qt::Key_Tab);
  EXPECT_TRUE(onRow("Status Icons", false));
  EXPECT_EQ(window->section(), SettingsSection::sounds);
  press(Qt::Key_Space);
  EXPECT_EQ(window->section(), SettingsSection::statusIcons);
  EXPECT_TRUE(onRow("Status Icons"));
}

} // namespace

// Every pane laid out in the fixed window, saved in the build folder to look at.
TEST(OptionsWindow, EveryPaneIsDrawnInTheWindow) {
  OptionsHome home;
  auto window = openWindow(home);
  const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (SettingsSection section : SettingsSections::allCases()) {
    const QString title = SettingsSections::title(section);
    click(optionsRow(*window, title));
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(880, 650)) << title.toStdString();
    EXPECT_TRUE(shot.save(folder + "/preferences-" + QString(title).replace(' ', '-') + ".png"));
  }
}
