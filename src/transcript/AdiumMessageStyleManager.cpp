/*
 * Keeps the list of installed message styles in step with the styles folder and installs, selects
 * and deletes bundles there. An install has three stages: a plan fixes the destination and a
 * staging path, the bundle is copied to staging, and finishing moves the copy into place, reloads
 * and announces the new selection. The stages run in one go or with the copy on a worker thread;
 * the plan and the finish touch the manager's state and belong to its own thread. Failures of an
 * install end in the last-error property, while deletion returns its error to the caller.
 */
#include "transcript/AdiumMessageStyleManager.h"

#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "transcript/EmoticonText.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/TranscriptPageFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path adiumManagerFsPath(const QString &path) {
  // Goes through Qt's file name encoding, so both libraries name the same file on disk.
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString adiumManagerReason(const std::error_code &error) {
  return QString::fromLocal8Bit(error.message());
}

// An absolute path without "." and ".." and doubled slashes; links are left as they are.
QString adiumManagerStandardised(const QString &path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The standardised path with symbolic links resolved, as far as the item exists.
QString adiumManagerResolved(const QString &path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // The canonical path is empty for an item that does not exist, such as a destination not yet
  // installed, so the plain path serves instead.
  return canonical.isEmpty() ? adiumManagerStandardised(path) : canonical;
}

bool adiumManagerItemExists(const QString &path) {
  const QFileInfo item(path);
  // exists() follows a link and is false for a broken one, yet a broken link still takes up the
  // name, so it counts as an item here.
  return item.exists() || item.isSymLink();
}

// A fresh UUID keeps two installs, or an install and a leftover of an earlier one, from sharing a
// staging folder.
QString adiumManagerStagingName() {
  return QLatin1String(AdiumMessageStyleManager::stagingPrefix) +
         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Swaps two items in one step where the file system can, so that the installed style is never
// missing; elsewhere moves the old one aside first and back again when the new one cannot go in.
// Afterwards the old item lies at `incoming`.
std::error_code adiumManagerExchange(const QString &incoming, const QString &installed) {
  const QByteArray from = QFile::encodeName(incoming);
  const QByteArray to = QFile::encodeName(installed);
  if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
    return {};
  // These three mean that the kernel or the file system lacks the exchange, and only they lead to
  // the slower way. Other errors, such as a missing permission, are returned at once with both
  // items where they were.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return {errno, std::generic_category()};
  // Next to the installed item, so the renames stay within one folder and need no copying.
  const QString aside = QFileInfo(installed).path() + QLatin1Char('/') + adiumManagerStagingName();
  std::error_code error;
  std::filesystem::rename(adiumManagerFsPath(installed), adiumManagerFsPath(aside), error);
  if (error)
    return error;
  std::filesystem::rename(adiumManagerFsPath(incoming), adiumManagerFsPath(installed), error);
  if (error) {
    // A separate error for the way back, so the caller still gets the reason the new copy could
    // not go in.
    std::error_code ignored;
    std::filesystem::rename(adiumManagerFsPath(aside), adiumManagerFsPath(installed), ignored);
    return error;
  }
  // The caller removes the old copy from `incoming`; should it stay aside, it is a hidden staging
  // folder that no listing reads.
  std::filesystem::rename(adiumManagerFsPath(aside), adiumManagerFsPath(incoming), error);
  // The new style is already in place by now, so trouble with the old copy does not turn the
  // exchange into a failure.
  if (error)
    std::filesystem::remove_all(adiumManagerFsPath(aside), error);
  return {};
}

} // namespace

AdiumMessageStyleManager &AdiumMessageStyleManager::shared() {
  static AdiumMessageStyleManager manager(Preferences::shared());
  return manager;
}

QString AdiumMessageStyleManager::defaultDirectory() {
  return AppPaths::quorvexSupport() + QStringLiteral("/Message Styles");
}

std::optional<QString> AdiumMessageStyleManager::moveToTrash(const QString &path) {
  QFile item(path);
  if (item.moveToTrash())
    return std::nullopt;
  return item.errorString();
}

// The folder is stored in standardised form because deletion compares a style's parent path with
// it as text. The first load happens here, so the list is filled as soon as the object exists.
AdiumMessageStyleManager::AdiumMessageStyleManager(Preferences &defaults,
                                                   const std::optional<QString> &stylesDirectory,
                                                   TrashItem trashItem, QObject *parent)
    : QObject(parent), defaults_(defaults),
      stylesDirectory_(adiumManagerStandardised(stylesDirectory.value_or(defaultDirectory()))),
      trashItem_(std::move(trashItem)) {
  reload();
}

void AdiumMessageStyleManager::setLastInstallError(const std::optional<QString> &error) {
  lastInstallError_ = error;
  emit lastInstallErrorChanged();
}

void AdiumMessageStyleManager::setPendingInstalledSelection(
    const std::optional<QString> &selection) {
  pendingInstalledSelection_ = selection;
  emit pendingInstalledSelectionChanged();
}

QList<AdiumMessageStyle> AdiumMessageStyleManager::installedCopies() const {
  QStringList entries =
      QDir(stylesDirectory_)
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                     QDir::Unsorted);
  // A fixed order matters to the caller: when two folders carry the same id, the first in
  // code-point order is the one that gets listed.
  std::stable_sort(entries.begin(), entries.end(), EmoticonText::codePointLess);
  QList<AdiumMessageStyle> copies;
  for (const QString &entry : entries) {
    if (std::optional<AdiumMessageStyle> style =
            AdiumMessageStyleBundle::read(stylesDirectory_ + QLatin1Char('/') + entry))
      copies.append(*style);
  }
  return copies;
}

