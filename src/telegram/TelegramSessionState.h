#pragma once

#include "core/ChatModel.h"
#include "platform/SecretStore.h"
#include "telegram/TDLibRuntime.h"
#include "telegram/TelegramAvatarOwners.h"
#include "telegram/TelegramConvertedMessages.h"
#include "telegram/TelegramDocumentDownload.h"
#include "telegram/TelegramMediaOwners.h"
#include "telegram/TelegramPendingChatDeletion.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The key that encrypts TDLib's database (the base64 text TDLib takes), or why there is none
// and whether signing in again, with a fresh database, is the way out.
struct TelegramDatabaseKeyResult {
  std::optional<QString> key;
  QString error;
  bool offersSignInAgain = false;
  bool operator==(const TelegramDatabaseKeyResult &) const = default;
};

// Chat ids are the decimal text of TDLib's 64-bit chat ids; user, message and order ids are the
// 64-bit numbers; TDLib file ids are kept as 64-bit numbers too, as the lenient reader gives them.
using TelegramChatID = QString;
using TelegramUserID = qint64;
using TelegramMessageID = qint64;
using TelegramFileID = qint64;

// The session's state that nothing observes, shared by the classes that hold the session's
// logic. The session creates every member with its initial value; each operation's class reads
// and writes the members it owns.
struct TelegramSessionState {
  // Takes the request type and its fields exactly as an operation built them.
  using RequestSender = std::function<void(const QString &type, const QJsonObject &fields)>;
  using ContactChatLookup =
      std::pair<TelegramUserID, std::function<void(const std::optional<QString> &failure)>>;

  // Stickers.
  QString stickerRequestID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QSet<qint64> requestedStickerSets;

  // Contacts, new conversations and deletions.
  QHash<QString, ContactChatLookup> contactChatLookups;
  std::optional<QString> conversationRequestID;
  // Cancelled by resetting it.
  std::unique_ptr<QTimer> conversationTimeout;
  // How long a new conversation may wait for TDLib (shorter in tests).
  std::chrono::milliseconds conversationTimeoutInterval{45000};
  // The contact search whose results are showing; the users of any other are dropped.
  std::optional<QString> contactSearchRequestID;
  QHash<QString, PendingChatDeletion> pendingChatDeletions;

  // Stands in for TDLib when present (tests); the window never installs one.
  RequestSender requestSender;

  // Reply quotes.
  QHash<QString, QJsonObject> replyTargets;
  QSet<QString> requestedReplies;
  QSet<QString> unavailableReplies;

  // TDLib itself.
  std::unique_ptr<TDLibRuntime> runtime;
  std::optional<qint32> clientID;
  std::unique_ptr<QTimer> receiveTimer;
  std::optional<qint64> apiID;
  std::optional<QString> apiHash;
  // Read from the keyring (or made and stored there) when TDLib first asks for its parameters.
  std::optional<QString> databaseKey;
  // Where the key is kept: the system keyring under our own service (another in tests).
  SecretStore databaseKeyring;
  // Stands in for the keyring when present (tests).
  std::function<TelegramDatabaseKeyResult()> databaseKeySource;

  // Chats, read state and history.
  QHash<TelegramChatID, qint64> chatTimestamps;
  QHash<TelegramChatID, qint64> chatOrders;
  // Where the chat last looked for by id stood in the session's chats: a guess, checked before
  // it is used (see TelegramChatList::indexOfChat).
  std::pair<TelegramChatID, qsizetype> lastChatPlace{QString(), -1};
  QHash<TelegramChatID, TelegramMessageID> lastReadOutbox;
  QHash<TelegramChatID, TelegramMessageID> lastReadInbox;
  QHash<TelegramChatID, TelegramMessageID> lastViewedMessage;
  QHash<TelegramUserID, User> telegramUsers;
  QSet<TelegramUserID> requestedUserIDs;
  QHash<TelegramChatID, QList<QJsonObject>> rawMessagesByChat;
  // What the published windows were converted to.
  TelegramConvertedMessages convertedMessages;
  // What a converted message shows besides its own raw object is counted in two generations: one
  // for what a message of any chat may show (the signed-in user, chat titles), and one per chat
  // (the stored users its window shows, read positions, reply quotes, recorded file paths,
  // changes to messages already stored). A message whose raw object and both generations are
  // unchanged is reused as it was published.
  quint64 conversionGeneration = 0;
  QHash<TelegramChatID, quint64> chatConversionGenerations;
  void conversionInputsChanged() { ++conversionGeneration; }
  void chatConversionInputsChanged(const TelegramChatID &chatID) {
    ++chatConversionGenerations[chatID];
  }
  // A stored user changed: only the chats whose windows show them are checked again.
  void userConversionInputsChanged(TelegramUserID userID) {
    for (const TelegramChatID &chatID :
         convertedMessages.userReaders().chatsReading({userID}, currentUserID == userID))
      chatConversionInputsChanged(chatID);
  }
  TelegramAvatarOwners<TelegramChatID> chatAvatarOwners;
  TelegramAvatarOwners<TelegramUserID> userAvatarOwners;
  TelegramMediaOwners messageMediaOwners;
  QHash<QString, QString> messageMediaPaths;
  QSet<TelegramChatID> loadingInitialHistory;
  QSet<TelegramChatID> loadingOlderHistory;
  QSet<TelegramChatID> exhaustedHistory;
  QHash<TelegramChatID, TelegramUserID> privateChatUsers;
  QSet<TelegramUserID> onlineUsers;
  QHash<TelegramChatID, QString> baseChatSubtitles;
  QHash<TelegramFileID, QList<StickerChoice>> pendingRecentStickers;
  QSet<TelegramChatID> mutedChatIDs;
  std::optional<TelegramUserID> currentUserID;
  QSet<TelegramUserID> contactUserIDs;
  QSet<QString> loadingChatLists;
  // Chats whose settings defer their mute to the account's settings for their kind of chat
  // (scope), each chat's scope, and the scopes' mute durations as far as TDLib has told them.
  QSet<TelegramChatID> defaultMuteChatIDs;
  QHash<TelegramChatID, QString> chatNotificationScopes;
  QHash<QString, qint64> scopeMuteFor;
  QSet<QString> requestedNotificationScopes;
  // Chats an update named before their chat object arrived, asked for once with "getChat".
  QSet<TelegramChatID> requestedChatIDs;
  QHash<QString, DocumentDownload> documentDownloads;
  // How long a document fetch may wait for TDLib (shorter in tests).
  std::chrono::milliseconds documentFetchTimeoutInterval{600000};
  QHash<QString, TelegramFileID> documentFileIDs;
};
