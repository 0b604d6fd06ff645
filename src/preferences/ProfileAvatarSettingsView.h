#pragma once

#include "preferences/PreferencesServices.h"
#include "preferences/ProfileAvatar.h"

#include <QImage>
#include <QWidget>
#include <optional>

class FilledPicture;
class QLabel;
class QPushButton;

// The Avatar pane: the user's picture in a circle (a person symbol while there is none, or
// while the stored file cannot be read), "Choose Image…" and, while a picture is stored,
// "Remove Image". A failed choice shows its sentence in red until a later choice succeeds or the
// picture is removed; a cancelled panel changes nothing. A choice is read and written away from
// the event loop, and so is the picture shown: read again whenever the stored path changes or a
// choice was made, not at every paint.
class ProfileAvatarSettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr int pictureSide = ProfileAvatar::largestShownSide;

  ProfileAvatarSettingsView(Preferences &preferences, const QString &folder,
                            ImageChooser chooseImage, QWidget *parent = nullptr);

  // Opens the panel; the choice, when one is made, is installed.
  void chooseImage();
  void removeImage();
  std::optional<QString> errorMessage() const { return errorMessage_; }
  // The picture shown; none while the placeholder is.
  const std::optional<QImage> &picture() const;
  // A choice is being written, or the picture to show being read.
  bool isBusy() const;

private:
  void install(const std::optional<QString> &chosen);
  void installed(const std::optional<QString> &failure);
  void setErrorMessage(const std::optional<QString> &message);
  void refresh();

  Preferences &preferences_;
  ProfileAvatar avatar_;
  ImageChooser chooser_;
  std::optional<QString> errorMessage_;
  FilledPicture *picture_;
  int installing_ = 0;
  QWidget *pictureView_ = nullptr;
  QPushButton *remove_ = nullptr;
  QLabel *error_ = nullptr;
};
