#include "core/QuorvexBuildInfo.h"

#include "platform/BundleInfo.h"

QString QuorvexBuildInfo::displayVersion() {
  return displayVersion(BundleInfo::main());
}

QString QuorvexBuildInfo::displayVersion(const BundleInfo &info) {
  const QString shortVersion = info.string(QStringLiteral("CFBundleShortVersionString"))
                                   .value_or(QStringLiteral("Development"));
  const QString build =
      info.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("unpackaged"));
  return QStringLiteral("Version ") + shortVersion + QStringLiteral(" (") + build +
         QStringLiteral(")");
}
