/*
 * Forwards the load request and the three values to the session without caching them, and folds
 * the session's three change signals into one.
 */
#include "conversation/StickerFeed.h"

#include "telegram/TelegramSession.h"

StickerFeed::StickerFeed(TelegramSession &session, QObject *parent)
    : QObject(parent), session_(&session) {
  for (auto signal :
       {&TelegramSession::recentStickersChanged, &TelegramSession::recentStickersLoadedChanged,
        &TelegramSession::stickerErrorChanged})
    connect(&session, signal, this, &StickerFeed::changed);
}

void StickerFeed::load(const QString &query, const QString &source) {
  if (session_)
    session_->loadStickers(query, source);
}

QList<StickerChoice> StickerFeed::stickers() const {
  return session_ ? session_->recentStickers() : QList<StickerChoice>();
}

bool StickerFeed::isLoaded() const {
  // With the session gone this reads as loaded, so the picker shows its empty page instead of
  // waiting for a load that cannot end.
  return session_ ? session_->recentStickersLoaded() : true;
}

std::optional<QString> StickerFeed::error() const {
  return session_ ? session_->stickerError() : std::nullopt;
}
