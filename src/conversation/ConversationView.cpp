/*
 * Builds the conversation pane and keeps it in step with the selected chat. Changes in the view
 * model, document saver, emoticons or avatar preference go to scheduleRefresh(), which merges them
 * into a queued refresh(); that call rereads the state and pushes it to the header, search bar,
 * transcript, status lines and composer slot. User actions travel the other way, through signals
 * and transcript callbacks, to the view model, attachment intake, message actions or document
 * saver. The transcript view is made by the first refresh that can have one and is reused for
 * later chats.
 */
#include "conversation/ConversationView.h"

#include "conversation/AttachmentIntake.h"
#include "conversation/ComposerRules.h"
#include "conversation/ComposerView.h"
#include "conversation/ContentUnavailableView.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationMessageActions.h"
#include "conversation/ConversationSearchBar.h"
#include "conversation/ConversationTelegramActions.h"
#include "conversation/ConversationViewSupport.h"
#include "conversation/FileDropOverlay.h"
#include "conversation/VoiceRecorder.h"
#include "core/ChatViewModel.h"
#include "core/PlainLabel.h"
#include "core/StartupHold.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/DroppedFiles.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/InstalledStylePage.h"
#include "transcript/TranscriptViewFactory.h"
#include "transcript/TranscriptViewModule.h"
#include "transcript/WebContentWindow.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr auto paneChatsSymbol = "bubble.left.and.bubble.right";

QFrame *paneDivider(const QString &objectName) {
  auto *divider = new QFrame;
  divider->setObjectName(objectName);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  return divider;
}

// A line under the transcript: its text inset as the pane's lines are, hidden while empty.
QLabel *paneLine(const QString &objectName, int top) {
  QLabel *label = PlainLabel::named(objectName, ConversationViewSupport::calloutSize);
  label->setWordWrap(true);
  label->setContentsMargins(ConversationView::lineInset, top, ConversationView::lineInset, 0);
  label->hide();
  return label;
}

} // namespace

using namespace ConversationViewSupport;

ConversationView::ConversationView(ChatViewModel &viewModel, TelegramSession &telegramSession,
                                   EmoticonPackManager &emoticons,
                                   MessageViewStyle messageViewStyle, Preferences &preferences,
                                   ConversationViewSeams seams, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), emoticons_(emoticons),
      messageViewStyle_(messageViewStyle), preferences_(preferences), seams_(std::move(seams)) {
  setObjectName(QStringLiteral("conversationView"));
  setAcceptDrops(true);
  if (!seams_.choosePanel)
    seams_.choosePanel = &AttachmentPanel::chooseWithDialog;
  if (!seams_.pageWriter)
    seams_.pageWriter = InstalledStylePage::writer();
  // Read here and sent with each transcript input. The Preferences handler below reacts to the
  // avatar path alone, so a later change of this key does not reach the pane through it.
  storedSelection_ = preferences_.stringValue(QLatin1String(messageViewStyleKey));
  if (messageViewStyle_ == MessageViewStyle::adiumMessageStyle) {
    AdiumMessageStyleManager &styles = AdiumMessageStyleManager::shared();
    // A stored style that is not found leaves selectedVariant_ as it was; a found style without a
    // chosen variant gives an empty string.
    if (const auto style = styles.style(storedSelection_))
      selectedVariant_ = styles.selectedVariant(*style).value_or(QString());
  }

  // These helpers must exist before the connections and the first refresh below use them. They are
  // children of the pane and go with it, save messageActions_, which the destructor deletes
  // earlier.
  documentSaver_ = new DocumentSaver(seams_.chooseSaveDestination, seams_.saveAlert, this);
  telegram_ = new ConversationTelegramActions(telegramSession, this);
  intake_ = new AttachmentIntake(viewModel_, this);
  messageActions_ = new ConversationMessageActions(viewModel_, *this, this);

  stack_ = new QStackedWidget;
  stack_->setObjectName(QStringLiteral("conversationStack"));
  noSelection_ =
      new ContentUnavailableView(tr("Choose a conversation"), QLatin1String(paneChatsSymbol));
  noSelection_->setObjectName(QStringLiteral("chooseConversationNotice"));
  stack_->addWidget(noSelection_);
  // Must run before setComposer(), which puts the composer into the composerLayout_ made here.
  buildContent();
  stack_->addWidget(content_);
  // The pane's own composer, with the pane's voice recorder and its photo chooser.
  voiceRecorder_ = new VoiceRecorder(seams_.microphoneAccess ? seams_.microphoneAccess
                                                             : VoiceRecorder::systemAccess(),
                                     {}, VoiceRecorder::tickMs, this);
  setComposer(new ComposerView(viewModel_, &telegramSession, emoticons_, *voiceRecorder_,
                               [this] { choosePhoto(); }));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  // Kept out of the layout so that it can cover the whole pane; its geometry is set by hand on
  // each resize and each change of the drop target.
  dropOverlay_ = new FileDropOverlay(this);
  dropOverlay_->hide();

  // These go to scheduleRefresh() rather than refresh(), so one action that sets off several
  // signals costs one refresh.
  connect(&viewModel_, &ChatViewModel::chatsChanged, this, &ConversationView::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::selectedChatIDChanged, this,
          &ConversationView::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::unreadDividersChanged, this,
          &ConversationView::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::messagingErrorChanged, this,
          &ConversationView::scheduleRefresh);
  connect(documentSaver_, &DocumentSaver::statusChanged, this, &ConversationView::scheduleRefresh);
  connect(&emoticons_, &EmoticonPackManager::revisionChanged, this,
          &ConversationView::scheduleRefresh);
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(profileAvatarPathKey))
      scheduleRefresh();
  });
  // Telegram's refusal of a forward is a sending problem of the chat the user is in.
  connect(telegram_, &ConversationTelegramActions::forwardRefused, this,
          [this](const QString &sentence) { viewModel_.setMessagingError(sentence); });
  // The connections report only later changes, so a chat that is already selected is drawn here.
  refresh();
}

