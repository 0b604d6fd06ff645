#pragma once

#include "transcript/EmoticonPack.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>

class EmoticonPackManager;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;

// The Emoticons pane: a choice of emoticon artwork (system emoji, plain text or an installed
// pack) to look at before using it, a preview of five smileys in the inspected choice, Apply,
// and moving an installed pack to the Trash after a confirmation. The applied choice is the
// manager's; the pane follows it whenever it changes, and after a pack was installed from the
// file manager. Failures are shown in an alert titled "Emoticons".
class EmoticonSettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto alertTitle = "Emoticons";
  static constexpr auto noLongerAvailable =
      "This pack is no longer available. Please choose another pack.";
  static constexpr int glyphSide = 24;

  EmoticonSettingsView(const std::optional<QUuid> &installRequest, EmoticonPackManager &manager,
                       QWidget *parent = nullptr);

  // A new token other than none: a pack was just installed and selected.
  void setInstallRequest(const std::optional<QUuid> &request);

  const QString &inspectedSelection() const { return inspected_; }
  void setInspectedSelection(const QString &id);
  // The installed pack the inspected choice names.
  std::optional<EmoticonPack> previewPack() const;

  static const QStringList &previewCodes();
  // The delete confirmation's message for the pack's name ("this pack" when none).
  static QString deleteMessage(const std::optional<QString> &packName);

  QMessageBox *deleteConfirmation() const { return confirmation_; }
  QMessageBox *errorAlert() const { return errorAlert_; }

private:
  QWidget *previewCell(const QString &code, QLabel **glyph);
  void apply();
  void askToDelete();
  void confirmDeletion();
  void showError(const QString &message);
  void refreshChoices();
  void refresh();

  EmoticonPackManager &manager_;
  std::optional<QUuid> installRequest_;
  QString inspected_;
  std::optional<EmoticonPack> packToDelete_;
  QComboBox *picker_ = nullptr;
  QList<QLabel *> glyphs_;
  QLabel *applied_ = nullptr;
  QLabel *hint_ = nullptr;
  QPushButton *delete_ = nullptr;
  QMessageBox *confirmation_ = nullptr;
  QMessageBox *errorAlert_ = nullptr;
};
