// Every request the message sender builds, as it really builds it, must be taken by the real
// TDLib as well-formed and name only classes and fields of the pinned schema.

#include "SendRequestCases.h"
#include "support/telegram/TdlibRequestShape.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using sendcases::Request;

namespace {

QList<sendcases::Case> casesThatSend() {
  QList<sendcases::Case> result;
  for (const auto &sendCase : sendcases::cases())
    if (!sendCase.expected.isEmpty())
      result << sendCase;
  return result;
}

class SendRequestShape : public testing::TestWithParam<sendcases::Case> {};

} // namespace

TEST_P(SendRequestShape, FitsTdlib) {
  QTemporaryDir dir;
  for (const auto &name : sendcases::fixtureFiles) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
  }
  QList<Request> sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    sent << Request{type, fields};
  });
  GetParam().action(session, dir.path());
  ASSERT_FALSE(sent.isEmpty());
  for (const auto &request : sent)
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
}

INSTANTIATE_TEST_SUITE_P(TelegramMessageSender, SendRequestShape,
                         testing::ValuesIn(casesThatSend()),
                         [](const auto &param) { return std::string(param.param.name); });

// The wrapped sticker and voice-note shapes belong to newer TDLib releases; the pinned one has
// no such wrappers, which is why the sender puts the file straight into the content.
TEST(SendRequestShapeOfOlderTdlib, RejectsWrappedStickerAndVoiceNote) {
  const auto local = QJsonObject{{"@type", "inputFileLocal"}, {"path", "/tmp/x"}};
  const struct {
    const char *name;
    QJsonObject content;
  } cases[] = {
      {"inputSticker",
       {{"@type", "inputMessageSticker"},
        {"sticker", QJsonObject{{"@type", "inputSticker"},
                                {"sticker", local},
                                {"thumbnail", QJsonValue::Null},
                                {"width", 0},
                                {"height", 0}}},
        {"emoji", ""}}},
      {"inputVoiceNote",
       {{"@type", "inputMessageVoiceNote"},
        {"voice_note", QJsonObject{{"@type", "inputVoiceNote"},
                                   {"voice_note", local},
                                   {"duration", 0},
                                   {"waveform", ""}}},
        {"caption",
         QJsonObject{{"@type", "formattedText"}, {"text", ""}, {"entities", QJsonArray()}}}}},
  };
  for (const auto &c : cases)
    EXPECT_FALSE(fitsTdlib("sendMessage", {{"chat_id", 1}, {"input_message_content", c.content}}))
        << c.name;
}
