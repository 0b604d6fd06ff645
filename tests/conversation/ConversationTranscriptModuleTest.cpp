#include "ConversationPaneFixture.h"
#include "transcript/TranscriptViewModule.h"

#include <QLabel>
#include <gmock/gmock.h>

namespace {

using panetest::ConversationPaneTest;

// Without the transcript module the pane tells why no messages show (in plain text: the path is
// the install's), and the rest of the pane keeps working.
TEST_F(ConversationPaneTest, AMissingTranscriptModuleIsToldInThePane) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  TranscriptViewModule missing({empty.path()});
  ConversationViewSeams seams;
  seams.pageWriter = BuiltInTranscriptPageWriter::writer();
  seams.transcriptModule = &missing;
  ConversationView broken(viewModel, session, emoticons, MessageViewStyle::nightShiftMoonstone,
                          *preferences, std::move(seams));
  broken.resize(700, 600);
  broken.show();

  viewModel.replaceChats({panetest::chat("100", "Ada", panetest::messages(3))});
  viewModel.setSelectedChatID(QStringLiteral("100"));
  broken.refreshNow();
  auto *error = broken.findChild<QLabel *>(QStringLiteral("transcriptErrorLabel"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisibleTo(&broken));
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  EXPECT_THAT(error->text().toStdString(), ::testing::HasSubstr("is not installed in"));
  EXPECT_EQ(broken.transcriptView(), nullptr);

  viewModel.setSelectedChatID(QStringLiteral("100"));
  broken.refreshNow();
  EXPECT_EQ(broken.transcriptView(), nullptr);
  EXPECT_TRUE(broken.header().isVisibleTo(&broken));
}

} // namespace
