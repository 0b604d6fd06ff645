#include "ComposerFixture.h"
#include "conversation/AttachmentStrip.h"
#include "conversation/ComposerAttachmentThumbnail.h"
#include "conversation/ComposerBanner.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ParagraphSeams.h"
#include "conversation/StickerMenuButton.h"
#include "core/TextDifference.h"
#include "support/MainThreadTurns.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace composertest;

namespace {

QString sendSymbol(const ComposerFixture &f) {
  return f.find<QToolButton>("sendButton")->property("symbol").toString();
}

} // namespace

// Typing runs the shortcuts, the typing report and the draft in that order, once more after a
// shortcut replaced text, and the caret stays where the user is typing.
TEST(ComposerView, TypingRunsTheTextStepsInOrderAndKeepsTheCaret) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  field->setFocus();
  QTest::keyClicks(field, "hi :)");
  const QString smile = QString::fromUtf8("\U0001F642");
  EXPECT_EQ(f.viewModel.composerText(), "hi " + smile);
  EXPECT_EQ(field->text(), "hi " + smile);
  EXPECT_EQ(field->textCursor().position(), field->text().size());
  // Each report already sees the replacement (the shortcuts run first); the replacement itself
  // makes one more round.
  EXPECT_EQ(f.typingReports.last(), "1:hi " + smile);
  EXPECT_EQ(f.typingReports.size(), 6);
  EXPECT_EQ(f.viewModel.selectedChat()->draftText, "hi " + smile);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.savedDrafts.isEmpty(); }));
  EXPECT_EQ(f.savedDrafts, QStringList{"hi " + smile});

  // A text written elsewhere (the emoji picker appends) leaves a caret in the middle alone.
  QTextCursor caret = field->textCursor();
  caret.setPosition(1);
  field->setTextCursor(caret);
  f.viewModel.setComposerText(f.viewModel.composerText() + "!");
  EXPECT_EQ(field->text(), "hi " + smile + "!");
  EXPECT_EQ(field->textCursor().position(), 1);
  // Setting the same text again is no change: no report, no draft.
  const qsizetype reports = f.typingReports.size();
  f.viewModel.setComposerText(f.viewModel.composerText());
  EXPECT_EQ(f.typingReports.size(), reports);
}

// A paste goes into the field with its shortcuts replaced, one that its first character completes
// included, as one step to undo, the caret after it (a "\r\n" of it one line break).
TEST(ComposerView, APasteGoesInWithItsShortcutsReplacedAsOneStep) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  field->setFocus();
  QTest::keyClicks(field, "a :");
  QApplication::clipboard()->setText(") b :-( c\r\n<3 d");
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  const QString pasted = QString::fromUtf8("a \U0001F642 b \U0001F641 c\n\u2764\uFE0F d");
  EXPECT_EQ(f.viewModel.composerText(), pasted);
  EXPECT_EQ(field->text(), pasted);
  EXPECT_EQ(field->textCursor().position(), pasted.size());
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.viewModel.composerText(), "a :");
}

TEST(ComposerView, TextFieldGrowsFromOneToEightLinesThenScrolls) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  const int oneLine = field->height();
  EXPECT_EQ(field->visibleLines(), 1);
  f.viewModel.setComposerText("a\nb\nc");
  EXPECT_EQ(field->visibleLines(), 3);
  EXPECT_GT(field->height(), oneLine);
  f.viewModel.setComposerText(QString("line\n").repeated(20));
  EXPECT_EQ(field->visibleLines(), 8);
  const int eightLines = field->height();
  f.viewModel.setComposerText(QString("line\n").repeated(40));
  EXPECT_EQ(field->height(), eightLines);
  f.viewModel.setComposerText({});
  EXPECT_EQ(field->height(), oneLine);
}

TEST(ComposerView, ReturnSendsButNeverRecords) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(f.accessRequests, 0);
  EXPECT_FALSE(f.recorder.isRecording());
  QTest::keyClicks(field, "hello");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(f.sentTexts, QStringList{"hello"});
  EXPECT_EQ(field->text(), QString());
  // Shift+Return writes a new line instead.
  QTest::keyClicks(field, "a");
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(f.viewModel.composerText(), "a\n");
}

