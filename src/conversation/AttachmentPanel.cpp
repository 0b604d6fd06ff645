/*
 * Builds and shows the file dialog for picking attachments, with a name filter worked out from the
 * MIME database. chooseWithDialog returns at once; the choice comes later through the completion,
 * which a cancelled dialog never calls.
 */
#include "conversation/AttachmentPanel.h"

#include <QFileDialog>
#include <QMimeDatabase>
#include <QObject>

namespace AttachmentPanel {

namespace {

QString panelPatterns(const QString &mediaPrefix) {
  QStringList patterns;
  for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
    if (type.name().startsWith(mediaPrefix))
      patterns << type.globPatterns();
  }
  // Several MIME types can share a pattern, so doubles are dropped; sorting makes the text
  // independent of the order in which the database lists its types.
  patterns.removeDuplicates();
  patterns.sort();
  return patterns.join(QLatin1Char(' '));
}

} // namespace

QString nameFilter(Types types) {
  // Worked out once per kind: the MIME database does not change while the program runs.
  static const QString audio =
      QObject::tr("Audio (%1)").arg(panelPatterns(QStringLiteral("audio/")));
  static const QString movie =
      QObject::tr("Movies (%1)").arg(panelPatterns(QStringLiteral("video/")));
  switch (types) {
  case Types::audio:
    return audio;
  case Types::movie:
    return movie;
  case Types::any:
    break;
  }
  return {};
}

void chooseWithDialog(QWidget *parent, const Request &request, Completion done) {
  auto *panel = new QFileDialog(parent, request.title);
  panel->setObjectName(QStringLiteral("attachmentPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  // Existing files only, several at once; a folder cannot be chosen.
  panel->setFileMode(QFileDialog::ExistingFiles);
  panel->setLabelText(QFileDialog::Accept, QObject::tr(prompt));
  if (const QString filter = nameFilter(request.types); !filter.isEmpty())
    panel->setNameFilter(filter);
  // The completion is copied into the lambda because this function has returned by the time the
  // user answers. The dialog deletes itself once closed, so the selection is read here, while it
  // still exists.
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, done](int result) {
    if (result == QDialog::Accepted && done)
      done(panel->selectedUrls());
  });
  panel->open();
}

} // namespace AttachmentPanel
