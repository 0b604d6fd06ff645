#pragma once

#include "transcript/EmoticonPack.h"
#include "transcript/EmoticonPackInstaller.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Preferences;

// The installed emoticon packs and the user's emoticon choice: "unicode" (shortcuts become
// system emoji), "plain" (shortcuts stay as typed) or a pack's id, kept in the preference
// "emoticonPack". `revision` grows with every choice and every reload, so whatever shows
// emoticons redraws when it changes. One process-wide instance; main thread only.
class EmoticonPackManager : public QObject {
  Q_OBJECT
public:
  // One entry of the choice offered in the Preferences.
  struct Choice {
    QString id;
    QString name;
    bool operator==(const Choice &) const = default;
  };

  // Moves a pack folder to the Trash; gives the reason when it could not.
  using TrashItem = std::function<std::optional<QString>(const QString &path)>;

  static constexpr auto unicodeSelection = "unicode";
  static constexpr auto plainSelection = "plain";
  static constexpr auto unicodeName = "System Emoji";
  static constexpr auto plainName = "Plain Text";

  Q_PROPERTY(QList<EmoticonPack> packs READ packs NOTIFY packsChanged)
  Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
  Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(std::optional<QUuid> pendingPreferencesRequest READ pendingPreferencesRequest WRITE
                 setPendingPreferencesRequest NOTIFY pendingPreferencesRequestChanged)

  // Made on first use over the shared preferences, the store folder and the desktop Trash.
  static EmoticonPackManager &shared();
  // <data home>/Quorvex 5/Emoticons; created by the installer, not here.
  static QString defaultDirectory();
  // QFile::moveToTrash, with the system's reason on failure.
  static std::optional<QString> moveToTrash(const QString &path);

  // Reads the stored choice (without writing it back) and then the installed packs.
  explicit EmoticonPackManager(Preferences &defaults,
                               const std::optional<QString> &directory = std::nullopt,
                               TrashItem trashItem = moveToTrash, QObject *parent = nullptr);

  // One pack folder, checked; see EmoticonPackReader.
  static EmoticonPackReadResult read(const QString &folder);
  // An error carrying one of the fixed sentences.
  static EmoticonPackError failure(const QString &sentence) { return {sentence}; }

  const QList<EmoticonPack> &packs() const { return packs_; }
  const QString &selection() const { return selection_; }
  // Writes the preference and raises `revision`, also when the value is the same.
  void setSelection(const QString &selection);
  qint64 revision() const { return revision_; }
  const std::optional<QUuid> &pendingPreferencesRequest() const {
    return pendingPreferencesRequest_;
  }
  void setPendingPreferencesRequest(const std::optional<QUuid> &request);
  const QString &directory() const { return directory_; }
  Preferences &defaults() const { return defaults_; }

  // The installed pack the choice names; none for "unicode", "plain" and packs since removed.
  std::optional<EmoticonPack> selected() const;
  // The built-in choices and every pack, by name in file-manager order, then by id.
  QList<Choice> choices() const;
  // The name of what is in use; a stored id whose pack is gone shows as "System Emoji".
  QString appliedName() const;
  // Selects "unicode", "plain" or an installed pack; false, changing nothing, for anything
  // else.
  bool apply(const QString &id);
  // Moves an installed pack to the Trash and reads the store again; a deleted choice falls
  // back to "unicode".
  std::optional<EmoticonPackError> deletePack(const QString &id);
  // Installs a pack the user opened (a ".QuorvexEmojis" folder or zip archive) as a cleaned
  // copy in the store folder, replacing one of the same name; then reads the store again,
  // selects the new pack and asks for the Preferences' Emoticons pane. A failed install
  // leaves the store and the manager as they were.
  std::optional<EmoticonPackError> install(const QString &path);
  // The same without waiting for the unpacking and copying, which run on a worker thread: the
  // manager changes and `done` runs from the event loop once they have ended, never before the
  // call returns and never after the manager is gone.
  using InstallDone = std::function<void(const std::optional<EmoticonPackError> &error)>;
  void installLater(const QString &path, InstallDone done);
  // Reads every entry of the store folder; entries that are no pack are left out silently.
  void reload();

signals:
  void packsChanged();
  void selectionChanged();
  void revisionChanged();
  void pendingPreferencesRequestChanged();

private:
  void raiseRevision();
  // Publishes what the installer did.
  std::optional<EmoticonPackError> takeInstalled(const EmoticonPackInstaller::Result &installed);

  QList<EmoticonPack> packs_;
  QString selection_;
  qint64 revision_ = 0;
  std::optional<QUuid> pendingPreferencesRequest_;
  QString directory_;
  Preferences &defaults_;
  TrashItem trashItem_;
};
