#pragma once

#include <QString>
#include <optional>

// Where voice notes are recorded: a folder only the user can enter (0700), under the user's
// runtime folder or, without one, the cache folder, so that other users of the computer never
// read a recording. Each recording is a new file "voice-<UUID>.m4a" made 0600 before anything is
// written into it.
namespace VoiceNoteFolder {

// The folder's path for the current environment; nothing is created.
QString defaultPath();
// Creates the folder when missing and makes it private; false when that is not possible or the
// path is a symbolic link.
bool prepare(const QString &folder);
// A new, empty, private file in the folder; none when it could not be created.
std::optional<QString> createRecordingFile(const QString &folder);

} // namespace VoiceNoteFolder
