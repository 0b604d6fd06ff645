#pragma once

#include "transcript/AdiumMessageStyle.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Preferences;

// The installed message styles: one folder per bundle in the styles folder, installed through a
// hidden staging copy and deleted to the Trash. It also resolves the message-view selection
// ("adium:" + id) to a style and keeps each style's chosen variant in the preferences. One
// process-wide instance; main thread only. installLater copies on a worker thread; every other
// operation is synchronous.
class AdiumMessageStyleManager : public QObject {
  Q_OBJECT
public:
  // Moves one item to the Trash; gives the reason when it could not.
  using TrashItem = std::function<std::optional<QString>(const QString &path)>;

  static constexpr auto selectionPrefix = "adium:";
  static constexpr auto stagingPrefix = ".install-";
  static constexpr auto invalidBundle = "That file is not a valid Quorvex message view.";
  static constexpr auto unreadableCopy =
      "The message view was copied, but Quorvex could not read its metadata or templates.";
  static constexpr auto noPermission = "You don’t have permission to save the file.";

  Q_PROPERTY(QList<AdiumMessageStyle> styles READ styles NOTIFY stylesChanged)
  Q_PROPERTY(qint64 variantRevision READ variantRevision NOTIFY variantRevisionChanged)
  Q_PROPERTY(std::optional<QString> lastInstallError READ lastInstallError WRITE setLastInstallError
                 NOTIFY lastInstallErrorChanged)
  Q_PROPERTY(std::optional<QString> pendingInstalledSelection READ pendingInstalledSelection WRITE
                 setPendingInstalledSelection NOTIFY pendingInstalledSelectionChanged)

  // Made on first use over the shared preferences, the standard folder and the desktop Trash.
  static AdiumMessageStyleManager &shared();
  // <data home>/Quorvex 5/Message Styles
  static QString defaultDirectory();
  // QFile::moveToTrash, with the system's reason on failure.
  static std::optional<QString> moveToTrash(const QString &path);

  // Reads the installed styles at once.
  explicit AdiumMessageStyleManager(Preferences &defaults,
                                    const std::optional<QString> &stylesDirectory = std::nullopt,
                                    TrashItem trashItem = moveToTrash, QObject *parent = nullptr);

  const QList<AdiumMessageStyle> &styles() const { return styles_; }
  qint64 variantRevision() const { return variantRevision_; }
  const std::optional<QString> &lastInstallError() const { return lastInstallError_; }
  void setLastInstallError(const std::optional<QString> &error);
  const std::optional<QString> &pendingInstalledSelection() const {
    return pendingInstalledSelection_;
  }
  void setPendingInstalledSelection(const std::optional<QString> &selection);
  const QString &stylesDirectory() const { return stylesDirectory_; }

  // Lists the styles folder again: one style per id (the folder whose name sorts first in
  // code-point order), by name in file-manager order, then by id.
  void reload();
  // The installed style a message-view selection names ("adium:" + id); none for anything else.
  std::optional<AdiumMessageStyle> style(const QString &selection) const;
  // The style's chosen variant, read from the preferences now.
  std::optional<QString> selectedVariant(const AdiumMessageStyle &style) const;
  // Stores a variant of the style and raises `variantRevision`; a name that is not one of its
  // variants changes nothing.
  void setVariant(const QString &variant, const AdiumMessageStyle &style);
  // Copies the bundle folder at path into the styles folder: over the installed copy with the
  // same id (keeping that folder's name), else under the bundle's own folder name, where an
  // item already there goes to the Trash first. A bundle with a symbolic link that leads out of
  // it is no valid bundle. The installed style, or none with `lastInstallError` set.
  std::optional<AdiumMessageStyle> install(const QString &path);
  // The same without waiting for the copy, which runs on a worker thread: the bundle is checked
  // now; the copy is placed, the styles read and `done` given the result from the event loop
  // once it has ended, never before the call returns and never after the manager is gone.
  using InstallDone = std::function<void(const std::optional<AdiumMessageStyle> &style)>;
  void installLater(const QString &path, InstallDone done);
  // Moves every installed copy of the style's id to the Trash, without the transcript pages
  // views wrote into it; the reason when it could not.
  std::optional<QString> deleteStyle(const AdiumMessageStyle &style);

signals:
  void stylesChanged();
  void variantRevisionChanged();
  void lastInstallErrorChanged();
  void pendingInstalledSelectionChanged();

private:
  // Where an install copies the bundle, decided before the copy.
  struct InstallPlan {
    QString path;
    QString destination;
    bool replacesSameStyle = false;
    std::optional<QString> staging; // none: the bundle is the installed copy itself
  };
  // Checks the bundle and decides where it goes; none with `lastInstallError` set.
  std::optional<InstallPlan> planInstall(const QString &path);
  // Touches only files, so it may run on any thread; the reason when the copy failed.
  static std::optional<QString> copyToStaging(const InstallPlan &plan);
  // Places the staged copy (unless the copy failed), reads the styles and selects the new one.
  std::optional<AdiumMessageStyle> finishInstall(const InstallPlan &plan,
                                                 const std::optional<QString> &copyError);
  // Every valid bundle in the styles folder in code-point order of folder names, one id
  // possibly several times.
  QList<AdiumMessageStyle> installedCopies() const;
  std::optional<AdiumMessageStyle> failInstall(const QString &error);
  // Moves the item at path to the Trash, a style's transcript pages taken out of it first; the
  // reason when it could not.
  std::optional<QString> trash(const QString &path);
  // Steps that put the staged copy at destination; the reason when one failed.
  std::optional<QString> placeStagedCopy(const QString &staging, const QString &destination,
                                         bool replacesSameStyle);

  QList<AdiumMessageStyle> styles_;
  qint64 variantRevision_ = 0;
  std::optional<QString> lastInstallError_;
  std::optional<QString> pendingInstalledSelection_;
  Preferences &defaults_;
  QString stylesDirectory_;
  TrashItem trashItem_;
};
