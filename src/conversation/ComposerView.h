#pragma once

#include "conversation/ComposerRules.h"
#include "conversation/VoiceRecorder.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AttachmentStrip;
class ChatViewModel;
class ComposerBanner;
class ComposerTextField;
class EmojiPicker;
class EmoticonPackManager;
class FullEmojiPicker;
class PictureLoader;
class Popover;
class QLabel;
class QMessageBox;
class QToolButton;
class StickerMenuButton;
class TelegramSession;

// The bottom of the conversation pane, below its error line; the pane hides it for a read-only
// chat and shows its notice instead. The composer edits the view model's composer state
// (text, reply or edit, queued attachments) and holds none of its own: the reply or edit banner,
// the strip of queued attachments, and one row of the attach button, the text field, the sticker
// menu (Telegram chats), the emoji button and the send button, which sends or records a voice
// note. The pane owns the voice recorder and gives its attachment chooser as choosePhoto.
class ComposerView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto microphoneAlertTitle = "Microphone unavailable";
  static constexpr int emojiPopoverPadding = 16;

  // session may be null: no sticker menu then.
  ComposerView(ChatViewModel &viewModel, TelegramSession *session, EmoticonPackManager &packs,
               VoiceRecorder &recorder, std::function<void()> choosePhoto,
               QWidget *parent = nullptr);
  ~ComposerView() override;

  // The send button's action and the two derived values.
  void composerAction();
  QString composerButtonSymbol() const;
  QString recordingTime() const;

  bool isShowingEmojiPicker() const;
  void setShowingEmojiPicker(bool showing);
  EmojiPicker &emojiPicker() const { return *emojiPicker_; }
  StickerMenuButton *stickerButton() const { return stickerButton_; }
  AttachmentStrip &attachmentStrip() const { return *strip_; }
  FullEmojiPicker &fullEmojiPicker() const { return *fullEmojiPicker_; }
  Popover &fullEmojiPopover() const { return *fullEmojiPopover_; }
  QMessageBox *microphoneAlert() const { return alert_; }

private:
  ComposerRules::State state() const;
  VoiceRecorder::Completion queueVoiceNote();
  void composerTextChanged();
  void runTextChangeSteps();
  void refreshControls();
  void refreshRecording();
  void showMicrophoneAlert();
  QWidget *buildInputRow(TelegramSession *session);

  ChatViewModel &viewModel_;
  EmoticonPackManager &packs_;
  VoiceRecorder &recorder_;
  std::function<void()> choosePhoto_;

  ComposerBanner *banner_;
  AttachmentStrip *strip_;
  PictureLoader *stickerPictures_;
  QToolButton *attachButton_;
  QWidget *recordingIndicator_;
  QLabel *recordingLabel_;
  ComposerTextField *field_;
  StickerMenuButton *stickerButton_ = nullptr;
  QToolButton *emojiButton_;
  QToolButton *sendButton_;
  Popover *emojiPopover_;
  EmojiPicker *emojiPicker_;
  Popover *fullEmojiPopover_;
  FullEmojiPicker *fullEmojiPicker_;
  QMessageBox *alert_ = nullptr;

  QString lastText_;
  bool runningSteps_ = false;
  bool rerunSteps_ = false;
  QString shownSymbol_;
};
