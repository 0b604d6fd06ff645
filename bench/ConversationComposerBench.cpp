// The composer's hot paths on the main thread: one keystroke with a 2,000-character draft (the
// text field, the emoji shortcuts, the typing report and the draft of the selected chat, among
// 500 chats), opening the emoji picker, for each built-in category and for the full picker with
// every category at once, painted, and a paste of 4 MiB of text beside the chat list that shows
// the draft, with the keys typed after it. Goals: a keystroke within 2 ms, an opening within
// 50 ms, the paste's longest event-loop turn within 1 s and each key after it painted within a
// frame (16 ms).
#include "app/ChatListModel.h"
#include "app/ChatRowDelegate.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ComposerView.h"
#include "conversation/EmojiPicker.h"
#include "conversation/FullEmojiPicker.h"
#include "conversation/Popover.h"
#include "conversation/VoiceRecorder.h"
#include "core/ChatViewModel.h"
#include "platform/Preferences.h"
#include "support/LongText.h"
#include "support/LoopTurns.h"
#include "transcript/EmoticonPackManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

constexpr int composerBenchChats = 500;
constexpr int composerBenchDraftLength = 2000;

// A composer over the real view model and pack manager, with every handler a keystroke reaches.
struct ComposerBench {
  QTemporaryDir folder;
  Preferences preferences{folder.filePath(QStringLiteral("prefs.conf"))};
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(true), preferences};
  EmoticonPackManager packs{preferences, folder.filePath(QStringLiteral("packs")),
                            [](const QString &) { return std::nullopt; }};
  VoiceRecorder recorder{[](std::function<void(bool)> answer) { answer(false); },
                         folder.filePath(QStringLiteral("voice"))};
  ComposerView composer{viewModel, nullptr, packs, recorder, {}};
  int typingReports = 0;

  ComposerBench() {
    QList<Chat> chats;
    for (int i = 0; i < composerBenchChats; ++i) {
      Chat chat;
      chat.id = QString::number(1000 + i);
      chat.title = QStringLiteral("Chat %1").arg(i);
      chats.append(chat);
    }
    viewModel.replaceChats(chats);
    viewModel.setSelectedChatID(chats[composerBenchChats / 2].id);
    viewModel.setCanSendMessages(true);
    viewModel.typingHandler = [this](bool, const QString &) { ++typingReports; };
    viewModel.draftHandler = [](const QString &, const QString &) {};
    composer.resize(700, 200);
    composer.show();
  }
};

void BM_ComposerKeystrokeWithLongDraft(benchmark::State &state) {
  ComposerBench bench;
  // Words with a shortcut-like tail, so the shortcut scan has something to look at.
  QString draft;
  while (draft.size() < composerBenchDraftLength)
    draft += QStringLiteral("so long a draft: ");
  draft.truncate(composerBenchDraftLength);
  bench.viewModel.setComposerText(draft);
  auto *field = bench.composer.findChild<ComposerTextField *>(QStringLiteral("composerTextField"));
  field->setFocus();
  QTextCursor end = field->textCursor();
  end.movePosition(QTextCursor::End);
  field->setTextCursor(end);
  bool type = true;
  for (auto _ : state) {
    // Typing and deleting in turn keeps the draft at its length.
    if (type)
      QTest::keyClick(field, Qt::Key_A);
    else
      QTest::keyClick(field, Qt::Key_Backspace);
    type = !type;
  }
  state.counters["draftChars"] = double(bench.viewModel.composerText().size());
  state.counters["typingReports"] = bench.typingReports;
}
BENCHMARK(BM_ComposerKeystrokeWithLongDraft)->Unit(benchmark::kMicrosecond);

// Opening the popover on a category and painting it, then closing it.
void BM_EmojiPickerOpen(benchmark::State &state) {
  ComposerBench bench;
  auto *categories = bench.composer.emojiPicker().findChild<QComboBox *>();
  const int category = int(state.range(0));
  categories->setCurrentIndex(category);
  emit categories->activated(category);
  for (auto _ : state) {
    bench.composer.setShowingEmojiPicker(true);
    benchmark::DoNotOptimize(bench.composer.emojiPicker().grab());
    bench.composer.setShowingEmojiPicker(false);
  }
}
BENCHMARK(BM_EmojiPickerOpen)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The full picker: every category in one grid.
void BM_FullEmojiPickerOpen(benchmark::State &state) {
  ComposerBench bench;
  Popover &popover = bench.composer.fullEmojiPopover();
  for (auto _ : state) {
    popover.open();
    benchmark::DoNotOptimize(bench.composer.fullEmojiPicker().grab());
    popover.close();
  }
}
BENCHMARK(BM_FullEmojiPickerOpen)->Unit(benchmark::kMillisecond);