// Jabber and IRC chats always send: no recording, whatever the text and the queue hold.
TEST(ComposerView, TextOnlyChatsSendAndOfferNoStickersOrAttachments) {
  ComposerFixture f;
  auto *attach = f.find<QToolButton>("attachButton");
  auto *stickers = f.find<StickerMenuButton>("stickerMenuButton");
  auto *send = f.find<QToolButton>("sendButton");
  EXPECT_TRUE(stickers->isVisible());
  EXPECT_EQ(attach->toolTip(), "Attach images or files");
  for (const QString &chat : {jabberChat, ircChat}) {
    f.viewModel.setSelectedChatID(chat);
    EXPECT_FALSE(stickers->isVisible()) << chat.toStdString();
    EXPECT_FALSE(attach->isEnabled());
    EXPECT_EQ(attach->toolTip(), "This chat supports text and emoji");
    EXPECT_EQ(sendSymbol(f), "paperplane.fill");
    send->click();
    EXPECT_EQ(f.accessRequests, 0);
    f.viewModel.setComposerText("hey");
    send->click();
  }
  EXPECT_EQ(f.sentTexts, QStringList({"hey", "hey"}));
  f.viewModel.setSelectedChatID(telegramChat);
  EXPECT_TRUE(stickers->isVisible());
  EXPECT_EQ(sendSymbol(f), "mic.fill");
}

TEST(ComposerView, WithoutSendingOnlyEmojiAndStickersStayEnabled) {
  ComposerFixture f;
  f.viewModel.setCanSendMessages(false);
  EXPECT_FALSE(f.find<QToolButton>("attachButton")->isEnabled());
  EXPECT_FALSE(f.find<ComposerTextField>("composerTextField")->isEnabled());
  EXPECT_FALSE(f.find<QToolButton>("sendButton")->isEnabled());
  EXPECT_TRUE(f.find<QToolButton>("emojiButton")->isEnabled());
  EXPECT_TRUE(f.find<StickerMenuButton>("stickerMenuButton")->isEnabled());
  f.viewModel.setCanSendMessages(true);
  f.find<QToolButton>("attachButton")->click();
  EXPECT_EQ(f.photoChoosers, 1);
}

// The banner quotes the message as plain text, its emoji in colour; the edit wins over a reply;
// closing it empties the composer too.
TEST(ComposerView, ReplyAndEditBanner) {
  ComposerFixture f;
  auto *banner = f.find<ComposerBanner>("composerBanner");
  auto *heading = f.find<QLabel>("bannerHeading");
  auto *quote = f.find<QLabel>("bannerQuote");
  EXPECT_FALSE(banner->isVisible());

  f.viewModel.beginReply(messageFrom("<i>Ada</i>", "<b>bold?</b>\nsecond line"));
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->symbol(), "arrowshape.turn.up.left");
  EXPECT_EQ(heading->text(), "Replying to <i>Ada</i>");
  EXPECT_EQ(quote->text(), "<b>bold?</b>");
  EXPECT_EQ(heading->textFormat(), Qt::PlainText);
  EXPECT_EQ(quote->textFormat(), Qt::PlainText);

  f.viewModel.setEditingMessage(messageFrom("Me", "fix this"));
  EXPECT_EQ(banner->symbol(), "pencil");
  EXPECT_EQ(heading->text(), "Editing message");
  EXPECT_EQ(quote->text(), "fix this");

  // The quote's emoji are in colour, as the transcript shows them.
  f.viewModel.setEditingMessage(messageFrom("Me", "12 \U0001F60E\U0001F609"));
  EXPECT_EQ(quote->text(), "12 \U0001F60E\U0001F609");
  EXPECT_EQ(quote->textFormat(), Qt::PlainText);
  EXPECT_GT(testsupport::colourfulPixels(quote->grab().toImage()), 50);

  f.viewModel.setEditingMessage(std::nullopt);
  f.viewModel.setComposerText("draft");
  f.find<QToolButton>("bannerCloseButton")->click();
  EXPECT_FALSE(banner->isVisible());
  EXPECT_FALSE(f.viewModel.replyToMessage());
  EXPECT_EQ(f.viewModel.composerText(), QString());
}

