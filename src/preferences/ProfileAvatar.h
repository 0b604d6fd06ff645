#pragma once

#include <QImage>
#include <QString>
#include <optional>

class Preferences;

// The user's own picture: a chosen file re-encoded as PNG at its own size into "avatar.png" in
// the profile folder (replaced atomically, so a failed write keeps the earlier picture), its
// path kept in "profileAvatarPath". Removing forgets the path, and deletes the file only when
// the stored path leads to this store's own "avatar.png" and that is a regular file: whatever
// else the preference may have been pointed at is left alone.
class ProfileAvatar {
public:
  static constexpr auto preferenceKey = "profileAvatarPath";
  static constexpr auto fileName = "avatar.png";
  static constexpr auto unreadableImage =
      "Quorvex 5 could not read that image. Please choose another file.";
  // The most memory a chosen picture may take when decoded.
  static constexpr int allocationLimitMegabytes = 256;

  ProfileAvatar(Preferences &preferences, QString folder);

  // The stored path; empty when there is no picture.
  QString path() const;
  // <folder>/avatar.png
  QString ownFile() const;

  // Reads the chosen picture, converts it and writes it; the failure's sentence, changing
  // nothing, when a step fails. The folder is made only once the picture has been read.
  std::optional<QString> install(const QString &chosen);
  void remove();

  // The picture at path scaled and cut to fill a square of side pixels; none when the file is
  // missing or is no picture.
  static std::optional<QImage> filledSquare(const QString &path, int side);

private:
  Preferences &preferences_;
  QString folder_;
};
