/*
 * Builds the message entry row with its banner, attachment strip and emoji popovers, and keeps
 * them in step with the chat view model and the voice recorder. Typing goes from the field to the
 * view model, whose change signal comes back to composerTextChanged(), which updates the field and
 * runs the follow-up steps for a real change. Chat and recording changes lead to
 * refreshControls(), which derives the controls' state afresh. The send button either sends or
 * toggles the recorder, as ComposerRules decides from one snapshot. The input row must be built
 * before the popovers and the first refresh, since both use its widgets.
 */
#include "conversation/ComposerView.h"

#include "conversation/AttachmentStrip.h"
#include "conversation/ComposerBanner.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ConversationViewSupport.h"
#include "conversation/EmojiPicker.h"
#include "conversation/FullEmojiPicker.h"
#include "conversation/PictureLoader.h"
#include "conversation/Popover.h"
#include "conversation/StickerGrid.h"
#include "conversation/StickerMenuButton.h"
#include "conversation/VoiceRecorder.h"
#include "core/ChatViewModel.h"
#include "core/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int composerSideMargin = 22;
constexpr int rowSpacing = 13;
constexpr int rowVerticalMargin = 13;
constexpr int textAreaSpacing = 10;
constexpr int textAreaSideMargin = 15;
constexpr int textAreaVerticalMargin = 11;
// With a margin of 11 above and below, the minimum leaves 42 - 22 = 20 pixels for the field; a
// field of more lines makes the area taller.
constexpr int textAreaMinimumHeight = 42;
constexpr qreal textAreaCornerRadius = 18;
constexpr qreal textAreaFillOpacity = 0.045;
constexpr qreal textAreaStrokeOpacity = 0.09;
constexpr int recordingDotSide = 9;
constexpr int attachSymbolSide = 20;
constexpr int emojiSymbolSide = 18;
constexpr int sendSymbolSide = 18;
// Pictures are loaded at twice the preview's side, which gives a display with a scale factor of 2
// one picture pixel for each of its own.
constexpr int stickerPicturePixels = 2 * StickerGridView::previewSide;
constexpr auto attachSymbol = "paperclip";
constexpr auto emojiSymbol = "face.smiling";
const QColor composerRed(0xE5, 0x39, 0x35);
const QColor composerBlue(0x0A, 0x84, 0xFF);

// The rounded field the text and the recording indicator sit in.
class TextArea : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both colours are the palette's text colour made nearly transparent, so the area darkens a
    // light window and lightens a dark one without colours of its own.
    QColor fill = palette().color(QPalette::WindowText);
    QColor stroke = fill;
    fill.setAlphaF(textAreaFillOpacity);
    stroke.setAlphaF(textAreaStrokeOpacity);
    QPainterPath path;
    // The one-pixel pen is centred on the path. Moving the path in by half a pixel keeps the whole
    // stroke inside the widget, where it would otherwise be clipped to half its width.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), textAreaCornerRadius,
                        textAreaCornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
  }
};

class RecordingDot : public QWidget {
public:
  explicit RecordingDot(QWidget *parent) : QWidget(parent) {
    setFixedSize(recordingDotSide, recordingDotSide);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(composerRed);
    painter.drawEllipse(rect());
  }
};

} // namespace

