#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class TelegramSession;

// The sticker picker's one door to the Telegram session: the load request and the three
// published values it shows. Every call the conversation pane makes to the session's sticker
// operation is here and nowhere else.
class StickerFeed : public QObject {
  Q_OBJECT
public:
  explicit StickerFeed(TelegramSession &session, QObject *parent = nullptr);

  void load(const QString &query, const QString &source);
  QList<StickerChoice> stickers() const;
  bool isLoaded() const;
  std::optional<QString> error() const;

signals:
  // Any of the three values changed.
  void changed();

private:
  QPointer<TelegramSession> session_;
};
