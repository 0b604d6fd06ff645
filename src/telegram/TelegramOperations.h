#pragma once

#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramChatPhotos.h"
#include "telegram/TelegramChatSettings.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramDispatcher.h"
#include "telegram/TelegramDownloads.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramMessageMedia.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramSignIn.h"
#include "telegram/TelegramStickers.h"
#include "telegram/TelegramUsers.h"

class TelegramSession;
struct TelegramSessionState;

// The Telegram session's operation objects, made once with the session and wired together: each
// is given the session (for its published fields and send()), the state, and exactly the other
// operations it calls. Members are made in the order below, so each is made after those it
// calls; the chat list and the chat pictures call each other, and neither calls the other while
// it is being made.
class TelegramOperations {
public:
  TelegramOperations(TelegramSession &session, TelegramSessionState &state);

  TelegramSessionHelpers helpers;
  TelegramMessageMedia messageMedia;
  TelegramMessageConverter messageConverter;
  TelegramContacts contacts;
  TelegramChatList chatList;
  TelegramChatPhotos chatPhotos;
  TelegramHistory history;
  TelegramUsers users;
  TelegramStickers stickers;
  TelegramDownloads downloads;
  TelegramMessageSender messageSender;
  TelegramChatSettings chatSettings;
  TelegramChatDeletion chatDeletion;
  TelegramSignIn signIn;
  TelegramDispatcher dispatcher;
};
