#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The documents the application opens: message-style bundles (".quorvexview") and emoticon packs
// (".QuorvexEmojis", a folder or a zip archive of one), told apart by the lower-cased extension.
namespace DocumentPaths {

enum class Kind { emoticonPack, messageStyle };

inline constexpr auto emoticonPackExtension = "quorvexemojis";
inline constexpr auto messageStyleExtension = "quorvexview";

// None for any other extension.
std::optional<Kind> kindOf(const QString &path);

// Whether a path handed over from outside may be opened: absolute, naming an existing file or
// folder with one of the two extensions. Anything else (relative paths, missing files, other
// extensions, devices and pipes) is refused.
bool isAcceptable(const QString &path);
QStringList acceptable(const QStringList &paths);

// The paths of a command line, made absolute against the folder it was started in.
QStringList absolute(const QStringList &arguments, const QString &workingFolder);

} // namespace DocumentPaths
