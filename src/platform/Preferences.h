#pragma once

#include "platform/PreferenceDataFiles.h"
#include "platform/PreferenceDataPrefetch.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// The application's preferences store: one INI file under the XDG config home, typed reads
// that take the caller's default, and a change signal on every write (QSettings has none).
//
// Data values (byte arrays: the chat histories and their companions) live in files of their
// own in "<INI base name>.data/" next to the INI file (see PreferenceDataFiles, which also says
// which of them stay in memory), so that a
// history change writes that history's file only and an ordinary preference rewrites a small
// INI file only. A data value found in the INI file (written before they had files) moves to
// its file when the store opens. Data files are written on a thread of their own: a write
// takes effect in the store at once, reaches the disk soon after, and when it cannot,
// dataWriteFailed tells so (the store keeps the value; the file keeps what it held). Every other
// value keeps its type across a restart: texts are stored as texts, anything else (numbers,
// booleans, lists, maps) in a typed form.
class Preferences : public QObject {
  Q_OBJECT
public:
  // The process-wide store ("Quorvex"/"Quorvex 5" under XDG_CONFIG_HOME).
  static Preferences &shared();

  // A store over one INI file; tests use this with a file of their own.
  explicit Preferences(const QString &iniPath, QObject *parent = nullptr);
  ~Preferences() override;

  bool contains(const QString &key) const;

  // A stored value that is not a boolean ("true"/"false", or 1/0) reads as the default.
  bool boolValue(const QString &key, bool defaultValue) const;
  QString stringValue(const QString &key, const QString &defaultValue = {}) const;
  // A stored value that is not a whole number reads as the default.
  qint64 intValue(const QString &key, qint64 defaultValue) const;
  double doubleValue(const QString &key, double defaultValue) const;
  QByteArray bytesValue(const QString &key, const QByteArray &defaultValue = {}) const;
  QVariant value(const QString &key, const QVariant &defaultValue = {}) const;

  void setBool(const QString &key, bool value);
  void setString(const QString &key, const QString &value);
  void setInt(const QString &key, qint64 value);
  void setDouble(const QString &key, double value);
  bool setBytes(const QString &key, const QByteArray &value);
  // A data value given as pieces that are joined only in its file, so that a caller keeping
  // a large value in parts hands them over without joining them. When `after` names another
  // data value, this one reaches the disk only after that one does (and not at all when that
  // one's write fails). False, changing nothing, when the value cannot be stored.
  bool setData(const QString &key, const DataPieces &pieces, const QString &after = {});
  // A number for the data value under key: equal numbers, equal bytes (a copy keeps the
  // number); 0 when the key holds no data value in a file of its own.
  quint64 dataRevision(const QString &key) const;
  // Any value, stored with its type (lists and maps with the types of their elements); a byte
  // array is a data value, as with setBytes.
  bool setValue(const QString &key, const QVariant &value);
  // Stores under `to` the value `from` holds, as setValue(to, value(from)) would, without
  // writing a data value's bytes again. False when `from` holds nothing or the write failed.
  bool copyValue(const QString &from, const QString &to);
  void remove(const QString &key);

  // Keys whose name begins with prefix, sorted.
  QStringList keys(const QString &prefix = {}) const;

  // Writes pending changes of the INI file to disk (QSettings also does so on its own).
  void sync();
  // Blocks until every data file queued so far is written, telling the failures (and
  // returning their keys). Done when the application quits and when the store goes.
  QStringList waitForWrites();
  QString fileName() const;
  // The bytes written into data files since the store opened, for measuring.
  qint64 dataBytesWritten() const { return data_.bytesWritten(); }
  // The folder of the data files.
  QString dataFolder() const;
  // Data values decoded aside before they are asked for (see PreferenceDataPrefetch).
  PreferenceDataPrefetch &prefetch() { return prefetch_; }

signals:
  // Every write and removal, also of the value already stored.
  void changed(const QString &key);
  // A write or removal that changed what the key holds: once per change, never for a write of
  // the value already stored. What views and other readers of a setting listen to.
  void valueChanged(const QString &key);
  // The data file of key could not be written (or removed); the logs say why.
  void dataWriteFailed(const QString &key);

private:
  // What a key holds, enough to tell whether a write changed it without reading a data
  // value's bytes (equal revisions: equal bytes).
  struct Held {
    bool present = false;
    bool data = false;
    quint64 revision = 0;
    QVariant ini;
    bool operator==(const Held &) const;
  };
  Held held(const QString &key) const;
  // Emits changed, and valueChanged when the key no longer holds `before`.
  void announce(const QString &key, const Held &before);
  static void logWriteFailure(const PreferenceDataWriter::Failure &failure);
  QStringList report(const QList<PreferenceDataWriter::Failure> &failures);
  // Tells the failed writes and lets go of the large values the files now hold.
  void settleWrites();
  bool store(const QString &key, const QVariant &value);
  // A value that now has a data file leaves the INI file.
  void removeIniEntry(const QString &key);
  QVariant stored(const QString &key) const;
  void migrateDataValues();

  // Behind a pointer: <QSettings> stays out of the many files that include this one.
  std::unique_ptr<QSettings> settings_;
  PreferenceDataFiles data_;
  // After the files: its threads, which read them, end first.
  PreferenceDataPrefetch prefetch_{data_};
};

// Preference keys shared by several rooms, with their defaults.
namespace PreferenceKeys {
inline constexpr auto messageViewStyle = "messageViewStyle";
inline constexpr auto emoticonPack = "emoticonPack";
inline constexpr auto profileAvatarPath = "profileAvatarPath";
inline constexpr auto contactStatusIconStyle = "contactStatusIconStyle";
inline constexpr auto nightShiftEnabled = "nightShiftEnabled";
inline constexpr auto nightShiftAlwaysOn = "nightShiftAlwaysOn";
inline constexpr auto nightShiftStartHour = "nightShiftStartHour";
inline constexpr auto nightShiftEndHour = "nightShiftEndHour";
inline constexpr auto soundsEnabled = "soundsEnabled";
inline constexpr auto soundPack = "soundPack";
inline constexpr auto telegramEnabled = "telegramEnabled";
inline constexpr auto telegramConnectionProfile = "telegramConnectionProfile";
inline constexpr auto telegramAppearOnline = "telegramAppearOnline";
inline constexpr auto initialProtocolChoice = "initialProtocolChoice";
} // namespace PreferenceKeys
