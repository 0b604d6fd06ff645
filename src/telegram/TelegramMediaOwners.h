#pragma once

#include <QHash>
#include <QList>
#include <QString>

// Which message shows a medium: the file's owner for the download that fills it in.
struct TelegramMediaOwner {
  QString chatID;
  QString messageID;
  bool operator==(const TelegramMediaOwner &) const = default;
};

// Every message that shows a file, by the file's TDLib id. One file may be shown by many messages
// (a sticker sent twice, a photo forwarded twice); a message shows one file at a time. A message's
// entry goes when the message leaves its chat's published window, is deleted, or its chat is
// forgotten.
class TelegramMediaOwners {
public:
  using FileID = qint64;

  // Records that the message shows the file; a file the message showed before is let go.
  void add(FileID fileID, const TelegramMediaOwner &owner);
  // Every message that shows the file, in the order they were first recorded.
  QList<TelegramMediaOwner> owners(FileID fileID) const { return owners_.value(fileID); }
  void forgetMessage(const QString &chatID, const QString &messageID);
  // Whether any message of the chat shows a file.
  bool hasFilesOf(const QString &chatID) const { return filesByChat_.contains(chatID); }
  void forgetChat(const QString &chatID);
  // How many files have owners, for tests.
  qsizetype fileCount() const { return owners_.size(); }

private:
  void release(FileID fileID, const TelegramMediaOwner &owner);

  // A file has a handful of owners: a list searched by value is enough.
  QHash<FileID, QList<TelegramMediaOwner>> owners_;
  // Chat id → message id → the file the message shows; lets a chat's entries go at once.
  QHash<QString, QHash<QString, FileID>> filesByChat_;
};