ConversationView::~ConversationView() {
  // The sheets go first: closing them must not reach a half-destroyed pane.
  delete messageActions_;
  messageActions_ = nullptr;
}

void ConversationView::buildContent() {
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("conversationContent"));
  auto *column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new ConversationHeader;
  column->addWidget(header_);
  searchBar_ = new ConversationSearchBar;
  searchBar_->hide();
  column->addWidget(searchBar_);
  topicLabel_ = PlainLabel::named(QStringLiteral("topicLabel"), calloutSize);
  topicLabel_->setWordWrap(true);
  topicLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  topicLabel_->setContentsMargins(lineInset, lineTopInset, lineInset, lineTopInset);
  topicLabel_->hide();
  column->addWidget(topicLabel_);
  column->addWidget(paneDivider(QStringLiteral("topDivider")));

  // The transcript and, over it, the notice of an empty conversation in one cell.
  transcriptHost_ = new QWidget;
  transcriptHost_->setObjectName(QStringLiteral("transcriptHost"));
  auto *host = new QGridLayout(transcriptHost_);
  host->setContentsMargins(0, 0, 0, 0);
  // Over the page, whose colours the message style chooses: on a plate of the window's colour.
  emptyNotice_ = new ContentUnavailableView(tr("No messages yet"), QLatin1String(paneChatsSymbol),
                                            ContentUnavailableView::Backing::plate);
  emptyNotice_->setObjectName(QStringLiteral("noMessagesNotice"));
  // The notice lies over the transcript in the same grid cell; clicks and scrolling must pass
  // through to the page.
  emptyNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  emptyNotice_->hide();
  host->addWidget(emptyNotice_, 0, 0);
  transcriptError_ = PlainLabel::errorLabel(QStringLiteral("transcriptErrorLabel"));
  transcriptError_->setAlignment(Qt::AlignCenter);
  transcriptError_->setMargin(style()->pixelMetric(QStyle::PM_LayoutTopMargin));
  host->addWidget(transcriptError_, 0, 0);
  column->addWidget(transcriptHost_, 1);
  column->addWidget(paneDivider(QStringLiteral("bottomDivider")));

  statusLabel_ = paneLine(QStringLiteral("documentStatusLabel"), lineTopInset);
  column->addWidget(statusLabel_);
  errorLabel_ = paneLine(QStringLiteral("messagingErrorLabel"), lineTopInset);
  PlainLabel::setTextColour(errorLabel_, SystemColors::errorRed);
  column->addWidget(errorLabel_);
  readOnlyNotice_ = PlainLabel::named(QStringLiteral("readOnlyNotice"), calloutSize);
  readOnlyNotice_->setText(tr(ComposerRules::readOnlyNotice));
  readOnlyNotice_->setMargin(style()->pixelMetric(QStyle::PM_LayoutTopMargin));
  PlainLabel::setTextColour(readOnlyNotice_, secondaryColour(this));
  readOnlyNotice_->hide();
  column->addWidget(readOnlyNotice_);
  composerSlot_ = new QWidget;
  composerSlot_->setObjectName(QStringLiteral("composerSlot"));
  composerLayout_ = new QVBoxLayout(composerSlot_);
  composerLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(composerSlot_);

  connect(header_, &ConversationHeader::searchClicked, this, &ConversationView::toggleSearch);
  connect(header_, &ConversationHeader::audioClicked, this, [this] {
    chooseMedia(AttachmentPanel::Types::audio, MessageMediaKind::audio, tr("Choose Audio"));
  });
  connect(header_, &ConversationHeader::videoClicked, this, [this] {
    chooseMedia(AttachmentPanel::Types::movie, MessageMediaKind::video, tr("Choose a Video"));
  });
  connect(header_, &ConversationHeader::photoClicked, this, &ConversationView::choosePhoto);
  connect(header_, &ConversationHeader::documentClicked, this, &ConversationView::chooseDocument);

  connect(searchBar_, &ConversationSearchBar::textEdited, this, [this](const QString &text) {
    search_.setText(text);
    scheduleRefresh();
  });
  connect(searchBar_, &ConversationSearchBar::submitted, this, [this] { moveSearch(1); });
  connect(searchBar_, &ConversationSearchBar::nextClicked, this, [this] { moveSearch(1); });
  connect(searchBar_, &ConversationSearchBar::previousClicked, this, [this] { moveSearch(-1); });
  connect(searchBar_, &ConversationSearchBar::closeClicked, this, &ConversationView::closeSearch);
  // Off until a search is open: an enabled shortcut would take Escape from the pane's other
  // widgets, such as the composer. Its context limits it to times when the focus is in the pane.
  escapeShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escapeShortcut_->setContext(Qt::WidgetWithChildrenShortcut);
  escapeShortcut_->setEnabled(false);
  connect(escapeShortcut_, &QShortcut::activated, this, &ConversationView::closeSearch);
}

