#include "core/DocumentSaver.h"
#include "core/SheetChrome.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString fallbackName = QStringLiteral("Document");

// Completions handed to outside code are meant to run once; a stray second call must not start
// a second download or copy.
template <typename Argument>
std::function<void(const Argument &)> once(std::function<void(const Argument &)> body) {
  auto called = std::make_shared<bool>(false);
  return [called, body = std::move(body)](const Argument &argument) {
    if (*called)
      return;
    *called = true;
    body(argument);
  };
}

bool isControlCharacter(char32_t codePoint) {
  const auto category = QChar::category(codePoint);
  return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString systemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

DocumentSaver::DocumentSaver(DestinationChooser chooseDestination, Alert alert, QObject *parent)
    : QObject(parent),
      m_chooseDestination(chooseDestination ? std::move(chooseDestination)
                                            : DestinationChooser(&choosePathWithPanel)),
      m_alert(alert ? std::move(alert) : Alert(&showWarning)) {}

DocumentSaver::~DocumentSaver() = default;

void DocumentSaver::setStatus(const std::optional<QString> &status) {
  m_status = status;
  emit statusChanged();
}

QString DocumentSaver::suggestedName(const QString &documentName) {
  QString name = documentName.mid(documentName.lastIndexOf(QLatin1Char('/')) + 1);
  QString kept;
  for (char32_t codePoint : name.toUcs4()) {
    if (!isControlCharacter(codePoint))
      kept += QString::fromUcs4(&codePoint, 1);
  }
  kept.replace(QLatin1Char(':'), QLatin1Char('-'));
  if (kept.isEmpty() || kept == QLatin1String(".") || kept == QLatin1String(".."))
    return fallbackName;
  return kept;
}

void DocumentSaver::save(const Message &message, const Load &load) {
  if (m_busy || !load)
    return;
  m_busy = true;
  const QString name = suggestedName(message.documentName.value_or(fallbackName));
  QPointer<DocumentSaver> self(this);
  m_chooseDestination(
      name, once<std::optional<QString>>([self, load](const std::optional<QString> &destination) {
        if (self)
          self->destinationChosen(destination, load);
      }));
}

void DocumentSaver::destinationChosen(const std::optional<QString> &destination, const Load &load) {
  if (!destination) {
    m_busy = false;
    return;
  }
  const QString target = *destination;
  setStatus(QStringLiteral("Downloading ") + QFileInfo(target).fileName() +
            QStringLiteral("\u2026"));
  QPointer<DocumentSaver> self(this);
  load(once<LoadResult>([self, target](const LoadResult &result) {
    if (self)
      self->loaded(result, target);
  }));
}

void DocumentSaver::loaded(const LoadResult &result, const QString &destination) {
  if (const auto *error = std::get_if<DocumentSaveError>(&result)) {
    finish(error->text());
    return;
  }
  const QString source = std::get<QString>(result);
  setStatus(QStringLiteral("Saving ") + QFileInfo(destination).fileName() +
            QStringLiteral("\u2026"));
  // The copy may take long for a big file; its result comes back to this thread before any
  // state changes. The watcher dies with the saver, so a late result touches nothing.
  auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    const std::optional<QString> failure = watcher->result();
    watcher->deleteLater();
    if (failure) {
      finish(*failure);
      return;
    }
    m_busy = false;
    setStatus(std::nullopt);
  });
  watcher->setFuture(QtConcurrent::run(&DocumentSaver::copyAttachment, source, destination));
}

void DocumentSaver::finish(const QString &description) {
  m_busy = false;
  setStatus(QStringLiteral("Could not save attachment: ") + description);
  // The alert is modal and waits for the user; shown from here it would hold the caller's load
  // completion (a download's update handler) until the user answers, so it comes a turn later.
  QMetaObject::invokeMethod(
      this,
      [this, description] { m_alert(QStringLiteral("Could not save attachment"), description); },
      Qt::QueuedConnection);
}

std::optional<QString> DocumentSaver::copyAttachment(const QString &source,
                                                     const QString &destination) {
  const QString sourceFile = QFileInfo(source).canonicalFilePath();
  if (!sourceFile.isEmpty() && sourceFile == QFileInfo(destination).canonicalFilePath())
    return std::nullopt;

  const QFileInfo target(destination);
  const QString folder = target.absolutePath();
  const QString temporary =
      QDir(folder).filePath(QLatin1String(hiddenFilePrefix) +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  // Whatever happens below, the hidden copy must not outlive this call.
  const auto cleanup = qScopeGuard([&temporary] { QFile::remove(temporary); });

  QFile input(source);
  if (!input.copy(temporary)) {
    return QStringLiteral("The file could not be copied to the folder \u201c%1\u201d: %2.")
        .arg(folder, input.errorString());
  }
  // rename() swaps the new file in atomically, so an existing destination is either the old
  // file or the complete new one, never a partial write.
  const bool replacing = target.exists();
  if (std::rename(QFile::encodeName(temporary).constData(),
                  QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    const QString reason = systemError(errno);
    if (replacing)
      return QStringLiteral("\u201c%1\u201d could not be replaced: %2.")
          .arg(target.fileName(), reason);
    return QStringLiteral("The file could not be moved to \u201c%1\u201d: %2.")
        .arg(target.absoluteFilePath(), reason);
  }
  return std::nullopt;
}

void DocumentSaver::choosePathWithPanel(const QString &suggestedName,
                                        const DestinationCompletion &completion) {
  auto *panel = new QFileDialog(nullptr, QStringLiteral("Save Attachment"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
    panel->setDirectory(downloads);
  panel->selectFile(suggestedName);
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, completion](int result) {
    const QStringList files = panel->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty())
      completion(files.first());
    else
      completion(std::nullopt);
  });
  panel->open();
}

void DocumentSaver::showWarning(const QString &message, const QString &informativeText) {
  // Shown with open(), not exec(): the event loop (and with it the receive timers of the
  // sessions) goes on while the alert waits for its answer. It deletes itself when closed.
  // The description may hold a file name or a server's text: never let it render as markup.
  QMessageBox *box =
      SheetChrome::plainAlert(nullptr, QMessageBox::Warning, message, informativeText);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->open();
}