// Creates the folder if needed, reads all copies and keeps the first of each id, then sorts by
// name. Failure to create the folder is not reported; the listing is then simply empty.
void AdiumMessageStyleManager::reload() {
  std::error_code ignored;
  std::filesystem::create_directories(adiumManagerFsPath(stylesDirectory_), ignored);
  QList<AdiumMessageStyle> unique;
  QSet<QString> seen;
  for (const AdiumMessageStyle &style : installedCopies()) {
    if (!seen.contains(style.id)) {
      seen.insert(style.id);
      unique.append(style);
    }
  }
  std::stable_sort(
      unique.begin(), unique.end(), [](const AdiumMessageStyle &a, const AdiumMessageStyle &b) {
        // Names that compare equal are ordered by id, and ids are unique by now, so the result
        // does not depend on the folder names.
        if (const int order = AdiumMessageStyleBundle::compareNames(a.name, b.name); order != 0)
          return order < 0;
        return EmoticonText::codePointLess(a.id, b.id);
      });
  styles_ = unique;
  emit stylesChanged();
}

// A selection is the prefix followed by the id. The lookup uses the loaded list and not the disk,
// so a bundle added since the last reload is not found.
std::optional<AdiumMessageStyle> AdiumMessageStyleManager::style(const QString &selection) const {
  const QLatin1String prefix(selectionPrefix);
  if (!selection.startsWith(prefix))
    return std::nullopt;
  const QString id = selection.sliced(prefix.size());
  for (const AdiumMessageStyle &installed : styles_) {
    if (installed.id == id)
      return installed;
  }
  return std::nullopt;
}

std::optional<QString>
AdiumMessageStyleManager::selectedVariant(const AdiumMessageStyle &style) const {
  return AdiumMessageStyleBundle::selectedVariant(style, defaults_);
}

void AdiumMessageStyleManager::setVariant(const QString &variant, const AdiumMessageStyle &style) {
  if (!AdiumMessageStyleBundle::variants(style).contains(variant))
    return;
  defaults_.setString(QLatin1String(AdiumMessageStyleBundle::variantPreferencePrefix) + style.id,
                      variant);
  // The style itself does not change when its variant does, so this counter is what tells
  // listeners to look again.
  ++variantRevision_;
  emit variantRevisionChanged();
}

// Records the reason and answers none, so an install can report and return in one statement.
std::optional<AdiumMessageStyle> AdiumMessageStyleManager::failInstall(const QString &error) {
  setLastInstallError(error);
  return std::nullopt;
}

