#pragma once

#include "preferences/NightShift.h"

#include <QString>
#include <functional>
#include <optional>

class AdiumMessageStyleManager;
class EmoticonPackManager;
class Preferences;
class QWidget;
class SoundManager;

// Lets the user pick one picture file; calls done with its path, or with nothing when the user
// cancelled. Never waits: the panel is shown with open().
using ImageChooser =
    std::function<void(QWidget *parent, std::function<void(const std::optional<QString> &)> done)>;

// What the options window and its panes work on: the preferences store, the process-wide
// managers, and the few seams a test replaces (the file panel, the folder of the profile
// picture, the status-icon artwork, the clock of night shift).
struct PreferencesServices {
  Preferences &preferences;
  AdiumMessageStyleManager &adiumStyles;
  EmoticonPackManager &emoticons;
  const SoundManager &sounds;
  ImageChooser chooseImage;
  // <data home>/Quorvex 5/Profile
  QString avatarFolder;
  QString statusIconResources;
  NightShift::Clock clock;

  // The shared store and managers, the desktop's file panel and the application's folders.
  static PreferencesServices shared();
  // The avatar panel: "Choose Your Avatar", PNG, JPEG, HEIC, TIFF and GIF files, one at a time.
  static void chooseImageWithPanel(QWidget *parent,
                                   std::function<void(const std::optional<QString> &)> done);
  static QString defaultAvatarFolder();
};
