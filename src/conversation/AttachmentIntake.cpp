/*
 * Works through batches of URLs one after another: enqueue stores a batch, startNext hands it to a
 * worker, and the watcher brings the result back to queueSlice, which feeds the view model and
 * then calls startNext again. busy_ stays true from the moment a batch is taken until its last
 * slice is queued, so looked_ holds the files of one batch at a time and the order is kept.
 */
#include "conversation/AttachmentIntake.h"

#include "core/ChatViewModel.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QtConcurrent>

namespace {
constexpr QLatin1StringView intakeImagePrefix("image/");
} // namespace

AttachmentIntake::AttachmentIntake(ChatViewModel &viewModel, QObject *parent)
    : QObject(parent), viewModel_(viewModel) {}

AttachmentIntake::~AttachmentIntake() = default;

void AttachmentIntake::queueSorted(const QList<QUrl> &urls) {
  enqueue({urls, Rule::sorted});
}

void AttachmentIntake::queueDocuments(const QList<QUrl> &urls) {
  enqueue({urls, Rule::document});
}

void AttachmentIntake::queueMedia(const QList<QUrl> &urls, MessageMediaKind kind) {
  enqueue({urls, Rule::media, kind});
}

bool AttachmentIntake::isImage(const QString &path) {
  // By name and, where the name says nothing, by content, as the file manager does.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  if (type.name().startsWith(intakeImagePrefix))
    return true;
  // A type whose own name lacks the prefix still counts as an image when one it derives from has
  // it.
  const QStringList ancestors = type.allAncestors();
  return std::any_of(ancestors.cbegin(), ancestors.cend(),
                     [](const QString &name) { return name.startsWith(intakeImagePrefix); });
}

std::optional<AttachmentIntake::Queued> AttachmentIntake::sortedFile(const QUrl &url) {
  if (!url.isLocalFile())
    return std::nullopt;
  const QString path = url.toLocalFile();
  const QFileInfo info(path);
  if (!info.exists() || info.isDir())
    return std::nullopt;
  if (isImage(path))
    return Queued{path, ComposerAttachment::Photo{}};
  return Queued{path, ComposerAttachment::Document{}};
}

QList<AttachmentIntake::Queued> AttachmentIntake::look(const Batch &batch) {
  QList<Queued> files;
  for (const QUrl &url : batch.urls) {
    if (batch.rule == Rule::sorted) {
      if (const auto file = sortedFile(url))
        files.append(*file);
      continue;
    }
    // The panels hand back local files only; anything else has no path to send.
    if (!url.isLocalFile())
      continue;
    if (batch.rule == Rule::document)
      files.append({url.toLocalFile(), ComposerAttachment::Document{}});
    else
      files.append({url.toLocalFile(), ComposerAttachment::Media{batch.mediaKind}});
  }
  return files;
}

void AttachmentIntake::enqueue(Batch batch) {
  if (batch.urls.isEmpty())
    return;
  batches_.enqueue(std::move(batch));
  startNext();
}

void AttachmentIntake::startNext() {
  if (busy_)
    return;
  if (batches_.isEmpty()) {
    emit idle();
    return;
  }
  busy_ = true;
  const Batch batch = batches_.dequeue();
  // The watcher dies with the intake, so a late result queues nothing.
  auto *watcher = new QFutureWatcher<QList<Queued>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    looked_ = watcher->result();
    watcher->deleteLater();
    queueSlice();
  });
  // The batch is copied into the call and look is static, so the worker touches no member of the
  // intake, which may be destroyed while it runs.
  watcher->setFuture(QtConcurrent::run(&AttachmentIntake::look, batch));
}

void AttachmentIntake::queueSlice() {
  // A batch of 30 files goes in turns of 12, 12 and 6. A batch in which every file was skipped
  // comes through here too, with an empty slice, because this is where busy_ is released.
  const QList<Queued> slice = looked_.first(qMin(filesPerTurn, looked_.size()));
  looked_.remove(0, slice.size());
  QList<std::pair<QString, ComposerAttachment::Kind>> files;
  files.reserve(slice.size());
  for (const Queued &file : slice)
    files.append({file.path, file.kind});
  viewModel_.queueAttachments(files);
  if (!looked_.isEmpty()) {
    // Posted rather than called, so the event loop handles other events between slices. busy_ is
    // still true, so a batch added meanwhile waits.
    QMetaObject::invokeMethod(this, &AttachmentIntake::queueSlice, Qt::QueuedConnection);
    return;
  }
  busy_ = false;
  startNext();
}
