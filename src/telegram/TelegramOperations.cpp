/*
 * Connects the operation objects to one another through constructor arguments; the constructor
 * body is empty.
 */
#include "telegram/TelegramOperations.h"

#include "telegram/TelegramSession.h"

// The callbacks capture session by reference, so it has to outlive them. The explicit return type
// of the chats callback hands out the list itself; without it the lambda would return a copy of
// the list on each call.
TelegramOperations::TelegramOperations(TelegramSession &session, TelegramSessionState &state)
    : helpers(state, [&session](const QString &type,
                                const QJsonObject &fields) { session.send(type, fields); }),
      messageMedia(state, [this](qint64 fileID) { helpers.downloadFile(fileID); }),
      messageConverter(state, messageMedia,
                       [&session]() -> const QList<Chat> & { return session.chats(); }),
      contacts(session, state), chatList(session, state, chatPhotos, contacts),
      chatPhotos(state, helpers, chatList),
      history(session, state, helpers, messageConverter, chatList),
      users(session, state, helpers, chatList, contacts, history),
      stickers(session, state, helpers),
      downloads(session, state, chatList, users, history, stickers), messageSender(session),
      chatSettings(session), chatDeletion(session, state),
      signIn(session, state, chatList, contacts, stickers),
      dispatcher(session, state,
                 {chatList, chatPhotos, contacts, history, users, stickers, downloads, chatDeletion,
                  signIn}) {}
