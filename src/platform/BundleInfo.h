#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The application's Info keys (version, build number, Telegram API credentials, whether
// this is a development build), generated at build time into the :/Info.json resource.
// Number, text and boolean values stay apart: a key holding another kind reads as absent.
class BundleInfo {
public:
  // The application's own keys; an empty dictionary when the resource is missing or broken.
  static const BundleInfo &main();

  BundleInfo() = default;
  explicit BundleInfo(QJsonObject keys) : keys_(std::move(keys)) {}
  static BundleInfo fromJson(const QByteArray &json);

  bool contains(const QString &key) const { return keys_.contains(key); }
  std::optional<QString> string(const QString &key) const;
  std::optional<double> number(const QString &key) const;
  std::optional<bool> boolean(const QString &key) const;
  const QJsonObject &keys() const { return keys_; }

private:
  QJsonObject keys_;
};
