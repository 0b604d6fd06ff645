// The composer's two hot paths on the main thread: one keystroke with a 2,000-character draft
// (the text field, the emoji shortcuts, the typing report and the draft of the selected chat,
// among 500 chats), and opening the emoji picker, for each built-in category and for the full
// picker with every category at once, painted. Goals: a keystroke within 2 ms, an opening within
// 50 ms.
#include "conversation/ComposerTextField.h"
#include "conversation/ComposerView.h"
#include "conversation/EmojiPicker.h"
#include "conversation/FullEmojiPicker.h"
#include "conversation/Popover.h"
#include "conversation/VoiceRecorder.h"
#include "core/ChatViewModel.h"
#include "platform/Preferences.h"
#include "transcript/EmoticonPackManager.h"

#include <QApplication>
#include <QComboBox>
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
