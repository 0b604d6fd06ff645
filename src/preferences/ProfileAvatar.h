#pragma once

#include <QString>
#include <functional>
#include <optional>

class Preferences;

// The user's own picture: a chosen file re-encoded as PNG into "avatar.png" in the profile
// folder (replaced atomically, so a failed write keeps the earlier picture), its path kept in
// "profileAvatarPath". A picture larger than the largest avatar needs on a 2x screen is scaled
// down to that, keeping its proportions; a smaller one keeps its own size. Removing forgets the
// path, and deletes the file only when the stored path leads to this store's own "avatar.png"
// and that is a regular file: whatever else the preference may have been pointed at is left
// alone.
class ProfileAvatar {
public:
  static constexpr auto preferenceKey = "profileAvatarPath";
  static constexpr auto fileName = "avatar.png";
  static constexpr auto unreadableImage =
      "Quorvex 5 could not read that image. Please choose another file.";
  // The largest avatar shown (the Avatar pane's, in points) and the screens it stays sharp on.
  static constexpr int largestShownSide = 164;
  static constexpr int sharpPixelRatio = 2;
  // The stored picture's shorter side at most, in pixels.
  static constexpr int storedSide = largestShownSide * sharpPixelRatio;

  // Called with the failure's sentence, or with nothing once the picture is stored.
  using Done = std::function<void(const std::optional<QString> &failure)>;

  ProfileAvatar(Preferences &preferences, QString folder);

  // The stored path; empty when there is no picture.
  QString path() const;
  // <folder>/avatar.png
  QString ownFile() const;

  // Reads the chosen picture, scales, converts and writes it away from the event loop (a large
  // photo takes seconds), one choice after the other in the order they were made; then stores
  // the path and calls done. A failed step changes nothing. The folder is made only once the
  // picture has been read. The path is stored even when the caller has gone meanwhile; done is
  // not called once the preferences have.
  void install(const QString &chosen, Done done);
  void remove();

  // The work of install() without the preference: the failure's sentence, or nothing once
  // <folder>/avatar.png is written. Safe on any thread.
  static std::optional<QString> write(const QString &chosen, const QString &folder);

private:
  Preferences &preferences_;
  QString folder_;
};