// Emoji sequences in the field are drawn as the transcript draws them: each one colour emoji,
// as wide as a pictograph.
TEST(ComposerView, EmojiSequencesAreDrawnWholeInColour) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  testsupport::expectEmojiSequencesDrawnWhole([&](const QString &text) {
    f.viewModel.setComposerText(text);
    return field->viewport()->grab().toImage();
  });
}

// An emoji is drawn under the caret and the selection: the caret between two emoji shows whole,
// and a selected emoji is tinted with the selection's colour (half through) where the others are
// not. Typed, the caret placed and the emoji selected by keys; undone, the text is as before.
TEST(ComposerView, TheCaretAndTheSelectionShowOverEmoji) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0); // the caret always shown
  field->setFocus();
  const QString emoji = QString::fromUtf8("😀");
  testsupport::typeCharacters(field, emoji.repeated(3));
  ASSERT_EQ(field->text(), emoji.repeated(3));
  QTest::keyClick(field, Qt::Key_Left);
  const QRect caret = field->cursorRect();
  QImage image = field->viewport()->grab().toImage();
  int caretPixels = 0;
  for (int y = caret.top() + 2; y <= caret.bottom() - 2; ++y) {
    bool found = false;
    for (int x = caret.left() - 1; x <= caret.left() + 1; ++x)
      found = found || image.pixelColor(x, y).valueF() < 0.25; // the caret's dark ink
    caretPixels += found;
  }
  EXPECT_EQ(caretPixels, caret.height() - 4);

  // The middle emoji selected: its inside lies half under the selection's colour.
  QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
  image = field->viewport()->grab().toImage();
  QTextCursor probe = field->textCursor();
  const auto leftOf = [&](int position) {
    probe.setPosition(position);
    return field->cursorRect(probe).left();
  };
  const int first = leftOf(0), middle = leftOf(2), width = leftOf(2) - leftOf(0);
  const int top = caret.top(), height = caret.height();
  const QColor tint = field->palette().color(QPalette::Highlight);
  int tinted = 0, inside = 0;
  for (int dy = height / 3; dy < 2 * height / 3; ++dy)
    for (int dx = width / 3; dx < 2 * width / 3; ++dx) {
      const QColor plain = image.pixelColor(first + dx, top + dy);
      const QColor selected = image.pixelColor(middle + dx, top + dy);
      ++inside;
      tinted += std::abs(selected.red() - (plain.red() + tint.red()) / 2) <= 3 &&
                std::abs(selected.green() - (plain.green() + tint.green()) / 2) <= 3 &&
                std::abs(selected.blue() - (plain.blue() + tint.blue()) / 2) <= 3;
    }
  EXPECT_GT(tinted, inside * 9 / 10);

  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), emoji.repeated(2));
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), emoji.repeated(3));
  QApplication::setCursorFlashTime(flashTime);
}

