/*
 * Stands between the pane and the Telegram session: downloads pass straight through to it, and its
 * forward errors come back as a signal.
 */
#include "conversation/ConversationTelegramActions.h"

#include "telegram/TelegramSession.h"
#include "telegram/TelegramDownloads.h"

ConversationTelegramActions::ConversationTelegramActions(TelegramSession &session, QObject *parent)
    : QObject(parent), session_(session) {
  // A change that clears the error leaves no value and is not reported.
  connect(&session_, &TelegramSession::forwardErrorChanged, this, [this] {
    if (const std::optional<QString> &error = session_.forwardError())
      emit forwardRefused(*error);
  });
}

void ConversationTelegramActions::downloadDocument(
    const Message &message, const QString &chatID,
    const DocumentSaver::LoadCompletion &completion) {
  session_.downloads().downloadDocument(message, chatID, completion);
}
