#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The data values of the preferences (chat histories and their companions, megabytes each),
// kept out of the INI file so that neither is rewritten for a change of the other: one file
// per key in a folder of their own, each replaced atomically and only when its bytes change.
//
// A key is arbitrary text; its file name is the key's UTF-8 with every byte outside a small
// safe set written as "%XX", a leading "." included, followed by ".value". No key can name a
// file outside the folder. A key whose name would be too long for a file name has no file; the
// caller keeps it elsewhere.
class PreferenceDataFiles {
public:
  explicit PreferenceDataFiles(QString folder);

  static std::optional<QString> fileNameForKey(const QString &key);
  static std::optional<QString> keyForFileName(const QString &fileName);

  const QString &folder() const { return folder_; }
  bool contains(const QString &key) const;
  // Read from disk once, then from memory.
  std::optional<QByteArray> value(const QString &key) const;
  QStringList keys() const;

  // False, leaving the stored value as it was, when the file could not be written. Writes
  // nothing when the key already holds exactly these bytes.
  bool setValue(const QString &key, const QByteArray &bytes);
  // Stores under `to` the bytes `from` holds. The file of `from` is linked under the name of
  // `to` rather than written again: each file is only ever replaced, never changed in place,
  // so the two stay independent. False, changing nothing, when `from` holds nothing or `to`
  // could not be written.
  bool copy(const QString &from, const QString &to);
  // False when the key has a file that could not be removed.
  bool remove(const QString &key);

private:
  QString pathFor(const QString &fileName) const;
  void list() const;

  QString folder_;
  // Every stored key; a value is read when first asked for.
  mutable std::optional<QHash<QString, std::optional<QByteArray>>> entries_;
};
