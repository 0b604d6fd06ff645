/*
 * Derives what the composer's button does and shows from a snapshot of its state, with
 * buttonSymbol() built on action() so that the symbol matches the press.
 */
#include "conversation/ComposerRules.h"

#include "core/ChatModel.h"

#include <QCoreApplication>

namespace ComposerRules {

bool isTextOnlyChat(const std::optional<QString> &chatID) {
  return chatID && !ChatIds::isTelegram(*chatID);
}

Action action(const State &state) {
  // Jabber and IRC chats always send, whatever the recorder does.
  if (isTextOnlyChat(state.selectedChatID))
    return Action::send;
  // Tested before the text: with "hi" typed during a recording, a press stops the recording and
  // the text waits.
  if (state.isRecording)
    return Action::toggleRecording;
  if (!state.composerText.isEmpty() || state.attachmentCount > 0)
    return Action::send;
  return Action::toggleRecording;
}

QString buttonSymbol(const State &state) {
  if (action(state) == Action::send)
    return QString::fromLatin1(sendSymbol);
  return QString::fromLatin1(state.isRecording ? stopSymbol : recordSymbol);
}

QString placeholder(qsizetype attachmentCount) {
  return QCoreApplication::translate("Composer",
                                     attachmentCount > 0 ? captionPlaceholder : writePlaceholder);
}

QString recordingTime(qint64 elapsedSeconds) {
  const qint64 seconds = qMax<qint64>(0, elapsedSeconds);
  // Seconds are padded to two digits: 65 gives "1:05". A negative time counts as zero.
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ComposerRules