// A paste of thousands of emoji, or of one paragraph without a space, costs the main thread what
// plain text of that length costs, and a key after it a frame's time: each distinct emoji is
// drawn once, not once per occurrence, sequences joined at random, each of its own kind, are not
// each measured in the colour emoji font, and a paragraph without a place to break at words is
// laid out in one pass. Laid out in that font, whose images the font engine decodes at every
// measurement, each emoji paste took seconds; the paragraph took seconds, and seconds per key.
TEST(ComposerView, AHeavyPasteCostsLittleProcessorTime) {
  const QString mix = QString::fromUtf8("\U0001F600\U0001F3F3\uFE0F\u200D\U0001F308"
                                        "\u2764\uFE0F\u200D\U0001F525 1\uFE0F\u20E3"
                                        "\U0001F44D\U0001F3FD\U0001F1E9\U0001F1EA");
  QString joinedAtRandom;
  for (char32_t first = 0x1F400; first < 0x1F480; ++first)
    for (char32_t second = 0x1F300; second < 0x1F330; ++second)
      joinedAtRandom +=
          QString::fromUcs4(&first, 1) + QChar(0x200D) + QString::fromUcs4(&second, 1);
  QString unbroken;
  for (int i = 0; i < 252000; ++i)
    unbroken += QChar(u'a' + i % 26);
  const struct {
    const char *name;
    QString pasted;
    bool colourful;
  } cases[] = {
      {"every kind of sequence, each thousands of times", mix.repeated(2000), true},
      {"thousands of sequences, each of its own kind", joinedAtRandom, true},
      {"one paragraph of 252,000 letters without a space", unbroken, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposerFixture f;
    auto *field = f.find<ComposerTextField>("composerTextField");
    field->setFocus();
    QApplication::clipboard()->setText(c.pasted);
    const testsupport::TurnCost cost = testsupport::costOf([&] {
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
      field->viewport()->repaint();
    });
    EXPECT_EQ(field->text(), c.pasted);
    EXPECT_LT(cost.workMs, 1000) << cost.text();
    if (c.colourful) {
      EXPECT_GT(testsupport::colourfulPixels(field->viewport()->grab().toImage()), 100);
    }
    const testsupport::TurnCost key = testsupport::costOf([&] {
      QTest::keyClick(field, Qt::Key_A);
      field->viewport()->repaint();
    });
    EXPECT_LT(key.workMs, 100) << key.text();
  }
}

// A paragraph of many thousands of units is edited as the text it is, whatever the field keeps it
// in: each arrow key crosses one character, Backspace and Delete take one each, a selection
// copies the very units it takes in, and undo and redo give the text back as it was.
TEST(ComposerView, ALongParagraphIsEditedAsTheTextItIs) {
  // Long enough to be held in two pieces, the first one pieceLength long.
  QString paragraph;
  while (paragraph.size() < ParagraphSeams::pieceLength * 3 / 2 + 20)
    paragraph += QString::fromUtf8("abc\U0001F600de");
  // Where each character starts.
  QList<qsizetype> starts;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, paragraph);
  for (qsizetype at = 0; at >= 0 && at < paragraph.size(); at = characters.toNextBoundary())
    starts.append(at);
  starts.append(paragraph.size());
  const qsizetype characterCount = starts.size() - 1;
  const auto press = [](QWidget *field, Qt::Key key, qsizetype times,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (qsizetype i = 0; i < times; ++i)
      QTest::keyClick(field, key, modifiers);
  };
  // From the end back to a little before the first piece's end, then keys across it.
  const qsizetype before =
      std::lower_bound(starts.cbegin(), starts.cend(), ParagraphSeams::pieceLength - 20) -
      starts.cbegin();
  const qsizetype back = characterCount - before;
  constexpr qsizetype across = 20;
  const auto toBefore = [&](QWidget *field) {
    press(field, Qt::Key_End, 1, Qt::ControlModifier);
    press(field, Qt::Key_Left, back);
  };
  const auto without = [&](qsizetype from, qsizetype to) {
    return paragraph.first(starts[from]) + paragraph.sliced(starts[to]);
  };
  const struct {
    const char *name;
    // Pasted, or set from elsewhere as a draft opened is.
    bool pasted;
    std::function<void(QWidget *)> keys;
    QString text;
  } cases[] = {
      {"left arrows from the end, right arrows back, then a letter", false,
       [&](QWidget *field) {
         toBefore(field);
         press(field, Qt::Key_Left, across);
         press(field, Qt::Key_Right, 2 * across);
         QTest::keyClicks(field, "|");
       },
       paragraph.first(starts[before + across]) + u'|' + paragraph.sliced(starts[before + across])},
      {"backspaces from the end", true,
       [&](QWidget *field) { press(field, Qt::Key_Backspace, back + 5); },
       paragraph.first(starts[before - 5])},
      {"deletes", false,
       [&](QWidget *field) {
         toBefore(field);
         press(field, Qt::Key_Delete, across);
       },
       without(before, before + across)},
      {"a selection cut", true,
       [&](QWidget *field) {
         toBefore(field);
         press(field, Qt::Key_Right, across, Qt::ShiftModifier);
         QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
       },
       without(before, before + across)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposerFixture f;
    auto *field = f.find<ComposerTextField>("composerTextField");
    field->setFocus();
    if (c.pasted) {
      QApplication::clipboard()->setText(paragraph);
      QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
      f.viewModel.setComposerText(paragraph);
    }
    ASSERT_EQ(field->text(), paragraph);
    c.keys(field);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(field->toPlainText(), c.text);
    EXPECT_EQ(field->property("plainText").toString(), c.text);
    EXPECT_EQ(f.viewModel.composerText(), c.text);
    if (std::string(c.name) == "a selection cut") {
      EXPECT_EQ(QApplication::clipboard()->text(),
                paragraph.sliced(starts[before], starts[before + across] - starts[before]));
    }
    // Undone step by step back to the paragraph as it came, and done again.
    for (int step = 0; step < 10000 && field->text() != paragraph; ++step)
      QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), paragraph);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), paragraph);
  }
}

