#pragma once

#include "conversation/AttachmentPanel.h"
#include "conversation/ConversationSearch.h"
#include "core/ChatModel.h"
#include "core/DocumentSaver.h"
#include "transcript/MessageViewStyle.h"
#include "transcript/TranscriptPageSource.h"
#include "transcript/TranscriptView.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class AttachmentIntake;
class ChatViewModel;
class ContentUnavailableView;
class ConversationHeader;
class ConversationMessageActions;
class ConversationSearchBar;
class ConversationTelegramActions;
class EmoticonPackManager;
class FileDropOverlay;
class Preferences;
class QLabel;
class QDropEvent;
class QMimeData;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;
class TelegramSession;
class VoiceRecorder;
class TranscriptViewModule;
class WebMessageTranscriptView;
struct TranscriptCallbacks;

// What the pane uses that tests put their own in place of: the open panels, the save panel and
// alert of the document saver, and the transcript's page writer.
struct ConversationViewSeams {
  AttachmentPanel::Chooser choosePanel;
  DocumentSaver::DestinationChooser chooseSaveDestination;
  DocumentSaver::Alert saveAlert;
  TranscriptPageWriter pageWriter;
  // Where transcript views come from; the app's own (TranscriptViewModule::shared()) when null.
  TranscriptViewModule *transcriptModule = nullptr;
  // Whether the first transcript view waits until the shown window has drawn the selection: the
  // window's, whose chat list is then on screen before the web engine starts.
  bool transcriptAfterFrame = false;
  // Whether the microphone may be used (tests refuse it); the system's answer when empty.
  std::function<void(std::function<void(bool granted)>)> microphoneAccess;
};

// The right-hand column of the main window: the selected chat of any network with its header,
// search bar, topic, transcript, the status and error lines and the composer's place. It keeps
// no chat of its own: every change of the view model redraws it from the selected chat, once
// per turn of the event loop, and everything it changes goes through the view model, the
// Telegram session or its own view state (the search, the delete confirmation, the forward
// sheet), which lives as long as the pane.
//
// Attachments come from the header's open panels and from files dropped on the pane or on
// the transcript: only a real drop (the desktop's drag-and-drop) queues a dropped file, never
// anything a page script sends.
class ConversationView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto profileAvatarPathKey = "profileAvatarPath";
  static constexpr auto messageViewStyleKey = "messageViewStyle";
  static constexpr int lineInset = 22;
  static constexpr int lineTopInset = 8;

  ConversationView(ChatViewModel &viewModel, TelegramSession &telegramSession,
                   EmoticonPackManager &emoticons, MessageViewStyle messageViewStyle,
                   Preferences &preferences, ConversationViewSeams seams = {},
                   QWidget *parent = nullptr);
  ~ConversationView() override;

  // The chat with only the messages the pane shows: its last 15, or 30 for an IRC chat.
  static Chat chatWithVisibleMessages(const Chat &chat);

  // Puts the composer in its place at the bottom of the pane (the pane takes it).
  void setComposer(QWidget *composer);
  QWidget *composer() const { return composer_; }

  // The header's actions, also the composer's attach button (choosePhoto).
  void toggleSearch();
  void choosePhoto();
  void chooseDocument();
  void chooseMedia(AttachmentPanel::Types types, MessageMediaKind kind, const QString &title);
  // A file URL from a drop: queued as a photo or a document, skipped when it is no file.
  void queueDroppedFile(const QUrl &url);
  // The desktop's files of the drop, queued in order; false (refused) when it carries none or
  // the drag began in the application (a page's drag of its own content).
  bool handleFileDrop(const QDropEvent *event);

  // Redraws now rather than on the next turn of the event loop.
  void refreshNow();

  // Parts, for the window and for tests.
  ConversationHeader &header() const { return *header_; }
  ConversationSearchBar &searchBar() const { return *searchBar_; }
  const ConversationSearch &search() const { return search_; }
  // Made when a chat is first shown. Its concrete type is known only where the web view is
  // linked in (the tests that drive the page), hence the template.
  template <class View = WebMessageTranscriptView> View *transcriptView() const {
    return qobject_cast<View *>(transcript_);
  }
  ContentUnavailableView &noSelectionNotice() const { return *noSelection_; }
  ContentUnavailableView &emptyNotice() const { return *emptyNotice_; }
  QLabel &topicLabel() const { return *topicLabel_; }
  QLabel &statusLabel() const { return *statusLabel_; }
  QLabel &errorLabel() const { return *errorLabel_; }
  QLabel &readOnlyNotice() const { return *readOnlyNotice_; }
  QWidget &composerSlot() const { return *composerSlot_; }
  FileDropOverlay &dropOverlay() const { return *dropOverlay_; }
  bool isFileDropTargeted() const { return isFileDropTargeted_; }
  ConversationMessageActions &messageActions() const { return *messageActions_; }
  DocumentSaver &documentSaver() const { return *documentSaver_; }
  AttachmentIntake &attachmentIntake() const { return *intake_; }

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildContent();
  void scheduleRefresh();
  bool transcriptWaitsForFrame();
  void refresh();
  // Returns the selected match's id.
  std::optional<QString> refreshSearch(const Chat &visible);
  void refreshTranscript(const Chat &selected, const Chat &visible,
                         const std::optional<QString> &selectedMatch);
  void refreshLines(const Chat &selected);
  TranscriptViewModule &transcriptModule() const;
  TranscriptCallbacks transcriptCallbacks(const QString &shownChatID);
  void saveDocument(const Message &message, const QString &shownChatID);
  void closeSearch();
  void moveSearch(int step);
  void setFileDropTargeted(bool targeted);
  void openPanel(const AttachmentPanel::Request &request, AttachmentPanel::Completion done);

  ChatViewModel &viewModel_;
  EmoticonPackManager &emoticons_;
  MessageViewStyle messageViewStyle_;
  Preferences &preferences_;
  ConversationViewSeams seams_;
  // The selection and variant of an installed style, as they were when the pane was made: the
  // window makes a new pane when either changes.
  QString storedSelection_;
  QString selectedVariant_;

  DocumentSaver *documentSaver_;
  ConversationTelegramActions *telegram_;
  AttachmentIntake *intake_;
  ConversationMessageActions *messageActions_;
  ConversationSearch search_;
  // The matches counted at the last draw: what the buttons and Return step through.
  qsizetype matchCount_ = 0;
  bool refreshPending_ = false;
  // The first transcript view waits for the window's next frame (transcriptAfterFrame).
  bool transcriptWaitsForFrame_ = false;
  bool transcriptFramePassed_ = false;
  bool isFileDropTargeted_ = false;

  QStackedWidget *stack_;
  ContentUnavailableView *noSelection_;
  QWidget *content_;
  ConversationHeader *header_;
  ConversationSearchBar *searchBar_;
  QShortcut *escapeShortcut_;
  QLabel *topicLabel_;
  QWidget *transcriptHost_;
  TranscriptView *transcript_ = nullptr;
  // Why no transcript could be made: the module with the web view is missing or broken.
  QLabel *transcriptError_;
  ContentUnavailableView *emptyNotice_;
  QLabel *statusLabel_;
  QLabel *errorLabel_;
  QLabel *readOnlyNotice_;
  QWidget *composerSlot_;
  QVBoxLayout *composerLayout_;
  QWidget *composer_ = nullptr;
  VoiceRecorder *voiceRecorder_;
  FileDropOverlay *dropOverlay_;
};
