/*
 * Checks the composer's rules as plain functions, without a widget. Each row of a table becomes
 * one state, from which both the button's action and its symbol are asked, so the two cannot drift
 * apart unnoticed. Separate tests cover how a recording's length is written and which placeholder
 * the text field shows.
 */
#include "conversation/ComposerRules.h"

#include <gtest/gtest.h>

namespace {

struct ButtonCase {
  const char *name;
  // No value stands for no chat being selected.
  std::optional<QString> chatID;
  bool recording;
  QString text;
  qsizetype attachments;
  ComposerRules::Action action;
  const char *symbol;
};

void PrintTo(const ButtonCase &c, std::ostream *out) {
  *out << c.name;
}

class ComposerButtonRules : public testing::TestWithParam<ButtonCase> {};

} // namespace

// The symbol always names what a press does; Jabber and IRC chats never record.
TEST_P(ComposerButtonRules, SymbolNamesTheAction) {
  const ButtonCase &c = GetParam();
  // Filled by position, so the order here must match that of the fields in State.
  const ComposerRules::State state{c.chatID, c.recording, c.text, c.attachments};
  EXPECT_EQ(ComposerRules::action(state), c.action);
  EXPECT_EQ(ComposerRules::buttonSymbol(state), QString::fromLatin1(c.symbol));
}

using ComposerRules::Action;

// Three spaces count as text, so they send. In a Telegram chat a running recording wins over text
// and attachments: "hi" with two files still stops it. The IRC row sends even with the recording
// flag set.
INSTANTIATE_TEST_SUITE_P(
    Table, ComposerButtonRules,
    testing::Values(ButtonCase{"telegramEmptyRecords", QString("42"), false, "", 0,
                               Action::toggleRecording, "mic.fill"},
                    ButtonCase{"noChatEmptyRecords", std::nullopt, false, "", 0,
                               Action::toggleRecording, "mic.fill"},
                    ButtonCase{"telegramSpacesSend", QString("42"), false, "   ", 0, Action::send,
                               "paperplane.fill"},
                    ButtonCase{"telegramAttachmentSends", QString("42"), false, "", 1, Action::send,
                               "paperplane.fill"},
                    ButtonCase{"telegramRecordingStops", QString("42"), true, "hi", 2,
                               Action::toggleRecording, "stop.circle.fill"},
                    ButtonCase{"jabberEmptySends", QString("jabber:me@x:ann@y"), false, "", 0,
                               Action::send, "paperplane.fill"},
                    ButtonCase{"ircWhileRecordingSends", QString("irc:abc:#chan"), true, "", 0,
                               Action::send, "paperplane.fill"}),
    [](const testing::TestParamInfo<ButtonCase> &row) { return std::string(row.param.name); });

TEST(ComposerRules, RecordingTimeHasMinutesAndTwoDigitSeconds) {
  // 75 seconds are one minute and 15, "1:15". Minutes run on past an hour, so 3600 gives "60:00",
  // and a negative time counts as zero.
  const std::pair<qint64, const char *> cases[] = {{0, "0:00"},  {9, "0:09"},     {61, "1:01"},
                                                   {75, "1:15"}, {3600, "60:00"}, {-3, "0:00"}};
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(ComposerRules::recordingTime(seconds), QString::fromLatin1(text)) << seconds;
}

// The argument is the number of queued attachments: with none the field asks for a message, with
// three for a caption.
TEST(ComposerRules, PlaceholderFollowsTheQueue) {
  EXPECT_EQ(ComposerRules::placeholder(0), QString::fromUtf8("Write a message…"));
  EXPECT_EQ(ComposerRules::placeholder(3), QString::fromUtf8("Add a caption…"));
}
