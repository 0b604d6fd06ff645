#pragma once

#include <QString>
#include <optional>

// The composer's decisions, kept apart from its widgets: what one press of the send button does,
// the symbol that names it, the placeholder, the recording time and which controls a chat of
// each network offers. Pure functions of the values the view model and the recorder publish.
namespace ComposerRules {

// What the send button does on a press.
enum class Action { send, toggleRecording };

struct State {
  std::optional<QString> selectedChatID;
  bool isRecording = false;
  QString composerText; // raw: a text of spaces only counts as text
  qsizetype attachmentCount = 0;
};

inline constexpr auto sendSymbol = "paperplane.fill";
inline constexpr auto stopSymbol = "stop.circle.fill";
inline constexpr auto recordSymbol = "mic.fill";

inline constexpr auto writePlaceholder = "Write a message…";
inline constexpr auto captionPlaceholder = "Add a caption…";
inline constexpr auto readOnlyNotice = "Server and service notices appear here.";
inline constexpr auto attachTooltip = "Attach images or files";
inline constexpr auto textOnlyAttachTooltip = "This chat supports text and emoji";

// Jabber and IRC chats send text only and never record; no chat selected counts as Telegram.
bool isTextOnlyChat(const std::optional<QString> &chatID);

Action action(const State &state);
QString buttonSymbol(const State &state);
QString placeholder(qsizetype attachmentCount);
// "m:ss" with whole minutes and no hour field: 0 → "0:00", 75 → "1:15", 3600 → "60:00".
QString recordingTime(qint64 elapsedSeconds);

} // namespace ComposerRules