// Returns a copy that keeps only the end of the message list, so that search and transcript work
// on the same set. With a cap of 100 and 130 messages, mid(30) drops the first 30.
Chat ConversationView::chatWithVisibleMessages(const Chat &chat) {
  Chat visible = chat;
  const qsizetype cap = ChatViewModel::messageCapFor(chat.id);
  if (visible.messages.size() > cap)
    visible.messages = visible.messages.mid(visible.messages.size() - cap);
  return visible;
}

// Takes ownership: the previous composer is deleted, and the new one becomes a child of
// composerSlot_ through the layout. Passing the current composer again changes nothing, which
// keeps it from being deleted and then used. Null leaves the slot empty and removes the focus
// proxy.
void ConversationView::setComposer(QWidget *composer) {
  if (composer_ == composer)
    return;
  delete composer_;
  composer_ = composer;
  if (composer_)
    composerLayout_->addWidget(composer_);
  // The pane given the keyboard gives it to its composer.
  setFocusProxy(composer_);
}

void ConversationView::scheduleRefresh() {
  // Further calls before the queued refresh runs are dropped, since it reads the state as it is
  // then: five signals in one turn of the event loop give one refresh.
  if (refreshPending_)
    return;
  refreshPending_ = true;
  QMetaObject::invokeMethod(this, &ConversationView::refresh, Qt::QueuedConnection);
}

// For steps that need the widgets up to date on return, such as showing the search bar before
// focusing its field. A refresh already queued still runs afterwards.
void ConversationView::refreshNow() {
  refresh();
}

