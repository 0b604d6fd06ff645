/*
 * Builds a finished outgoing message locally, without contacting any session.
 */
#include "core/TelegramService.h"

Message EmptyTelegramService::makeOutgoingMessage(const QString &text) const {
  Message message;
  message.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // The sender gets a new id on each call, so two messages from "You" cannot be matched by sender
  // id.
  message.sender = User{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("YO"),
                        QColor(Qt::blue), std::nullopt};
  message.text = text;
  message.timestamp = QString();
  message.isOutgoing = true;
  message.deliveryState = MessageDeliveryState::sent;
  message.stickerFormat = StickerFormat::webp;
  message.isUnread = false;
  return message;
}
