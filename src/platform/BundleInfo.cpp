#include "platform/BundleInfo.h"

#include <QFile>
#include <QJsonDocument>

const BundleInfo &BundleInfo::main() {
  static const BundleInfo info = [] {
    QFile file(QStringLiteral(":/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
      return BundleInfo();
    return fromJson(file.readAll());
  }();
  return info;
}

BundleInfo BundleInfo::fromJson(const QByteArray &json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  return BundleInfo(document.isObject() ? document.object() : QJsonObject());
}

std::optional<QString> BundleInfo::string(const QString &key) const {
  const QJsonValue value = keys_.value(key);
  if (!value.isString())
    return std::nullopt;
  return value.toString();
}

std::optional<double> BundleInfo::number(const QString &key) const {
  const QJsonValue value = keys_.value(key);
  if (!value.isDouble())
    return std::nullopt;
  return value.toDouble();
}

std::optional<bool> BundleInfo::boolean(const QString &key) const {
  const QJsonValue value = keys_.value(key);
  if (!value.isBool())
    return std::nullopt;
  return value.toBool();
}