void ConversationView::refresh() {
  // Cleared first, so a change signalled while this runs queues another refresh instead of being
  // lost.
  refreshPending_ = false;
  const std::optional<Chat> selected = viewModel_.selectedChat();
  if (!selected) {
    // The content page keeps what it showed last, hidden behind the notice, until a chat is
    // selected again.
    stack_->setCurrentWidget(noSelection_);
    return;
  }
  stack_->setCurrentWidget(content_);
  const Chat visible = chatWithVisibleMessages(*selected);
  header_->setChat(*selected);
  // Runs before refreshTranscript(), which hands the id returned here to the page. Both work on
  // the trimmed copy, while the header and the lines get the full chat.
  const std::optional<QString> selectedMatch = refreshSearch(visible);
  const QString topic = selected->conversationTopic.value_or(QString());
  topicLabel_->setText(topic);
  topicLabel_->setVisible(!topic.isEmpty());
  refreshTranscript(*selected, visible, selectedMatch);
  refreshLines(*selected);
}

// Finds the matches anew in the visible messages, so edited and new messages count at once. The
// count is kept in matchCount_ for moveSearch(), which has no message list at hand. A closed
// search has an empty query, hence no matches and no selected id.
std::optional<QString> ConversationView::refreshSearch(const Chat &visible) {
  searchBar_->setVisible(search_.isSearching());
  escapeShortcut_->setEnabled(search_.isSearching());
  const QList<Message> matches = search_.matches(visible);
  matchCount_ = matches.size();
  searchBar_->setText(search_.text());
  searchBar_->showCount(search_.countText(matchCount_), matchCount_ > 0);
  return search_.selectedMessageID(matches);
}

// Fills one input with what the page depends on, then goes one of four ways: update the existing
// transcript, leave its place empty until a frame is drawn, create it, or show the module's error.
// Only the last two release the work held by StartupHold: the error at once, a new transcript when
// it first settles.
void ConversationView::refreshTranscript(const Chat &selected, const Chat &visible,
                                         const std::optional<QString> &selectedMatch) {
  TranscriptViewInput input;
  input.page.chat = visible;
  input.page.style = MessageViewStyles::rawValue(messageViewStyle_);
  input.page.storedSelection = storedSelection_;
  input.page.selectedVariant = selectedVariant_;
  input.page.dark = SystemColors::darkAppearance(this);
  input.page.profileAvatarPath = preferences_.stringValue(QLatin1String(profileAvatarPathKey));
  input.page.selectedSearchMessageID = selectedMatch;
  input.unreadDividerMessageID = viewModel_.unreadDividerMessageID(selected.id);
  input.emoticonRevision = emoticons_.revision();
  if (transcript_) {
    transcript_->setInput(std::move(input), transcriptCallbacks(visible.id));
  } else if (transcriptWaitsForFrame()) {
    // The transcript's place stays empty until the frame is drawn.
  } else if (TranscriptViewFactory *factory = transcriptModule().factory()) {
    // Created without a parent; adding it to the grid below gives it one.
    transcript_ = factory->createView(seams_.pageWriter, std::move(input),
                                      transcriptCallbacks(visible.id), nullptr);
    transcript_->setObjectName(QStringLiteral("transcriptView"));
    // Lets eventFilter() see drags over the page, which reach that widget first.
    transcript_->pageWidget().installEventFilter(this);
    // The work the start held back runs once the first transcript shows.
    connect(transcript_, &TranscriptView::settled, &StartupHold::shared(), &StartupHold::end,
            Qt::SingleShotConnection);
    WebContentWindow::prepare(this);
    auto *host = static_cast<QGridLayout *>(transcriptHost_->layout());
    host->addWidget(transcript_, 0, 0);
    // The transcript joined the cell after the notice and would otherwise cover it.
    emptyNotice_->raise();
  } else {
    transcriptError_->setText(transcriptModule().error());
    transcriptError_->show();
    // No transcript will come: the work the start held back need not wait for one.
    StartupHold::shared().end();
  }
  emptyNotice_->setDescription(selected.emptyConversationText.value_or(QString()));
  // Both are needed: an empty chat that has no emptyConversationText shows no notice.
  emptyNotice_->setVisible(visible.messages.isEmpty() && selected.emptyConversationText);
}

