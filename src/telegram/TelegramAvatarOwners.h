#pragma once

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSessionHelpers.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Which chats or users wait for a picture file, by the file's TDLib id. One file may be the
// picture of several owners (two chats with the same photo). An owner waits for one file at a
// time: when its picture changes again or goes, the earlier file is let go, so that a late
// download cannot bring back a picture that was replaced or removed.
template <typename Owner> class TelegramAvatarOwners {
public:
  using FileID = qint64;
  using DownloadFunction = std::function<void(FileID fileID)>;
  // The picture object's member holding the small file, and the file's id member.
  static inline const QString smallFileKey = QStringLiteral("small");
  static inline const QString fileIDKey = QStringLiteral("id");

  // Takes a picture object with its "small" file (TDLib's chatPhotoInfo or profilePhoto), none
  // when the owner has no picture. The path when the small file is on disk; otherwise the owner
  // waits for the file, whose download is started, and the path comes with the file.
  std::optional<QString> prepare(const std::optional<QJsonObject> &picture, const Owner &owner,
                                 const DownloadFunction &download) {
    const std::optional<QJsonObject> small =
        picture ? TdlibValues::object(picture->value(smallFileKey)) : std::nullopt;
    std::optional<QString> path =
        small ? TelegramSessionHelpers::completedPath(*small) : std::nullopt;
    const std::optional<qint64> fileID =
        small && !path ? TdlibValues::integer(small->value(fileIDKey)) : std::nullopt;
    if (!fileID) {
      remove(owner);
      return path;
    }
    insert(*fileID, owner);
    download(*fileID);
    return std::nullopt;
  }
  void insert(FileID fileID, const Owner &owner) {
    remove(owner);
    owners_[fileID].append(owner);
    files_.insert(owner, fileID);
  }
  // The owner shows a picture already on disk, or none: it waits for no file.
  void remove(const Owner &owner) {
    const auto file = files_.constFind(owner);
    if (file == files_.cend())
      return;
    const auto waiting = owners_.find(*file);
    waiting->removeOne(owner);
    if (waiting->isEmpty())
      owners_.erase(waiting);
    files_.erase(file);
  }
  // Every owner whose picture is the file, in the order they came to wait for it.
  QList<Owner> owners(FileID fileID) const { return owners_.value(fileID); }
  bool isEmpty() const { return owners_.isEmpty(); }

private:
  // A file is the picture of a handful of owners: a list searched by value is enough.
  QHash<FileID, QList<Owner>> owners_;
  QHash<Owner, FileID> files_;
};
