// One TDLib message, converted as the transcript shows it, then received as a new message of
// chat 100 and as the answer to a history request.
#include "FuzzSupport.h"
#include "TelegramFuzzSession.h"
#include "telegram/TelegramMessageConverter.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::optional<QJsonObject> message = TelegramFuzzSession::object(data, size);
  if (!message)
    return 0;
  TelegramFuzzSession fuzz;
  fuzz.session->messageConverter().makeMessage(*message);
  fuzz.session->messageConverter().replyPreview(*message);
  fuzz.receive(QJsonObject{{QStringLiteral("@type"), QStringLiteral("updateNewMessage")},
                           {QStringLiteral("message"), *message}});
  fuzz.receive(QJsonObject{{QStringLiteral("@type"), QStringLiteral("messages")},
                           {QStringLiteral("total_count"), 1},
                           {QStringLiteral("messages"), QJsonArray{*message}}});
  return 0;
}
