#include "ComposerFixture.h"
#include "conversation/Popover.h"
#include "conversation/StickerGrid.h"
#include "conversation/StickerMenuButton.h"
#include "conversation/StickerPickerView.h"
#include "support/TestSupport.h"
#include "support/telegram/SessionStart.h"
#include "support/telegram/StickerObject.h"

#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace composertest;

namespace {

struct StickerFixture : ComposerFixture {
  QTemporaryDir previews;
  QString png = previews.filePath("cat.png");

  StickerFixture() {
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    EXPECT_TRUE(picture.save(png));
  }
  StickerMenuButton &button() { return *find<StickerMenuButton>("stickerMenuButton"); }
  StickerPickerView &picker() { return *button().picker(); }
  // One entry per load the session accepted: the request types it sent.
  QList<QStringList> loads() const {
    QList<QStringList> list;
    QString current;
    for (const SessionRequest &request : sessionRequests) {
      const QString id =
          request.fields.value("@extra").toObject().value("sticker_request").toString();
      if (id != current) {
        current = id;
        list.append(QStringList());
      }
      list.last().append(request.type);
    }
    return list;
  }
  void answer(const QJsonObject &reply) {
    QJsonObject tagged = reply;
    tagged.insert("@extra", QJsonObject{{"sticker_request", session.state().stickerRequestID}});
    session.handle(tagged);
  }
  // Waits out the debounce begun by the last change, and a little more: by a timer of this
  // thread due after the picker's, which fires after it however late the thread runs.
  void settle() { ASSERT_TRUE(testsupport::waitForTimer(StickerPickerView::debounceMs + 120)); }
};

} // namespace

// Opening loads once, 250 ms after it shows, with an empty search and "all"; a burst of
// keystrokes or a segment change makes one load with the values at that moment.
TEST(StickerPicker, LoadsAreDebouncedIntoOnePerPause) {
  StickerFixture f;
  f.button().click();
  ASSERT_TRUE(f.button().isPopoverShown());
  qsizetype loadsHalfwayThrough = -1;
  ASSERT_TRUE(testsupport::waitForTimer(StickerPickerView::debounceMs / 2,
                                        [&] { loadsHalfwayThrough = f.loads().size(); }));
  EXPECT_EQ(loadsHalfwayThrough, 0);
  f.settle();
  ASSERT_EQ(f.loads().size(), 1);
  EXPECT_EQ(f.loads()[0], QStringList({"getRecentStickers", "getInstalledStickerSets",
                                       "getTrendingStickerSets"}));

  auto *search = f.picker().findChild<QLineEdit *>("stickerSearch");
  EXPECT_EQ(search->placeholderText(), "Search stickers by emoji or keyword");
  QTest::keyClicks(search, "cat");
  f.settle();
  ASSERT_EQ(f.loads().size(), 2);
  EXPECT_EQ(f.loads()[1], QStringList{"searchStickers"});
  EXPECT_EQ(f.sessionRequests.last().fields.value("query").toString(), "cat");

  // With text in the search, a new collection still reloads (the session searches anyway).
  f.picker().findChild<QPushButton *>("stickerSource-installed")->click();
  f.settle();
  ASSERT_EQ(f.loads().size(), 3);
  EXPECT_EQ(f.loads()[2], QStringList{"searchStickers"});

  search->clear();
  f.settle();
  ASSERT_EQ(f.loads().size(), 4);
  EXPECT_EQ(f.loads()[3], QStringList{"getInstalledStickerSets"});

  // Refresh loads at once and starts no wait of its own.
  f.picker().findChild<QToolButton *>("refreshStickersButton")->click();
  EXPECT_EQ(f.loads().size(), 5);
  f.settle();
  EXPECT_EQ(f.loads().size(), 5);

  // A closed popover loads nothing, even with a change pending.
  QTest::keyClicks(search, "x");
  f.button().click();
  EXPECT_FALSE(f.button().isPopoverShown());
  f.settle();
  EXPECT_EQ(f.loads().size(), 5);
}

