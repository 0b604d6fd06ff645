/*
 * Keeps two indexes in step, one from file to its owners and one from chat to message to file, so
 * a finished download can find its messages and a departing message or chat can find its files.
 */
#include "telegram/TelegramMediaOwners.h"

void TelegramMediaOwners::add(FileID fileID, const TelegramMediaOwner &owner) {
  QHash<QString, FileID> &files = filesByChat_[owner.chatID];
  const auto shown = files.constFind(owner.messageID);
  if (shown != files.cend()) {
    if (*shown == fileID)
      return;
    // This touches only the file index, so the reference to the chat's hash stays valid for the
    // insert below.
    release(*shown, owner);
  }
  files.insert(owner.messageID, fileID);
  owners_[fileID].append(owner);
}

void TelegramMediaOwners::forgetMessage(const QString &chatID, const QString &messageID) {
  const auto files = filesByChat_.find(chatID);
  if (files == filesByChat_.end())
    return;
  const auto shown = files->constFind(messageID);
  if (shown == files->cend())
    return;
  release(*shown, {chatID, messageID});
  files->erase(shown);
  // A chat is tested by the presence of its key alone, so an empty hash must not stay behind.
  if (files->isEmpty())
    filesByChat_.erase(files);
}

void TelegramMediaOwners::forgetChat(const QString &chatID) {
  const QHash<QString, FileID> files = filesByChat_.take(chatID);
  for (auto shown = files.cbegin(); shown != files.cend(); ++shown)
    release(shown.value(), {chatID, shown.key()});
}

void TelegramMediaOwners::release(FileID fileID, const TelegramMediaOwner &owner) {
  const auto owners = owners_.find(fileID);
  if (owners == owners_.end())
    return;
  owners->removeOne(owner);
  if (owners->isEmpty())
    owners_.erase(owners);
}
