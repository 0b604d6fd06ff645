// The composer's hot paths on the main thread: one keystroke with a 2,000-character draft (the
// text field, the emoji shortcuts, the typing report and the draft of the selected chat, among
// 500 chats), opening the emoji picker, for each built-in category and for the full picker with
// every category at once, painted, and beside the chat list that shows the draft: a paste of
// 4 MiB of text, a paste of 63,000 emoji (252 KB), a paste of one paragraph of 252,000 letters
// without a space and the opening of a chat whose draft holds 16,000 emoji, each with the keys
// typed after it. Goals: a keystroke within 2 ms, an opening within 50 ms; the pastes' and the
// opening's longest event-loop turn within 500 ms of the main thread's processor time, and each
// key after them painted within a frame (16 ms of the main thread's processor time).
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

// Keys typed after a change, each until its frame has been drawn: by the clock and in the main
// thread's processor time.
void typeAfter(ComposerTextField *field, std::vector<double> &keys, std::vector<double> &keysCpu) {
  for (int key = 0; key < composerBenchKeysAfterPaste; ++key) {
    QElapsedTimer timer;
    timer.start();
    const qint64 cpu = benchloop::threadCpuNs();
    QTest::keyClick(field, key % 2 ? Qt::Key_Backspace : Qt::Key_A);
    benchloop::runUntil([] { return true; });
    keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    keysCpu.push_back(double(benchloop::threadCpuNs() - cpu) / 1e6);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double worst(const std::vector<double> &values) {
  return *std::max_element(values.begin(), values.end());
}

// The figures of a change and the keys after it: its longest event-loop turn by the clock and in
// the main thread's processor time (the iteration's time), each key's.
void reportChange(benchmark::State &state, const std::vector<double> &turns,
                  const std::vector<double> &turnsCpu, const std::vector<double> &keys,
                  const std::vector<double> &keysCpu) {
  state.counters["longest_turn_ms"] = median(turns);
  state.counters["longest_turn_worst_ms"] = worst(turns);
  state.counters["longest_turn_cpu_ms"] = median(turnsCpu);
  state.counters["longest_turn_cpu_worst_ms"] = worst(turnsCpu);
  state.counters["key_after_median_ms"] = median(keys);
  state.counters["key_after_worst_ms"] = worst(keys);
  state.counters["key_after_cpu_median_ms"] = median(keysCpu);
  state.counters["key_after_cpu_worst_ms"] = worst(keysCpu);
}

// A paste into the empty composer until everything it set off has been drawn (the field, the
// draft in the chat list, the draft's save), its longest event-loop turn; then keys typed after
// it, each until its frame has been drawn.
void benchPaste(benchmark::State &state, const QString &pasted) {
  std::vector<double> turns, turnsCpu, keys, keysCpu;
  for (auto _ : state) {
    ComposerBenchWindow window;
    auto *field =
        window.bench.composer.findChild<ComposerTextField *>(QStringLiteral("composerTextField"));
    field->setFocus();
    QApplication::clipboard()->setText(pasted);
    benchloop::TurnClock clock;
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // Until the draft's save has run, a little after the last change.
    benchloop::runUntil([&] { return !window.bench.viewModel.hasPendingDraftSave(); }, &clock);
    turns.push_back(clock.longestMs());
    turnsCpu.push_back(clock.longestCpuMs());
    state.SetIterationTime(clock.longestCpuMs() / 1000);
    if (window.bench.viewModel.composerText().size() != pasted.size())
      state.SkipWithError("the paste did not reach the composer whole");
    typeAfter(field, keys, keysCpu);
  }
  reportChange(state, turns, turnsCpu, keys, keysCpu);
}

// A paste of 4 MiB of text.
void BM_ComposerPasteLongText(benchmark::State &state) {
  benchPaste(state, composerBenchPastedText(composerBenchPasteLength));
}
BENCHMARK(BM_ComposerPasteLongText)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr int composerBenchPastedEmoji = 63000;
constexpr int composerBenchDraftEmoji = 16000;

QString composerBenchEmoji(int count) {
  return QString::fromUtf8("\U0001F600").repeated(count);
}

// A paste of 63,000 emoji (252 KB).
void BM_ComposerPasteEmoji(benchmark::State &state) {
  benchPaste(state, composerBenchEmoji(composerBenchPastedEmoji));
}
BENCHMARK(BM_ComposerPasteEmoji)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr qsizetype composerBenchUnbrokenLength = 252000;

// A paste of one paragraph of 252,000 letters without a space or a line break.
void BM_ComposerPasteUnbrokenParagraph(benchmark::State &state) {
  QString pasted;
  pasted.reserve(composerBenchUnbrokenLength);
  for (qsizetype i = 0; i < composerBenchUnbrokenLength; ++i)
    pasted += QChar(char16_t(u'a' + i % 26));
  benchPaste(state, pasted);
}
BENCHMARK(BM_ComposerPasteUnbrokenParagraph)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The opening of a chat whose draft holds 16,000 emoji, as the app opens it (the selection, then
// the chat's draft into the composer), until it has been drawn; then keys typed after it.
void BM_ComposerOpenEmojiDraft(benchmark::State &state) {
  std::vector<double> turns, turnsCpu, keys, keysCpu;
  const QString draft = composerBenchEmoji(composerBenchDraftEmoji);
  for (auto _ : state) {
    ComposerBenchWindow window;
    ChatViewModel &viewModel = window.bench.viewModel;
    QList<Chat> chats = viewModel.chats();
    const QString chatID = chats[0].id;
    chats[0].draftText = draft;
    viewModel.replaceChats(chats);
    benchloop::runUntil([] { return true; });
    auto *field =
        window.bench.composer.findChild<ComposerTextField *>(QStringLiteral("composerTextField"));
    field->setFocus();
    benchloop::TurnClock clock;
    viewModel.setSelectedChatID(chatID);
    viewModel.loadDraft(chatID);
    benchloop::runUntil([] { return true; }, &clock);
    turns.push_back(clock.longestMs());
    turnsCpu.push_back(clock.longestCpuMs());
    state.SetIterationTime(clock.longestCpuMs() / 1000);
    if (viewModel.composerText() != draft)
      state.SkipWithError("the draft did not reach the composer");
    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    typeAfter(field, keys, keysCpu);
  }
  reportChange(state, turns, turnsCpu, keys, keysCpu);
}
BENCHMARK(BM_ComposerOpenEmojiDraft)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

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
