#pragma once

#include "core/ChatModel.h"

#include <QList>
#include <QObject>
#include <QQueue>
#include <QUrl>
#include <optional>

class ChatViewModel;

// Puts files the user dropped or chose into the view model's attachment queue, strictly in the
// order they came. Dropped files and chosen photos are looked at first: only a file URL naming
// an existing file that is not a folder is queued, as a photo when its type is an image and as
// a document otherwise. That look touches the disk, so it happens on a worker thread, one batch
// at a time; the queueing itself happens back on the main thread, a slice of files per turn of
// the event loop, so that a drop of hundreds of files never holds the window. The view model
// refuses attachments for Jabber and IRC chats, as it decides at that moment.
class AttachmentIntake : public QObject {
  Q_OBJECT
public:
  // How one queued file goes in.
  struct Queued {
    QString path;
    ComposerAttachment::Kind kind;
  };

  explicit AttachmentIntake(ChatViewModel &viewModel, QObject *parent = nullptr);
  ~AttachmentIntake() override;

  // Dropped files and files chosen in the photo panel: sorted into photos and documents.
  void queueSorted(const QList<QUrl> &urls);
  // Files chosen in the file panel: each as a document.
  void queueDocuments(const QList<QUrl> &urls);
  // Files chosen in the audio or video panel: each as media of that kind.
  void queueMedia(const QList<QUrl> &urls, MessageMediaKind kind);

  // Files queued in one turn of the event loop: each makes a tile of the composer's strip.
  static constexpr qsizetype filesPerTurn = 12;

  // Nothing waits to be looked at or queued.
  bool isIdle() const { return !busy_ && batches_.isEmpty(); }

  // How a dropped or chosen file is queued; none for what is skipped (not a file URL, missing,
  // a folder). Safe to call off the main thread.
  static std::optional<Queued> sortedFile(const QUrl &url);
  static bool isImage(const QString &path);

signals:
  // The last waiting batch has been queued.
  void idle();

private:
  enum class Rule { sorted, document, media };
  struct Batch {
    QList<QUrl> urls;
    Rule rule = Rule::sorted;
    MessageMediaKind mediaKind = MessageMediaKind::photo;
  };

  void enqueue(Batch batch);
  void startNext();
  void queueSlice();
  static QList<Queued> look(const Batch &batch);

  ChatViewModel &viewModel_;
  QQueue<Batch> batches_;
  // Looked at, waiting for their turn to be queued.
  QList<Queued> looked_;
  bool busy_ = false;
};