// The text the field keeps as its document changes is the document's text, read afresh, after
// every kind of change: keys across a seam, line breaks, a selection across a seam replaced, a
// paste over everything, a shortcut the view model replaces, undo and redo.
TEST(ComposerView, TheTextKeptIsTheDocumentsThroughEveryKindOfChange) {
  QString paragraph;
  while (paragraph.size() < ParagraphSeams::pieceLength * 3)
    paragraph += QStringLiteral("words and\u00a0more ");
  const QString text = QStringLiteral("short line\n") + paragraph + QStringLiteral("\nend");
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  field->setFocus();
  const auto toFirstSeam = [&] {
    QTextBlock block = field->document()->begin();
    while (block.isValid() && !ParagraphSeams::isSeam(block))
      block = block.next();
    ASSERT_TRUE(block.isValid());
    QTextCursor caret = field->textCursor();
    caret.setPosition(block.position());
    field->setTextCursor(caret);
  };
  const auto keys = [&](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
    for (const auto &[key, modifiers] : list)
      QTest::keyClick(field, key, modifiers);
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const struct {
    const char *name;
    std::function<void()> change;
  } steps[] = {
      {"a paste",
       [&] {
         QApplication::clipboard()->setText(text);
         keys({{Qt::Key_V, Qt::ControlModifier}});
       }},
      {"a letter after a seam",
       [&] {
         toFirstSeam();
         keys({{Qt::Key_A, none}});
       }},
      {"backspaces across a seam",
       [&] {
         toFirstSeam();
         keys({{Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}});
       }},
      {"deletes across a seam",
       [&] {
         toFirstSeam();
         keys({{Qt::Key_Left, none}, {Qt::Key_Delete, none}, {Qt::Key_Delete, none}});
       }},
      {"a line break at a seam",
       [&] {
         toFirstSeam();
         keys({{Qt::Key_Return, Qt::ShiftModifier}});
       }},
      {"a selection across a seam typed over",
       [&] {
         toFirstSeam();
         keys({{Qt::Key_Left, Qt::ShiftModifier},
               {Qt::Key_Left, Qt::ShiftModifier},
               {Qt::Key_Right, none},
               {Qt::Key_Right, Qt::ShiftModifier},
               {Qt::Key_Right, Qt::ShiftModifier},
               {Qt::Key_B, none}});
       }},
      {"a shortcut the view model replaces",
       [&] {
         keys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Space, none}});
         QTest::keyClicks(field, ":)");
       }},
      {"undo",
       [&] {
         keys({{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}});
       }},
      {"redo",
       [&] {
         keys({{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}});
       }},
      {"a paste over everything",
       [&] {
         QApplication::clipboard()->setText(paragraph + paragraph);
         keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier}});
       }},
      {"a paste of other line ends",
       [&] {
         QApplication::clipboard()->setText(QStringLiteral("a\rb\u2028c\u2029d\r\ne"));
         keys({{Qt::Key_V, Qt::ControlModifier}});
       }},
      {"the view model's text", [&] { f.viewModel.setComposerText(text + QStringLiteral("!")); }},
      {"many steps undone",
       [&] {
         for (int step = 0; step < 30; ++step)
           keys({{Qt::Key_Z, Qt::ControlModifier}});
       }},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Told by where they part: the texts are long.
    const QString afresh = ParagraphSeams::text(*field->document());
    EXPECT_EQ(TextDifference::commonPrefix(field->text(), afresh), afresh.size());
    EXPECT_EQ(field->text().size(), afresh.size());
    EXPECT_TRUE(f.viewModel.composerText() == field->text());
  }
}