// Loading the transcript module and starting the web engine hold the event loop for a while:
// before the process's first transcript, the window draws what it has (the chat list, this
// pane's header) first.
bool ConversationView::transcriptWaitsForFrame() {
  // There is no waiting when the seam is off, a frame has already passed, the module was already
  // looked for, or the window is hidden and so would draw no frame. Otherwise the first call puts
  // a filter on the window, later calls just answer true, and eventFilter() ends the wait at the
  // next update request.
  if (!seams_.transcriptAfterFrame || transcriptFramePassed_ || transcriptModule().looked() ||
      !window()->isVisible())
    return false;
  if (!transcriptWaitsForFrame_) {
    transcriptWaitsForFrame_ = true;
    window()->installEventFilter(this);
    // Asks for a repaint, so that an update request comes even if nothing else needs drawing.
    transcriptHost_->update();
  }
  return true;
}

TranscriptViewModule &ConversationView::transcriptModule() const {
  return seams_.transcriptModule ? *seams_.transcriptModule : TranscriptViewModule::shared();
}

void ConversationView::refreshLines(const Chat &selected) {
  const std::optional<QString> status = documentSaver_->status();
  statusLabel_->setText(status.value_or(QString()));
  statusLabel_->setVisible(status.has_value());
  const std::optional<QString> &error = viewModel_.messagingError();
  errorLabel_->setText(error.value_or(QString()));
  errorLabel_->setVisible(error.has_value());
  readOnlyNotice_->setVisible(selected.isReadOnly);
  // The composer and the read-only notice take turns: exactly one of them is shown.
  composerSlot_->setVisible(!selected.isReadOnly);
}

// shownChatID is captured by value, so forwarding and saving use the chat the message was shown
// in, even if the selection has moved on by then. refreshTranscript() therefore passes new
// callbacks with each input.
TranscriptCallbacks ConversationView::transcriptCallbacks(const QString &shownChatID) {
  TranscriptCallbacks callbacks;
  callbacks.onReply = [this](const Message &message) { viewModel_.beginReply(message); };
  callbacks.onForward = [this, shownChatID](const Message &message) {
    messageActions_->requestForward(message, shownChatID);
  };
  callbacks.onEdit = [this](const Message &message) { viewModel_.beginEditing(message); };
  callbacks.onDelete = [this](const Message &message) { messageActions_->requestDelete(message); };
  callbacks.onReaction = [this](const QString &emoji, const Message &message) {
    viewModel_.toggleReaction(emoji, message);
  };
  // The pane shows only the newest messages: a request for older ones is not taken up.
  callbacks.onLoadOlder = [](const Message &) {};
  // Reached only from a real drop on the web view, never from the page's bridge.
  callbacks.onFileDrop = [this](const QUrl &file) { queueDroppedFile(file); };
  callbacks.onSaveDocument = [this, shownChatID](const Message &message) {
    saveDocument(message, shownChatID);
  };
  return callbacks;
}

void ConversationView::saveDocument(const Message &message, const QString &shownChatID) {
  // The load function may be called later, so it holds a guarded pointer and does nothing once
  // telegram_ is gone.
  QPointer<ConversationTelegramActions> telegram(telegram_);
  documentSaver_->save(
      message, [telegram, message, shownChatID](const DocumentSaver::LoadCompletion &completion) {
        if (telegram)
          telegram->downloadDocument(message, shownChatID, completion);
      });
}

void ConversationView::toggleSearch() {
  if (search_.isSearching()) {
    closeSearch();
    return;
  }
  search_.toggle();
  refreshNow();
  // The bar is drawn first; the caret goes into it on the next turn.
  QTimer::singleShot(0, searchBar_, [bar = searchBar_] { bar->focusField(); });
}

void ConversationView::closeSearch() {
  search_.close();
  // Hiding a focused field would make Qt pass the focus to another widget, so it is given up
  // before the refresh hides the bar.
  if (searchBar_->field()->hasFocus())
    searchBar_->field()->clearFocus();
  refreshNow();
}

void ConversationView::moveSearch(int step) {
  // matchCount_ dates from the last refresh; should the matches shrink before the next one, the
  // index can fall out of range and then selects nothing.
  search_.move(step, matchCount_);
  scheduleRefresh();
}

void ConversationView::openPanel(const AttachmentPanel::Request &request,
                                 AttachmentPanel::Completion done) {
  seams_.choosePanel(this, request, std::move(done));
}

