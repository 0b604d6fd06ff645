#pragma once

#include <QString>

class BundleInfo;

// The one line naming the running version, shown by the About window and the preferences.
namespace QuorvexBuildInfo {

// "Version <short version> (<build>)" from the application's Info keys, computed at every call.
QString displayVersion();
// The same from the given keys; a key that is missing or not text reads as "Development"
// for the short version and "unpackaged" for the build.
QString displayVersion(const BundleInfo &info);

} // namespace QuorvexBuildInfo
