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

// The window's pane asks for the transcript module (which loads the web engine) only once the
// window has drawn the selection, so that the rest of the window is on screen first.
TEST_F(ConversationPaneTest, TheModuleIsLoadedOnlyOnceTheWindowHasDrawnTheSelection) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  TranscriptViewModule module({empty.path()});
  ConversationViewSeams seams;
  seams.pageWriter = BuiltInTranscriptPageWriter::writer();
  seams.transcriptModule = &module;
  seams.transcriptAfterFrame = true;
  ConversationView window(viewModel, session, emoticons, MessageViewStyle::nightShiftMoonstone,
                          *preferences, std::move(seams));
  window.resize(700, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // Whether the module had been asked for when the header first drew the selected chat.
  struct HeaderPaint : QObject {
    const TranscriptViewModule *module = nullptr;
    std::optional<bool> loadedAtFirstPaint;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint && !loadedAtFirstPaint)
        loadedAtFirstPaint = module->looked();
      return false;
    }
  } watch;
  watch.module = &module;
  window.header().installEventFilter(&watch);

  viewModel.replaceChats({panetest::chat("100", "Ada", panetest::messages(3))});
  viewModel.setSelectedChatID(QStringLiteral("100"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return module.looked(); }, 10000));
  ASSERT_TRUE(watch.loadedAtFirstPaint.has_value());
  EXPECT_FALSE(*watch.loadedAtFirstPaint);
}

} // namespace