void ConversationView::choosePhoto() {
  // The panel may answer after the pane is gone, so the completion checks a guarded pointer
  // instead of capturing this; the other choosers do the same.
  QPointer<AttachmentIntake> intake(intake_);
  // Files of any type may be chosen here, not just photos; queueSorted() is also the way dropped
  // files take.
  openPanel({tr("Choose Attachments"), AttachmentPanel::Types::any},
            [intake](const QList<QUrl> &files) {
              if (intake)
                intake->queueSorted(files);
            });
}

void ConversationView::chooseDocument() {
  QPointer<AttachmentIntake> intake(intake_);
  openPanel({tr("Choose a File"), AttachmentPanel::Types::any}, [intake](const QList<QUrl> &files) {
    if (intake)
      intake->queueDocuments(files);
  });
}

// The button pressed fixes both the types the panel offers and the kind handed to queueMedia().
void ConversationView::chooseMedia(AttachmentPanel::Types types, MessageMediaKind kind,
                                   const QString &title) {
  QPointer<AttachmentIntake> intake(intake_);
  openPanel({title, types}, [intake, kind](const QList<QUrl> &files) {
    if (intake)
      intake->queueMedia(files, kind);
  });
}

void ConversationView::queueDroppedFile(const QUrl &url) {
  intake_->queueSorted({url});
}

// Returns false and queues nothing when the drop holds no desktop files, so the caller can refuse
// the event.
bool ConversationView::handleFileDrop(const QDropEvent *event) {
  const QList<QUrl> files = DroppedFiles::desktopFiles(event);
  if (files.isEmpty())
    return false;
  intake_->queueSorted(files);
  return true;
}

void ConversationView::setFileDropTargeted(bool targeted) {
  isFileDropTargeted_ = targeted;
  dropOverlay_->setGeometry(rect());
  dropOverlay_->setVisible(targeted);
  if (targeted)
    dropOverlay_->raise();
}

void ConversationView::dragEnterEvent(QDragEnterEvent *event) {
  // Ignoring the event offers the drag to a parent widget; accepting it is what lets the move and
  // drop events follow here.
  if (DroppedFiles::desktopFiles(event).isEmpty()) {
    event->ignore();
    return;
  }
  // A copy is set whatever the source proposes, so that the source does not treat its files as
  // moved away.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  setFileDropTargeted(true);
}

void ConversationView::dragMoveEvent(QDragMoveEvent *event) {
  // Reuses the answer of dragEnterEvent() instead of looking through the files on each mouse move.
  if (!isFileDropTargeted_) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void ConversationView::dragLeaveEvent(QDragLeaveEvent *event) {
  setFileDropTargeted(false);
  QWidget::dragLeaveEvent(event);
}

void ConversationView::dropEvent(QDropEvent *event) {
  // The overlay goes whether or not the drop is taken, because no leave event follows a drop.
  setFileDropTargeted(false);
  if (!handleFileDrop(event)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

bool ConversationView::eventFilter(QObject *watched, QEvent *event) {
  // The window is about to draw a frame: the refresh queued now runs once it is drawn.
  if (transcriptWaitsForFrame_ && watched == window() && event->type() == QEvent::UpdateRequest) {
    // transcriptFramePassed_ keeps the wait from starting again, so the filter on the window can
    // come off.
    transcriptWaitsForFrame_ = false;
    transcriptFramePassed_ = true;
    watched->removeEventFilter(this);
    scheduleRefresh();
  }
  // The transcript takes drops of its own; the overlay shows over it all the same.
  if (transcript_ && watched == &transcript_->pageWidget()) {
    switch (event->type()) {
    case QEvent::DragEnter:
      setFileDropTargeted(
          !DroppedFiles::desktopFiles(static_cast<QDragEnterEvent *>(event)).isEmpty());
      break;
    case QEvent::DragLeave:
    case QEvent::Drop:
      setFileDropTargeted(false);
      break;
    default:
      break;
    }
  }
  // The watched events are passed on, so the window and the page still handle them.
  return QWidget::eventFilter(watched, event);
}

void ConversationView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  dropOverlay_->setGeometry(rect());
}

void ConversationView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The transcript follows the light or dark appearance.
  if (event->type() == QEvent::PaletteChange) {
    // This colour was worked out from the palette at construction, so a new palette needs it
    // worked out again.
    PlainLabel::setTextColour(readOnlyNotice_, secondaryColour(this));
    scheduleRefresh();
  }
}