// The view model, the packs and the recorder are held by reference and must outlive the view.
// lastText_ starts as the view model's present text, so a draft that is already there does not
// count as a change.
ComposerView::ComposerView(ChatViewModel &viewModel, TelegramSession *session,
                           EmoticonPackManager &packs, VoiceRecorder &recorder,
                           std::function<void()> choosePhoto, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), packs_(packs), recorder_(recorder),
      choosePhoto_(std::move(choosePhoto)),
      stickerPictures_(new PictureLoader(QSize(stickerPicturePixels, stickerPicturePixels), this)),
      lastText_(viewModel.composerText()) {
  setObjectName(QStringLiteral("composer"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *composer = new QWidget(this);
  composer->setObjectName(QStringLiteral("composerBody"));
  auto *sections = new QVBoxLayout(composer);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);
  banner_ = new ComposerBanner(viewModel_, composer);
  sections->addWidget(banner_);
  strip_ = new AttachmentStrip(viewModel_, *stickerPictures_, composer);
  sections->addWidget(strip_);
  // This call sets emojiButton_, field_ and the other row widgets, which the code below relies on.
  // The returned row has no parent until the layout takes it.
  sections->addWidget(buildInputRow(session));
  column->addWidget(composer);

  emojiPopover_ = new Popover(emojiButton_);
  emojiPopover_->setObjectName(QStringLiteral("emojiPopover"));
  emojiPicker_ = new EmojiPicker(viewModel_, packs_);
  emojiPopover_->setContent(emojiPicker_, emojiPopoverPadding);
  fullEmojiPopover_ = new Popover(emojiButton_);
  fullEmojiPopover_->setObjectName(QStringLiteral("fullEmojiPopover"));
  fullEmojiPicker_ = new FullEmojiPicker(viewModel_);
  fullEmojiPopover_->setContent(fullEmojiPicker_, emojiPopoverPadding);
  connect(emojiPicker_, &EmojiPicker::closeRequested, emojiPopover_, &QWidget::close);
  connect(emojiPicker_, &EmojiPicker::fullPickerRequested, fullEmojiPopover_, &Popover::open);

  connect(&viewModel_, &ChatViewModel::composerTextChanged, this,
          &ComposerView::composerTextChanged);
  // The braced list needs one common pointer type, so only signals with the same signature can
  // join it; another kind needs its own connect().
  for (auto changed :
       {&ChatViewModel::selectedChatIDChanged, &ChatViewModel::chatsChanged,
        &ChatViewModel::pendingAttachmentsChanged, &ChatViewModel::canSendMessagesChanged})
    connect(&viewModel_, changed, this, &ComposerView::refreshControls);
  connect(&recorder_, &VoiceRecorder::isRecordingChanged, this, &ComposerView::refreshControls);
  connect(&recorder_, &VoiceRecorder::elapsedSecondsChanged, this, &ComposerView::refreshRecording);
  connect(&recorder_, &VoiceRecorder::errorMessageChanged, this,
          &ComposerView::showMicrophoneAlert);

  // A recording under way when the pane is made anew is finished and queued, not lost.
  recorder_.setDiscardHandOver(queueVoiceNote());
  // The draft goes in through setText(), which does not emit edited(), so showing it does not
  // write it back to the view model.
  field_->setText(viewModel_.composerText());
  refreshControls();
}

ComposerView::~ComposerView() = default;

// Creates the row from left to right and stores its widgets in the members. Enabled states, the
// placeholder and the send button's icon are left to refreshControls(), so the row is not ready
// for use until that has run.
QWidget *ComposerView::buildInputRow(TelegramSession *session) {
  auto *rowWidget = new QWidget;
  rowWidget->setObjectName(QStringLiteral("composerInputRow"));
  auto *row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(composerSideMargin, rowVerticalMargin, composerSideMargin,
                          rowVerticalMargin);
  row->setSpacing(rowSpacing);

  attachButton_ = ConversationViewSupport::symbolButton(
      QString::fromLatin1(attachSymbol), QStringLiteral("attachButton"), tr("Attach"), 0,
      attachSymbolSide, QPalette::PlaceholderText);
  connect(attachButton_, &QToolButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a view made without a chooser ignores the click.
    if (choosePhoto_)
      choosePhoto_();
  });
  row->addWidget(attachButton_, 0, Qt::AlignVCenter);

  auto *area = new TextArea(rowWidget);
  area->setObjectName(QStringLiteral("composerTextArea"));
  area->setMinimumHeight(textAreaMinimumHeight);
  auto *areaRow = new QHBoxLayout(area);
  areaRow->setContentsMargins(textAreaSideMargin, textAreaVerticalMargin, textAreaSideMargin,
                              textAreaVerticalMargin);
  areaRow->setSpacing(textAreaSpacing);
  // The indicator shares the area with the field and sits to its left; refreshRecording() shows it
  // only during a recording, and the field keeps the remaining width.
  recordingIndicator_ = new QWidget(area);
  recordingIndicator_->setObjectName(QStringLiteral("recordingIndicator"));
  auto *indicatorRow = new QHBoxLayout(recordingIndicator_);
  indicatorRow->setContentsMargins(0, 0, 0, 0);
  indicatorRow->setSpacing(textAreaSpacing);
  indicatorRow->addWidget(new RecordingDot(recordingIndicator_));
  recordingLabel_ = new QLabel(recordingIndicator_);
  recordingLabel_->setObjectName(QStringLiteral("recordingLabel"));
  recordingLabel_->setTextFormat(Qt::PlainText);
  QFont medium = recordingLabel_->font();
  medium.setWeight(QFont::Medium);
  recordingLabel_->setFont(medium);
  QPalette red = recordingLabel_->palette();
  red.setColor(QPalette::WindowText, composerRed);
  recordingLabel_->setPalette(red);
  indicatorRow->addWidget(recordingLabel_);
  areaRow->addWidget(recordingIndicator_, 0, Qt::AlignVCenter);
  field_ = new ComposerTextField(area);
  field_->setAccessibleName(tr("Message"));
  // Whoever gives the composer the keyboard gives it to the text field.
  setFocusProxy(field_);
  // An edit makes a round trip: the view model stores it and notifies, and composerTextChanged()
  // hands the text back to the field. The loop ends there, because setText() does not emit
  // edited().
  connect(field_, &ComposerTextField::edited, &viewModel_, &ChatViewModel::setComposerText);
  field_->setPasteRule([this](const QString &text) { return viewModel_.withEmojiShortcuts(text); });
  // Return sends directly: it never starts or stops a recording.
  connect(field_, &ComposerTextField::submitted, &viewModel_, &ChatViewModel::sendMessage);
  areaRow->addWidget(field_, 1, Qt::AlignVCenter);
  row->addWidget(area, 1);

  // Stickers exist in Telegram chats only; the button is left out of the others.
  if (session) {
    // Without a session stickerButton_ stays null, so other code must test it before use. With
    // one, the button is made once and refreshControls() hides it in text-only chats.
    stickerButton_ = new StickerMenuButton(
        *session, [this](const StickerChoice &sticker) { viewModel_.queueSticker(sticker); },
        rowWidget);
    row->addWidget(stickerButton_, 0, Qt::AlignVCenter);
  }

  emojiButton_ = ConversationViewSupport::symbolButton(
      QString::fromLatin1(emojiSymbol), QStringLiteral("emojiButton"), tr("Emoji"), 0,
      emojiSymbolSide, QPalette::PlaceholderText);
  emojiButton_->setToolTip(tr("Emoji"));
  connect(emojiButton_, &QToolButton::clicked, this,
          [this] { setShowingEmojiPicker(!isShowingEmojiPicker()); });
  row->addWidget(emojiButton_, 0, Qt::AlignVCenter);

  sendButton_ = new QToolButton(rowWidget);
  sendButton_->setObjectName(QStringLiteral("sendButton"));
  sendButton_->setAutoRaise(true);
  sendButton_->setIconSize(QSize(sendSymbolSide, sendSymbolSide));
  connect(sendButton_, &QToolButton::clicked, this, &ComposerView::composerAction);
  row->addWidget(sendButton_, 0, Qt::AlignVCenter);
  return rowWidget;
}