constexpr qsizetype composerBenchPasteLength = 4 * 1024 * 1024;
constexpr int composerBenchKeysAfterPaste = 40;

// Text as a pasted log or article holds it: lines of words of varied length, now and then a
// link, an emoticon shortcut or an emoji.
QString composerBenchPastedText(qsizetype length) {
  const QStringList words = {QStringLiteral("the"),
                             QStringLiteral("paste"),
                             QStringLiteral("holds"),
                             QStringLiteral("ordinary"),
                             QStringLiteral("words"),
                             QStringLiteral("of"),
                             QStringLiteral("varied"),
                             QStringLiteral("length,"),
                             QStringLiteral("https://example.org/page"),
                             QStringLiteral(":)"),
                             QStringLiteral("\U0001F600"),
                             QStringLiteral("line.")};
  return benchtext::wordLines(words, length, 70);
}

// The composer beside the chat list, as the window shows them: the selected chat's row shows
// the draft.
struct ComposerBenchWindow {
  ComposerBench bench;
  QWidget window;
  ChatListModel rows{bench.viewModel};
  ChatRowDelegate rowDelegate{bench.packs};
  QListView *list = new QListView(&window);

  ComposerBenchWindow() {
    auto *layout = new QHBoxLayout(&window);
    list->setModel(&rows);
    list->setItemDelegate(&rowDelegate);
    list->setUniformItemSizes(true);
    layout->addWidget(list);
    layout->addWidget(&bench.composer, 1);
    rows.refreshNow();
    window.resize(1100, 700);
    window.show();
    list->scrollTo(rows.index(rows.rowOf(*bench.viewModel.selectedChatID())));
    benchloop::runUntil([] { return true; });
  }
  // The composer is the bench's own, not the window's to delete.
  ~ComposerBenchWindow() { bench.composer.setParent(nullptr); }
};

// A paste of 4 MiB into the empty composer until everything it set off has been drawn (the
// field, the draft in the chat list, the draft's save), its longest event-loop turn; then keys
// typed after it, each until its frame has been drawn.
void BM_ComposerPasteLongText(benchmark::State &state) {
  const QString pasted = composerBenchPastedText(composerBenchPasteLength);
  std::vector<double> pasteTurns;
  std::vector<double> keys;
  for (auto _ : state) {
    ComposerBenchWindow window;
    auto *field =
        window.bench.composer.findChild<ComposerTextField *>(QStringLiteral("composerTextField"));
    field->setFocus();
    QApplication::clipboard()->setText(pasted);
    benchloop::TurnClock turns;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Until the draft's save has run, a little after the last change.
    benchloop::runUntil([&] { return !window.bench.viewModel.hasPendingDraftSave(); }, &turns);
    pasteTurns.push_back(turns.longestMs());
    state.SetIterationTime(turns.longestMs() / 1000);
    if (window.bench.viewModel.composerText().size() != pasted.size())
      state.SkipWithError("the paste did not reach the composer whole");
    for (int key = 0; key < composerBenchKeysAfterPaste; ++key) {
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(field, key % 2 ? Qt::Key_Backspace : Qt::Key_A);
      benchloop::runUntil([] { return true; });
      keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(pasteTurns.begin(), pasteTurns.end());
  std::sort(keys.begin(), keys.end());
  state.counters["paste_longest_turn_ms"] = pasteTurns[pasteTurns.size() / 2];
  state.counters["paste_longest_turn_worst_ms"] = pasteTurns.back();
  state.counters["key_after_median_ms"] = keys[keys.size() / 2];
  state.counters["key_after_worst_ms"] = keys.back();
}
BENCHMARK(BM_ComposerPasteLongText)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
