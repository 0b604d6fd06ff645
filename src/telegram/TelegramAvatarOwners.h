#pragma once

#include <QHash>

// Which chat or user waits for a picture file, by the file's TDLib id. An owner waits for one
// file at a time: when its picture changes again or goes, the earlier file is let go, so that a
// late download cannot bring back a picture that was replaced or removed.
template <typename Owner> class TelegramAvatarOwners {
public:
  using FileID = qint64;

  void insert(FileID fileID, const Owner &owner) {
    remove(owner);
    owners_.insert(fileID, owner);
    files_.insert(owner, fileID);
  }
  // The owner shows a picture already on disk, or none: it waits for no file.
  void remove(const Owner &owner) {
    const auto file = files_.constFind(owner);
    if (file == files_.cend())
      return;
    owners_.remove(*file);
    files_.erase(file);
  }
  const Owner *find(FileID fileID) const {
    const auto owner = owners_.constFind(fileID);
    return owner == owners_.cend() ? nullptr : &*owner;
  }
  Owner value(FileID fileID) const { return owners_.value(fileID); }
  bool isEmpty() const { return owners_.isEmpty(); }

private:
  QHash<FileID, Owner> owners_;
  QHash<Owner, FileID> files_;
};