// Gathers what the rules need at the moment of the call. The button's symbol and its action both
// come from this snapshot, so what the button shows and what a click does follow the same inputs.
ComposerRules::State ComposerView::state() const {
  return {viewModel_.selectedChatID(), recorder_.isRecording(), viewModel_.composerText(),
          viewModel_.pendingAttachments().size()};
}

QString ComposerView::composerButtonSymbol() const {
  return ComposerRules::buttonSymbol(state());
}

QString ComposerView::recordingTime() const {
  return ComposerRules::recordingTime(recorder_.elapsedSeconds());
}

// The action is worked out at the click, not remembered from the last refresh. Anything other than
// send goes to the recorder, whose toggle gets the completion on each such click, whether that
// click starts or ends a recording.
void ComposerView::composerAction() {
  if (ComposerRules::action(state()) == ComposerRules::Action::send) {
    viewModel_.sendMessage();
    return;
  }
  // The voice note is queued, not sent: it joins the strip and goes with the next send.
  recorder_.toggle(queueVoiceNote());
}

VoiceRecorder::Completion ComposerView::queueVoiceNote() {
  // The completion may run after this view is gone, so it captures no this, only a guarded pointer
  // to the view model. If the view model has been destroyed too, the pointer reads null and the
  // path is not queued.
  QPointer<ChatViewModel> viewModel(&viewModel_);
  return [viewModel](const QString &path) {
    if (viewModel)
      viewModel->queueRichMedia(path, MessageMediaKind::voice);
  };
}

// The popover's own visibility is the state. A separate flag could go stale when the popover
// closes by itself. The full picker has its own popover and does not count here.
bool ComposerView::isShowingEmojiPicker() const {
  return emojiPopover_->isVisible();
}

void ComposerView::setShowingEmojiPicker(bool showing) {
  // Asking for the state that already holds does nothing, so an open picker is not refreshed or
  // opened a second time.
  if (showing == isShowingEmojiPicker())
    return;
  if (!showing) {
    emojiPopover_->close();
    return;
  }
  // The mode follows the emoticon choice as it is now.
  emojiPicker_->refresh();
  emojiPopover_->open();
}