std::optional<AdiumMessageStyleManager::InstallPlan>
AdiumMessageStyleManager::planInstall(const QString &path) {
  // Clears the error of an earlier attempt first, so whatever is set afterwards belongs to this
  // one.
  setLastInstallError(std::nullopt);
  const std::optional<AdiumMessageStyle> incoming =
      AdiumMessageStyleBundle::hasBundleExtension(path) ? AdiumMessageStyleBundle::read(path)
                                                        : std::nullopt;
  // The copy keeps the bundle's links as links: one leading out of it would put any file of
  // the user's into the styles folder.
  if (!incoming || !MessageStyleFiles::linksStayInside(path)) {
    failInstall(QString::fromUtf8(invalidBundle));
    return std::nullopt;
  }

  // The match by id below must see the folder as it is now, including bundles put there by hand.
  reload();
  const auto sameID =
      std::find_if(styles_.cbegin(), styles_.cend(), [&incoming](const AdiumMessageStyle &style) {
        return style.id == incoming->id;
      });
  InstallPlan plan;
  plan.path = path;
  plan.replacesSameStyle = sameID != styles_.cend();
  // An installed style with the same id keeps its folder name. If "New.quorvexview" carries the id
  // of the installed "Old.quorvexview", it takes the place of "Old.quorvexview"; with an unknown
  // id it goes in under its own name.
  plan.destination = plan.replacesSameStyle ? sameID->url
                                            : stylesDirectory_ + QLatin1Char('/') +
                                                  QFileInfo(QDir::cleanPath(path)).fileName();

  std::error_code error;
  // Repeated although the reload tried it too, because that one drops the error and here the user
  // has to be told.
  std::filesystem::create_directories(adiumManagerFsPath(stylesDirectory_), error);
  if (error) {
    failInstall(QStringLiteral("The folder “%1” could not be created: %2.")
                    .arg(stylesDirectory_, adiumManagerReason(error)));
    return std::nullopt;
  }
  // Both sides are resolved so that a link to the installed bundle is recognised as the same
  // folder. Opening a bundle that already lies at its destination then gets no staging path:
  // nothing is copied or replaced, and finishing only reloads and selects it.
  if (adiumManagerResolved(path) != adiumManagerResolved(plan.destination))
    plan.staging = stylesDirectory_ + QLatin1Char('/') + adiumManagerStagingName();
  return plan;
}

// Answers the error text, or none on success and when there is nothing to copy. It uses the plan
// alone and no member of the manager, which is what lets it run on a worker thread.
std::optional<QString> AdiumMessageStyleManager::copyToStaging(const InstallPlan &plan) {
  if (!plan.staging)
    return std::nullopt;
  // The bundle's own links are copied as links; only a link given as the bundle is followed.
  std::error_code error;
  std::filesystem::copy(
      adiumManagerFsPath(adiumManagerResolved(plan.path)), adiumManagerFsPath(*plan.staging),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
      error);
  if (error)
    return QStringLiteral("“%1” could not be copied: %2.")
        .arg(QFileInfo(QDir::cleanPath(plan.path)).fileName(), adiumManagerReason(error));
  return std::nullopt;
}

std::optional<AdiumMessageStyle>
AdiumMessageStyleManager::finishInstall(const InstallPlan &plan,
                                        const std::optional<QString> &copyError) {
  if (plan.staging) {
    const std::optional<QString> failure =
        copyError ? copyError
                  : placeStagedCopy(*plan.staging, plan.destination, plan.replacesSameStyle);
    // Gone after a successful move; after a swap it holds the replaced copy. Links in it are
    // removed, never followed.
    std::error_code ignored;
    // Runs on failure as well, so a partial copy does not stay behind.
    std::filesystem::remove_all(adiumManagerFsPath(*plan.staging), ignored);
    if (failure)
      return failInstall(*failure);
  }

  reload();
  // The list is searched by path and not by id, as this proves that the copy at the destination is
  // the one that was read. When it is not listed, the install counts as failed even though the
  // files were moved.
  const QString standardisedDestination = adiumManagerStandardised(plan.destination);
  for (const AdiumMessageStyle &style : styles_) {
    if (adiumManagerStandardised(style.url) == standardisedDestination) {
      setPendingInstalledSelection(QLatin1String(selectionPrefix) + style.id);
      return style;
    }
  }
  return failInstall(QString::fromUtf8(unreadableCopy));
}

