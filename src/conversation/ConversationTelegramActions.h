#pragma once

#include "core/ChatModel.h"
#include "core/DocumentSaver.h"

#include <QObject>

class TelegramSession;

// Everything the pane asks of the Telegram session itself rather than of the chat view model:
// fetching a document to save it, and hearing that Telegram refused a forward.
class ConversationTelegramActions : public QObject {
  Q_OBJECT
public:
  explicit ConversationTelegramActions(TelegramSession &session, QObject *parent = nullptr);

  // The document saver's load: the file on disk, or a download through the session.
  void downloadDocument(const Message &message, const QString &chatID,
                        const DocumentSaver::LoadCompletion &completion);

signals:
  // The session's sentence for a forward that Telegram did not carry out.
  void forwardRefused(const QString &sentence);

private:
  TelegramSession &session_;
};