// Lines break at words, and a run without a space too long for many lines breaks where it meets
// the field's edge (as it would at words, having none), on every line of it: the text is laid out
// in as many lines as the run's width needs, and words break at words again once the run goes.
TEST(ComposerView, LinesBreakAtWordsAndALongUnbrokenRunAtTheEdge) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  field->setFocus();
  const auto lineCount = [&] {
    return field->document()->documentLayout()->documentSize().height();
  };
  const auto lineOf = [&](qsizetype position) {
    const QTextBlock block = field->document()->findBlock(int(position));
    return block.layout()->lineForTextPosition(int(position - block.position())).lineNumber();
  };
  QString run;
  for (int i = 0; i < 5000; ++i)
    run += QChar(u'a' + i % 26);
  const QString word = QStringLiteral("wordsatwords");
  QString words;
  while (words.size() < 2000)
    words += word + u' ';
  const QFontMetricsF metrics(field->font());
  const qreal width = field->viewport()->width();
  const qreal runLines = metrics.horizontalAdvance(run) / width;

  f.viewModel.setComposerText(words);
  // No line starts inside a word.
  for (qsizetype start = 0; start < words.size(); start += word.size() + 1)
    EXPECT_EQ(lineOf(start), lineOf(start + word.size() - 1)) << start;

  f.viewModel.setComposerText(words + run);
  EXPECT_EQ(field->text(), words + run);
  EXPECT_GE(lineCount(), runLines);
  EXPECT_LE(lineCount(), runLines + 2 * words.size() / word.size() + 2);

  // The run deleted, words break at words again.
  f.viewModel.setComposerText(words);
  for (qsizetype start = 0; start < words.size(); start += word.size() + 1)
    EXPECT_EQ(lineOf(start), lineOf(start + word.size() - 1)) << start;
}

TEST(ComposerView, QueuedAttachmentsShowInTheStripAndChangeThePlaceholder) {
  ComposerFixture f;
  auto *field = f.find<ComposerTextField>("composerTextField");
  auto &strip = f.composer->attachmentStrip();
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8("Write a message…"));
  EXPECT_FALSE(strip.isVisible());

  f.viewModel.queueDocument("/nowhere/report.txt");
  f.viewModel.queueDocument("/nowhere/report.txt");
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8("Add a caption…"));
  EXPECT_EQ(sendSymbol(f), "paperplane.fill");
  ASSERT_EQ(strip.tiles().size(), 2);
  EXPECT_TRUE(strip.isVisible());
  // Same path, two tiles: each removes its own attachment.
  const QUuid second = f.viewModel.pendingAttachments()[1].id;
  strip.tiles()[0]->findChild<QToolButton *>("removeAttachmentButton")->click();
  ASSERT_EQ(f.viewModel.pendingAttachments().size(), 1);
  EXPECT_EQ(f.viewModel.pendingAttachments()[0].id, second);
  EXPECT_EQ(strip.tiles().size(), 1);
  strip.tiles()[0]->findChild<QToolButton *>("removeAttachmentButton")->click();
  EXPECT_TRUE(f.viewModel.pendingAttachments().isEmpty());
  EXPECT_FALSE(strip.isVisible());
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8("Write a message…"));
}

// A text-only chat refuses queued files with the view model's sentence (the pane shows it) and
// sends nothing.
TEST(ComposerView, TextOnlyChatRefusesQueuedFiles) {
  ComposerFixture f;
  f.viewModel.queueDocument("/nowhere/a.pdf");
  f.viewModel.setSelectedChatID(jabberChat);
  f.viewModel.setComposerText("hi");
  f.find<QToolButton>("sendButton")->click();
  EXPECT_EQ(f.viewModel.messagingError(), ChatViewModel::textOnlyChatError());
  EXPECT_TRUE(f.sentTexts.isEmpty());
}

// A refused microphone leaves the recorder idle and shows the alert; "OK" clears the sentence.
TEST(ComposerView, RefusedMicrophoneShowsTheAlert) {
  ComposerFixture f;
  f.grantAccess = false;
  f.find<QToolButton>("sendButton")->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return f.composer->microphoneAlert() != nullptr; }));
  QMessageBox *alert = f.composer->microphoneAlert();
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->windowTitle(), "Microphone unavailable");
  EXPECT_EQ(alert->text(), VoiceRecorder::accessRefusedError);
  EXPECT_EQ(alert->textFormat(), Qt::PlainText);
  EXPECT_FALSE(f.recorder.isRecording());
  alert->button(QMessageBox::Ok)->click();
  EXPECT_FALSE(f.recorder.errorMessage());
  // A later press asks again.
  f.find<QToolButton>("sendButton")->click();
  EXPECT_EQ(f.accessRequests, 2);
}