// Runs for each notification from the view model, whether the user typed or code replaced the
// text. The field and the controls are brought up to date first, even if the text proves
// unchanged.
void ComposerView::composerTextChanged() {
  const QString &text = viewModel_.composerText();
  field_->setText(text);
  refreshControls();
  // Setters notify on every assignment; only a real change of the text runs the steps.
  if (text == lastText_)
    return;
  lastText_ = text;
  // The steps can change the text themselves, which brings control back here while
  // runTextChangeSteps() is still on the stack. Raising the flag asks the running loop for another
  // round instead of starting a nested one.
  if (runningSteps_) {
    rerunSteps_ = true;
    return;
  }
  runTextChangeSteps();
}

void ComposerView::runTextChangeSteps() {
  // A replacement made by the shortcuts is itself a change: the three steps run once more,
  // after the current round, never nested inside it.
  runningSteps_ = true;
  // The flag is cleared before the steps, so a change made by one of them survives to the loop's
  // test. If the shortcuts rewrite the text in round one, the flag goes up, the other two steps
  // still run, and round two repeats all three. The loop ends after a round that leaves the text
  // alone, so the steps must settle and not alternate between two texts.
  do {
    rerunSteps_ = false;
    viewModel_.applyEmojiShortcuts();
    viewModel_.reportTyping();
    viewModel_.composerChanged();
  } while (rerunSteps_);
  runningSteps_ = false;
}

// Recomputes each control from the view model and the recorder without relying on which signal
// came, so it may be called at any time and in any order once the row exists.
void ComposerView::refreshControls() {
  const bool textOnly = ComposerRules::isTextOnlyChat(viewModel_.selectedChatID());
  const bool canSend = viewModel_.canSendMessages();
  const bool recording = recorder_.isRecording();

  attachButton_->setEnabled(canSend && !textOnly);
  attachButton_->setToolTip(
      tr(textOnly ? ComposerRules::textOnlyAttachTooltip : ComposerRules::attachTooltip));
  // A disabled field gets no key events, so Return cannot submit while a recording runs. The send
  // button below depends on canSend alone and stays usable to end the recording.
  field_->setEnabled(canSend && !recording);
  field_->setPlaceholderText(ComposerRules::placeholder(viewModel_.pendingAttachments().size()));
  if (stickerButton_)
    stickerButton_->setVisible(!textOnly);
  sendButton_->setEnabled(canSend);

  const QString symbol = composerButtonSymbol();
  // The icon is rebuilt only when its symbol or its colour changes. The colour follows the
  // recording state, so both are compared; the button's property remembers the last state and
  // reads as false before it is first set.
  if (symbol != shownSymbol_ || sendButton_->property("recording").toBool() != recording) {
    shownSymbol_ = symbol;
    sendButton_->setProperty("symbol", symbol);
    sendButton_->setProperty("recording", recording);
    sendButton_->setAccessibleName(symbol);
    const QIcon icon =
        SymbolIcon::icon(symbol, sendSymbolSide, recording ? composerRed : composerBlue);
    sendButton_->setIcon(icon);
    // If no icon exists for the symbol, its name is shown as text so that the button is not blank.
    sendButton_->setText(icon.isNull() ? symbol : QString());
  }
  refreshRecording();
}

// Also runs on each change of the elapsed seconds, which spares the other controls a full refresh.
// Without a recording the label keeps its old text, since its parent is hidden.
void ComposerView::refreshRecording() {
  const bool recording = recorder_.isRecording();
  recordingIndicator_->setVisible(recording);
  if (recording)
    recordingLabel_->setText(tr("Recording ") + recordingTime());
}

// Mirrors the recorder's error in both directions: a new error opens the alert or replaces the
// text of the one on screen, and a cleared error closes it. The alert is created at the first
// error and then reused.
void ComposerView::showMicrophoneAlert() {
  const std::optional<QString> &error = recorder_.errorMessage();
  if (!error) {
    if (alert_ && alert_->isVisible())
      alert_->close();
    return;
  }
  if (!alert_) {
    alert_ =
        new QMessageBox(QMessageBox::Warning, tr(microphoneAlertTitle), {}, QMessageBox::Ok, this);
    alert_->setObjectName(QStringLiteral("microphoneAlert"));
    alert_->setTextFormat(Qt::PlainText);
    // "OK" or any other way the alert goes away clears the recorder's error.
    connect(alert_, &QMessageBox::finished, this, [this] {
      // Closing the alert because the error was cleared also emits finished. The test stops that
      // path from clearing the error again and sending another notification.
      if (recorder_.errorMessage())
        recorder_.setErrorMessage(std::nullopt);
    });
  }
  alert_->setText(*error);
  // open() returns at once, unlike exec(), so no nested event loop runs inside the recorder's
  // signal.
  if (!alert_->isVisible())
    alert_->open();
}
