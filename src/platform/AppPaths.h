#pragma once

#include <QFileDevice>
#include <QString>
#include <optional>

// Where the application keeps its files: the XDG data home stands for the Application
// Support folder, with the "Quorvex 5" and "Quorvex5" folders inside it.
namespace AppPaths {

// <data home>
QString applicationSupport();
// <data home>/Quorvex 5
QString quorvexSupport();
// <data home>/Quorvex5/TDLib
QString tdlibDatabase();
// Where the bundled TDLib library lives: <exe dir>/../lib/quorvex5, or
// <exe dir>/../lib/<multiarch>/quorvex5 for a /usr install on Debian (fixed by the build).
QString privateLibraries();

inline constexpr QFileDevice::Permissions privateFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions sharedFolderPermissions =
    privateFolderPermissions | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::ExeOther;

// Creates path and any missing parents. The folder itself gets the given permissions (also
// when it already existed): private (0700) unless the caller asks for a shared folder; new
// parents get 0755. Returns an error sentence on failure.
std::optional<QString>
ensureFolder(const QString &path, QFileDevice::Permissions permissions = privateFolderPermissions);

} // namespace AppPaths
