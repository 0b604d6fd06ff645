#include "transcript/EmoticonPackManager.h"

#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "transcript/EmoticonPackReader.h"
#include "transcript/EmoticonText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

EmoticonPackManager &EmoticonPackManager::shared() {
  static EmoticonPackManager manager(Preferences::shared());
  return manager;
}

QString EmoticonPackManager::defaultDirectory() {
  return AppPaths::quorvexSupport() + QStringLiteral("/Emoticons");
}

std::optional<QString> EmoticonPackManager::moveToTrash(const QString &path) {
  QFile item(path);
  if (item.moveToTrash())
    return std::nullopt;
  return item.errorString();
}

EmoticonPackManager::EmoticonPackManager(Preferences &defaults,
                                         const std::optional<QString> &directory,
                                         TrashItem trashItem, QObject *parent)
    : QObject(parent), directory_(directory.value_or(defaultDirectory())), defaults_(defaults),
      trashItem_(std::move(trashItem)) {
  selection_ =
      defaults_.stringValue(PreferenceKeys::emoticonPack, QString::fromLatin1(unicodeSelection));
  reload();
}

EmoticonPackReadResult EmoticonPackManager::read(const QString &folder) {
  return EmoticonPackReader::read(folder);
}

void EmoticonPackManager::setSelection(const QString &selection) {
  selection_ = selection;
  defaults_.setString(PreferenceKeys::emoticonPack, selection_);
  emit selectionChanged();
  raiseRevision();
}

void EmoticonPackManager::setPendingPreferencesRequest(const std::optional<QUuid> &request) {
  pendingPreferencesRequest_ = request;
  emit pendingPreferencesRequestChanged();
}

void EmoticonPackManager::raiseRevision() {
  ++revision_;
  emit revisionChanged();
}

std::optional<EmoticonPack> EmoticonPackManager::selected() const {
  for (const EmoticonPack &pack : packs_) {
    if (pack.id == selection_)
      return pack;
  }
  return std::nullopt;
}

QList<EmoticonPackManager::Choice> EmoticonPackManager::choices() const {
  QList<Choice> result = {{QString::fromLatin1(unicodeSelection), QString::fromLatin1(unicodeName)},
                          {QString::fromLatin1(plainSelection), QString::fromLatin1(plainName)}};
  for (const EmoticonPack &pack : packs_)
    result.append({pack.id, pack.name});
  std::stable_sort(result.begin(), result.end(), [](const Choice &a, const Choice &b) {
    if (const int order = EmoticonText::naturalCompare(a.name, b.name); order != 0)
      return order < 0;
    return EmoticonText::codePointLess(a.id, b.id);
  });
  return result;
}

QString EmoticonPackManager::appliedName() const {
  if (const std::optional<EmoticonPack> pack = selected())
    return pack->name;
  if (selection_ == QLatin1String(plainSelection))
    return QString::fromLatin1(plainName);
  return QString::fromLatin1(unicodeName);
}

bool EmoticonPackManager::apply(const QString &id) {
  const bool known = id == QLatin1String(unicodeSelection) || id == QLatin1String(plainSelection) ||
                     std::any_of(packs_.cbegin(), packs_.cend(),
                                 [&id](const EmoticonPack &pack) { return pack.id == id; });
  if (!known)
    return false;
  setSelection(id);
  return true;
}

std::optional<EmoticonPackError> EmoticonPackManager::deletePack(const QString &id) {
  const bool installed = std::any_of(packs_.cbegin(), packs_.cend(),
                                     [&id](const EmoticonPack &pack) { return pack.id == id; });
  if (!installed || QFileInfo(id).fileName() != id)
    return failure(QString::fromUtf8(EmoticonPackError::notAnInstalledPack));
  const QString store = QDir::cleanPath(directory_);
  const QString target = QDir::cleanPath(store + QLatin1Char('/') + id);
  if (QFileInfo(target).path() != store)
    return failure(QString::fromUtf8(EmoticonPackError::invalidLocation));
  if (const std::optional<QString> trashError = trashItem_(target))
    return EmoticonPackError{*trashError};
  reload();
  if (selection_ == id)
    setSelection(QString::fromLatin1(unicodeSelection));
  return std::nullopt;
}

std::optional<EmoticonPackError> EmoticonPackManager::install(const QString &path) {
  return takeInstalled(EmoticonPackInstaller::install(path, directory_));
}

void EmoticonPackManager::installLater(const QString &path, InstallDone done) {
  // The installer touches only files: the manager is read and changed on this thread alone.
  QThreadPool::globalInstance()->start([manager = QPointer<EmoticonPackManager>(this), path,
                                        store = directory_, done = std::move(done)] {
    const EmoticonPackInstaller::Result installed = EmoticonPackInstaller::install(path, store);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [manager, installed, done] {
          if (manager)
            done(manager->takeInstalled(installed));
        },
        Qt::QueuedConnection);
  });
}

std::optional<EmoticonPackError>
EmoticonPackManager::takeInstalled(const EmoticonPackInstaller::Result &installed) {
  if (!installed.installedID)
    return installed.error;
  reload();
  setSelection(*installed.installedID);
  setPendingPreferencesRequest(QUuid::createUuid());
  return std::nullopt;
}

void EmoticonPackManager::reload() {
  QMap<QString, EmoticonPack> byID;
  const QStringList entries =
      QDir(directory_)
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &entry : entries) {
    EmoticonPackReadResult result = read(directory_ + QLatin1Char('/') + entry);
    if (result.pack)
      byID.insert(result.pack->id, *result.pack);
  }
  QList<EmoticonPack> sorted = byID.values();
  std::stable_sort(sorted.begin(), sorted.end(), [](const EmoticonPack &a, const EmoticonPack &b) {
    return EmoticonText::naturalCompare(a.name, b.name) < 0;
  });
  packs_ = sorted;
  emit packsChanged();
  raiseRevision();
}
