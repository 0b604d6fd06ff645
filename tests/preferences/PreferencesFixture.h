#pragma once

#include "core/SoundManager.h"
#include "core/StatusIconStyle.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/PreferencesServices.h"
#include "support/TestSupport.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <optional>

namespace preferencesfixture {

// A data home of the test's own (message styles, emoticon packs, the profile folder and the
// Trash all live in it), a preferences store, and the real managers over them. The sound
// manager plays through libcanberra and notes each sound it was asked for; the file panel hands
// back `nextChoice`.
struct OptionsHome : testsupport::TempDataHome {
  testsupport::TempPreferences preferences;
  std::unique_ptr<AdiumMessageStyleManager> styles;
  std::unique_ptr<EmoticonPackManager> emoticons;
  QStringList played;
  std::unique_ptr<SoundManager> sounds;
  std::optional<QString> nextChoice;
  int panelsOpened = 0;
  QString statusIconResources = defaultResourcesRoot;
  int hour = 12;
  QLocale locale{QLocale::English, QLocale::UnitedStates};

  OptionsHome();
  QString stylesFolder() const;
  QString packsFolder() const;
  QString avatarFolder() const;
  QString trashed(const QString &name) const;
  PreferencesServices services();
};

// The options window over home, shown and laid out.
std::unique_ptr<MessageStyleSettingsView> openWindow(OptionsHome &home,
                                                     const std::optional<QUuid> &request = {});

// A real click in the middle of the widget, then one event-loop turn.
void click(QWidget *widget);

// The options window over home, open on the section of a sidebar row (none: the first one),
// with the managers having read their folders first.
template <typename Pane> struct PaneWindow {
  OptionsHome &home;
  std::unique_ptr<MessageStyleSettingsView> window;

  PaneWindow(OptionsHome &h, const QString &row) : home(h) {
    home.styles->reload();
    home.emoticons->reload();
    window = openWindow(home);
    if (!row.isEmpty())
      click(window->findChild<QWidget *>(QStringLiteral("sidebarRow-") + row));
  }
  Pane *pane() const { return qobject_cast<Pane *>(window->pane()); }
};

// The one widget of that type and name under parent; fails the test when there is none.
template <typename T> T *child(const QObject *parent, const QString &name) {
  T *found = parent->findChild<T *>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

// Presses the alert's button of that role, then one event-loop turn.
void answer(QMessageBox *alert, QMessageBox::ButtonRole role);

} // namespace preferencesfixture
