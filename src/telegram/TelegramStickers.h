#pragma once

#include "core/ChatModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class TelegramSession;
class TelegramSessionHelpers;
struct TelegramSessionState;

// The sticker picker's list: one sticker request at a time (a search, the recent stickers, the
// installed sets, the trending sets, or the last three together), each tagged with its own
// request id so that answers of a superseded request never reach the list. Every sticker is
// listed at once; one whose preview is not on disk yet gets its path when the download ends.
//
// Everything is bounded so that a large account cannot flood the picker: replies, sets and the
// list itself are capped by the limits below.
class TelegramStickers {
public:
  // A search asks for at most this many stickers, the trending request for this many sets.
  static constexpr int searchLimit = 100;
  static constexpr int trendingSetLimit = 12;
  // Covers come from the first coverSetLimit sets of a reply; whole sets are fetched for the
  // first fetchedSetLimit.
  static constexpr qsizetype coverSetLimit = 20;
  static constexpr qsizetype fetchedSetLimit = 12;
  // Taken from one reply at most; the list stops growing at listLimit.
  static constexpr qsizetype stickersPerReply = 200;
  static constexpr qsizetype listLimit = 600;

  static constexpr auto notConnectedError = "Connect to Telegram to load stickers.";
  static constexpr auto unknownError = "Unable to load stickers.";

  // Downloads the previews through helpers.
  TelegramStickers(TelegramSession &session, TelegramSessionState &state,
                   TelegramSessionHelpers &helpers);

  // Starts a new sticker request that replaces the list. A non-blank query is a search (by emoji
  // when it holds one, else by keyword) and the source is not looked at; otherwise the source
  // ("all", "recent", "installed" or "trending") says what to fetch.
  void loadStickers(const QString &query, const QString &source);
  void requestTrendingStickers();
  // Lists the covers of the first sets and fetches the whole of each set once per request.
  void requestStickerSets(const QList<QJsonObject> &sets);
  void prepareStickerChoices(const QList<QJsonObject> &stickers, bool reset);
  // Replaces the entry of the same sticker in place, or appends.
  void addRecentSticker(const StickerChoice &choice);

  // The file that shows a sticker in the picker: the thumbnail's file for animated and video
  // stickers (the sticker file itself would need a player), the sticker file for still ones.
  static std::optional<QJsonObject> stickerPreviewFile(const QJsonObject &sticker);
  // None for a sticker without its id or its file's id.
  static std::optional<StickerChoice> stickerChoice(const QJsonObject &sticker);
  // True when a character at or above U+0080 has the Unicode Emoji property (ASCII digits, "#"
  // and "*" have it too, but a query of them is a keyword).
  static bool isEmojiQuery(const QString &query);

  // Handlers of the TDLib objects the dispatcher routes here, each taking the whole object.
  // Answers tagged with a sticker request: true when the object was consumed (an answer of a
  // superseded request, or an error of the current one); false lets the dispatcher go on to
  // the object's type.
  bool handleStickerRequestReply(const QJsonObject &reply);
  // "stickers" and "stickerSet".
  void handleStickers(const QJsonObject &reply);
  // "stickerSets" and "trendingStickerSets".
  void handleStickerSets(const QJsonObject &reply);

private:
  QJsonObject requestExtra(const QString &purpose = {}) const;

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramSessionHelpers &helpers_;
};
