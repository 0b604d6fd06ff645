#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class FilledPicture;
class Preferences;

// The narrow column of icons at the window's left edge: the user's profile picture (which
// leads to the picture settings) and one button per destination, "Chats", "Contacts", "Groups"
// and "Settings". Choosing a destination writes its title into the selection its owner keeps;
// "Settings" also runs onSettings. It draws the owner's selection and the "profileAvatarPath"
// preference; of the picture it keeps a copy at its own size, read away from the event loop each
// time the preference changes, so that painting reads no file.
class IconSidebarView : public QWidget {
  Q_OBJECT
public:
  struct Destination {
    const char *title;
    const char *symbol;
  };
  static const QList<Destination> &items();
  static constexpr auto settingsTitle = "Settings";
  // Shown on the disc when the profile picture cannot be read.
  static constexpr auto monogram = "QV";
  static constexpr auto avatarTooltip = "Change Avatar";
  static constexpr auto noPictureSymbol = "person.crop.circle.fill";
  static constexpr int avatarSide = 46;
  static constexpr int buttonSide = 48;

  // The owner's selection text, read and written.
  struct Selection {
    std::function<QString()> get;
    std::function<void(const QString &)> set;
  };

  IconSidebarView(Selection selection, std::function<void()> onAvatar,
                  std::function<void()> onSettings, Preferences &preferences,
                  QWidget *parent = nullptr);

  QString profileAvatarPath() const;
  // The profile picture as painted: its copy at the avatar's size; none while there is none to
  // show (no path, or no picture at the path).
  const std::optional<QImage> &profilePicture() const;
  // Draws the owner's selection again after it changed.
  void selectionChanged();

private:
  void choose(const QString &title);
  void readProfilePicture();

  Selection selection_;
  std::function<void()> onAvatar_;
  std::function<void()> onSettings_;
  Preferences &preferences_;
  FilledPicture *profilePicture_;
  QAbstractButton *avatar_;
  QList<QAbstractButton *> buttons_;
};
