/*
 * Gives the options-window tests a temporary data folder with real style, emoticon and sound
 * managers over one preferences store. services() bundles these for the window that openWindow()
 * builds and waits for. Tests steer the run through fields such as nextChoice and hour, and read
 * back what happened from played and panelsOpened.
 */
#include "PreferencesFixture.h"

#include "core/StatusIconStyle.h"
#include "platform/EventSoundPlayer.h"

#include <QApplication>

namespace preferencesfixture {

OptionsHome::OptionsHome() {
  styles = std::make_unique<AdiumMessageStyleManager>(*preferences);
  emoticons = std::make_unique<EmoticonPackManager>(*preferences);
  // The name is noted before the player is called, so played holds the request whatever playback
  // does.
  sounds = std::make_unique<SoundManager>(*preferences, [this](const QString &name) {
    played.append(name);
    EventSoundPlayer::shared().play(name);
  });
}

QString OptionsHome::stylesFolder() const {
  return dir.filePath(QStringLiteral("Quorvex 5/Message Styles"));
}

QString OptionsHome::packsFolder() const {
  return dir.filePath(QStringLiteral("Quorvex 5/Emoticons"));
}

QString OptionsHome::avatarFolder() const {
  return dir.filePath(QStringLiteral("Quorvex 5/Profile"));
}

QString OptionsHome::trashed(const QString &name) const {
  return dir.filePath(QStringLiteral("Trash/files/") + name);
}

PreferencesServices OptionsHome::services() {
  // The clock reads hour each time it is asked, so a test can move the time with the window
  // already open: 12 gives 12:30 UTC on this fixed day.
  return {*preferences,
          *styles,
          *emoticons,
          *sounds,
          [this](QWidget *, std::function<void(const std::optional<QString> &)> done) {
            // Answers inside the call with what nextChoice holds then, so a test sets it before
            // opening the panel.
            ++panelsOpened;
            done(nextChoice);
          },
          avatarFolder(),
          statusIconResources,
          NightShift::Clock{
              [this] { return QDateTime(QDate(2026, 12, 14), QTime(hour, 30), QTimeZone::utc()); },
              QTimeZone::utc(), locale}};
}

std::unique_ptr<MessageStyleSettingsView> openWindow(OptionsHome &home,
                                                     const std::optional<QUuid> &request) {
  auto window = std::make_unique<MessageStyleSettingsView>(request, home.services());
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  return window;
}

void click(QWidget *widget) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  QApplication::processEvents();
}

void answer(QMessageBox *alert, QMessageBox::ButtonRole role) {
  ASSERT_NE(alert, nullptr);
  for (QAbstractButton *button : alert->buttons())
    if (alert->buttonRole(button) == role)
      button->click();
  QApplication::processEvents();
}

} // namespace preferencesfixture
