#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

// The application's preferences store: one INI file under the XDG config home, typed reads
// that take the caller's default, and a change signal on every write (QSettings has none).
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
  void setBytes(const QString &key, const QByteArray &value);
  // Native lists and maps (QVariantList, QVariantMap), stored with their types.
  void setValue(const QString &key, const QVariant &value);
  void remove(const QString &key);

  // Keys whose name begins with prefix.
  QStringList keys(const QString &prefix = {}) const;

  // Writes pending changes to disk (QSettings also does so on its own).
  void sync();
  QString fileName() const;

signals:
  void changed(const QString &key);

private:
  void store(const QString &key, const QVariant &value);
  QSettings settings_;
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
