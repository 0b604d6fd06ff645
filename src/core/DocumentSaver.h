#pragma once

#include "core/ChatModel.h"
#include "core/DocumentSaveError.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

// Saves a message's document where the user chooses, one save at a time: ask for the
// destination, let the caller fetch the file, then copy it into place through a hidden
// temporary file so that a failed copy never leaves a half-written destination. The owner shows
// `status`; failures also raise an alert.
class DocumentSaver : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<QString> status READ status NOTIFY statusChanged)

public:
  // Takes the suggested file name and must call the completion once, with the chosen absolute
  // path, or with nothing when the user cancels.
  using DestinationCompletion = std::function<void(const std::optional<QString> &path)>;
  using DestinationChooser =
      std::function<void(const QString &suggestedName, const DestinationCompletion &completion)>;
  // The absolute path of the fetched file on disk, or why it could not be fetched.
  using LoadResult = std::variant<QString, DocumentSaveError>;
  using LoadCompletion = std::function<void(const LoadResult &result)>;
  // Must call the completion exactly once, possibly later, on the main thread.
  using Load = std::function<void(const LoadCompletion &completion)>;
  // A modal warning with its message and informative text; returns once it is dismissed. It is
  // called on a later turn of the event loop, never inside the completion that reported the
  // failure.
  using Alert = std::function<void(const QString &message, const QString &informativeText)>;

  static constexpr auto hiddenFilePrefix = ".quorvex-save-";

  // Without a chooser the save panel asks; without an alert a message box shows the failure.
  explicit DocumentSaver(DestinationChooser chooseDestination = {}, Alert alert = {},
                         QObject *parent = nullptr);
  ~DocumentSaver() override;

  std::optional<QString> status() const { return m_status; }
  bool isBusy() const { return m_busy; }

  void save(const Message &message, const Load &load);

  // The document's name made safe to offer as a file name: last path component, no control
  // characters, ":" as "-", and "Document" for a name that is nothing or a folder reference.
  static QString suggestedName(const QString &documentName);

  // Copies source to destination through a hidden temporary file in the destination's folder,
  // replacing an existing destination atomically. Returns the failure's description, or nothing
  // on success. Safe to run off the main thread.
  static std::optional<QString> copyAttachment(const QString &source, const QString &destination);

signals:
  void statusChanged();

private:
  void setStatus(const std::optional<QString> &status);
  void destinationChosen(const std::optional<QString> &destination, const Load &load);
  void loaded(const LoadResult &result, const QString &destination);
  void finish(const QString &description);

  static void choosePathWithPanel(const QString &suggestedName,
                                  const DestinationCompletion &completion);
  static void showWarning(const QString &message, const QString &informativeText);

  std::optional<QString> m_status;
  bool m_busy = false;
  DestinationChooser m_chooseDestination;
  Alert m_alert;
};