// Loading, the grid with its preview fallbacks, the error line and the empty text follow the
// session's published values.
TEST(StickerPicker, StatesFollowTheSession) {
  StickerFixture f;
  f.button().click();
  f.settle();
  auto *states = f.picker().findChild<QStackedWidget *>();
  auto *error = f.picker().findChild<QLabel *>("stickerError");
  EXPECT_EQ(states->currentWidget()->objectName(), "stickersLoading");
  EXPECT_FALSE(error->isVisible());

  QJsonArray stickers{stickerObject(1, QString::fromUtf8("😺"), f.png),
                      stickerObject(2, "", f.previews.filePath("missing.png"))};
  for (int id = 3; id <= 7; ++id)
    stickers.append(stickerObject(id, "<b>x</b>", f.png));
  f.answer({{"@type", "stickers"}, {"stickers", stickers}});
  EXPECT_EQ(states->currentWidget()->objectName(), "stickerGrid");
  StickerGridView &grid = f.picker().grid();
  ASSERT_EQ(grid.model()->rowCount(), 7);
  EXPECT_EQ(grid.model()->index(0, 0).data(Qt::ToolTipRole).toString(),
            QString::fromUtf8("Choose 😺 sticker"));
  EXPECT_EQ(grid.model()->index(1, 0).data(Qt::ToolTipRole).toString(), "Choose  sticker");
  // An emoji that looks like markup is shown as itself.
  EXPECT_TRUE(grid.model()
                  ->index(2, 0)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .contains(QString("<b>x</b>").toHtmlEscaped()));
  // Six to a row.
  EXPECT_EQ(grid.cellRect(5).top(), grid.cellRect(0).top());
  EXPECT_GT(grid.cellRect(6).top(), grid.cellRect(0).top());

  f.picker().findChild<QToolButton *>("refreshStickersButton")->click();
  EXPECT_EQ(states->currentWidget()->objectName(), "stickersLoading");
  f.answer({{"@type", "error"}, {"code", 400}, {"message", "<b>Boom</b>"}});
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "<b>Boom</b>");
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  EXPECT_EQ(states->currentWidget()->objectName(), "stickersEmpty");
  EXPECT_EQ(f.picker().findChild<QLabel *>("stickersEmpty")->text(),
            "No stickers found. Try an emoji or keyword, or choose Trending.");
}

// A chosen sticker is queued as an attachment and closes the popover; the next opening starts
// over with an empty search and "All".
TEST(StickerPicker, ChoosingQueuesTheStickerAndClosesThePopover) {
  StickerFixture f;
  f.button().click();
  f.settle();
  QTest::keyClicks(f.picker().findChild<QLineEdit *>("stickerSearch"), "cat");
  f.picker().findChild<QPushButton *>("stickerSource-trending")->click();
  f.answer({{"@type", "stickers"},
            {"stickers", QJsonArray{stickerObject(9, QString::fromUtf8("😺"), f.png)}}});
  StickerGridView &grid = f.picker().grid();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(0).center());
  EXPECT_FALSE(f.button().isPopoverShown());
  ASSERT_EQ(f.viewModel.pendingAttachments().size(), 1);
  const ComposerAttachment &queued = f.viewModel.pendingAttachments()[0];
  ASSERT_TRUE(std::holds_alternative<StickerChoice>(queued.kind));
  EXPECT_EQ(std::get<StickerChoice>(queued.kind).id, 9);
  EXPECT_EQ(queued.path, f.png);

  f.button().click();
  EXPECT_EQ(f.picker().query(), QString());
  EXPECT_EQ(f.picker().source(), "all");
  EXPECT_TRUE(f.picker().findChild<QPushButton *>("stickerSource-all")->isChecked());
  EXPECT_EQ(f.button().toolTip(), "Browse Telegram stickers");
  EXPECT_EQ(f.button().text(), "Stickers");
}

// The real TDLib, offline and not signed in: the picker shows the session's sentence.
TEST(StickerPicker, NotSignedInShowsTheSentence) {
  testsupport::TempPreferences preferences;
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(true), *preferences};
  TelegramSession session;
  ASSERT_TRUE(startAndOpen(session, 94575, QStringLiteral("0123456789abcdef0123456789abcdef")));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.step() == TelegramSession::Step::phoneNumber(); }, 30000));
  StickerMenuButton button(session, [&](const StickerChoice &s) { viewModel.queueSticker(s); });
  button.show();
  button.click();
  auto *error = button.picker()->findChild<QLabel *>("stickerError");
  ASSERT_TRUE(testsupport::waitUntil([&] { return error->isVisible(); }));
  EXPECT_EQ(error->text(), "Connect to Telegram to load stickers.");
}