std::optional<AdiumMessageStyle> AdiumMessageStyleManager::install(const QString &path) {
  const std::optional<InstallPlan> plan = planInstall(path);
  if (!plan)
    return std::nullopt;
  return finishInstall(*plan, copyToStaging(*plan));
}

void AdiumMessageStyleManager::installLater(const QString &path, InstallDone done) {
  // The manager may be destroyed while the copy runs; this pointer then turns null and is checked
  // before use.
  const QPointer<AdiumMessageStyleManager> manager(this);
  const std::optional<InstallPlan> plan = planInstall(path);
  if (!plan) {
    // Queued, so the callback does not run before this call has returned, even when the plan fails
    // at once.
    QMetaObject::invokeMethod(
        this, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  // Only the copy leaves this thread: the manager is read and changed here alone.
  QThreadPool::globalInstance()->start([manager, plan = *plan, done = std::move(done)] {
    const std::optional<QString> copyError = copyToStaging(plan);
    // Sent to the application object because the manager may be gone by then. In that case the
    // staged copy is removed here, as nobody else knows its path, and the callback is not called.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [manager, plan, copyError, done] {
          if (manager) {
            done(manager->finishInstall(plan, copyError));
            return;
          }
          std::error_code ignored;
          if (plan.staging)
            std::filesystem::remove_all(adiumManagerFsPath(*plan.staging), ignored);
        },
        Qt::QueuedConnection);
  });
}

std::optional<QString> AdiumMessageStyleManager::placeStagedCopy(const QString &staging,
                                                                 const QString &destination,
                                                                 bool replacesSameStyle) {
  const QString name = QFileInfo(destination).fileName();
  if (adiumManagerItemExists(destination)) {
    // The same style is swapped, not sent to the Trash. The old copy ends up at the staging path,
    // which the caller then removes.
    if (replacesSameStyle) {
      if (const std::error_code error = adiumManagerExchange(staging, destination))
        return QStringLiteral("“%1” could not be replaced: %2.")
            .arg(name, adiumManagerReason(error));
      return std::nullopt;
    }
    // Another style (or anything else) of the bundle's folder name would be lost for good by
    // a replace: it goes to the Trash, where the user can still get it back.
    if (const std::optional<QString> trashError = trash(destination))
      return QStringLiteral("“%1” could not be moved to the Trash: %2.").arg(name, *trashError);
  }
  std::error_code error;
  // The destination is free at this point, and staging lies in the styles folder too, so this is a
  // plain rename and not a second copy.
  std::filesystem::rename(adiumManagerFsPath(staging), adiumManagerFsPath(destination), error);
  if (error)
    return QStringLiteral("“%1” could not be moved into place: %2.")
        .arg(name, adiumManagerReason(error));
  return std::nullopt;
}

std::optional<QString> AdiumMessageStyleManager::deleteStyle(const AdiumMessageStyle &style) {
  // Only a direct child of the styles folder may be deleted; a style whose path lies elsewhere is
  // refused before anything is touched.
  if (QFileInfo(adiumManagerStandardised(style.url)).path() != stylesDirectory_)
    return QString::fromUtf8(noPermission);
  // All copies with this id go, not just the listed one: a reload shows one copy per id, so a
  // second folder left behind would bring the style straight back.
  for (const AdiumMessageStyle &copy : installedCopies()) {
    if (copy.id != style.id)
      continue;
    if (const std::optional<QString> error = trash(copy.url)) {
      // Copies handled before the failing one are already in the Trash, so the list is read again
      // before the error is returned.
      reload();
      return error;
    }
  }
  reload();
  return std::nullopt;
}

std::optional<QString> AdiumMessageStyleManager::trash(const QString &path) {
  // A view showing the style wrote its chat's page into the style's folder: the chat stays
  // out of the Trash.
  if (const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(path))
    TranscriptPageFile::removeAllIn(style->resourcesURL);
  // None means success, as with the other steps that answer an optional error text.
  return trashItem_(path);
}
