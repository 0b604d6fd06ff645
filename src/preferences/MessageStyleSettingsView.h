#pragma once

#include "preferences/PreferencesServices.h"
#include "preferences/SettingsSection.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class MessageViewSelection;
#include <QMessageBox>
class QScrollArea;
class QVBoxLayout;
class SettingsSidebarRow;

// The options window: a fixed-size sheet with a header ("Options", a line of description, the
// version and "Done"), a sidebar of the nine sections and the pane of the selected section.
// The window edits nothing itself; each pane writes its changes at once, and "Done" (or Return
// where no field takes it) only closes it. A pane is built each time its section is selected,
// so its drafts start afresh; clicking the section already shown does nothing.
//
// The window owns the message-view state the Chat Views pane and the deletion share, and shows
// the deletion's confirmation and, when a deletion fails, its reason.
//
// The sidebar is a list by keyboard: the window opens with the keyboard on the selected row, Up
// and Down select the row above or below (and show its pane), and the keyboard follows the
// selection while it is in the sidebar; the row with the keyboard shows it (CardButton).
//
// The account sections show a placeholder until their panes are installed with setPaneFactory.
class MessageStyleSettingsView : public QDialog {
  Q_OBJECT
public:
  static constexpr int windowWidth = 880;
  static constexpr int windowHeight = 650;
  static constexpr int sidebarWidth = 210;
  static constexpr auto deletionFailedTitle = "Chat Views";

  // Builds the pane of a section, parented by the caller.
  using PaneFactory = std::function<QWidget *()>;

  MessageStyleSettingsView(const std::optional<QUuid> &emoticonSettingsRequest,
                           PreferencesServices services, QWidget *parent = nullptr);
  ~MessageStyleSettingsView() override;

  // The pane of a section from now on (the Telegram, IRC and Jabber panes are installed here);
  // a section already shown is rebuilt with it.
  void setPaneFactory(SettingsSection section, PaneFactory factory);

  // A new token other than none shows the Emoticons pane (and tells it a pack was installed).
  void setEmoticonSettingsRequest(const std::optional<QUuid> &request);

  SettingsSection section() const { return section_; }
  void selectSection(SettingsSection section);
  QWidget *pane() const { return pane_; }
  MessageViewSelection &messageViewSelection() const { return *selection_; }
  QMessageBox *deletionAlert() const { return deletionAlert_; }
  QMessageBox *deletionFailure() const { return deletionFailure_; }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildHeader();
  QWidget *buildSidebar();
  QWidget *buildPane(SettingsSection section);
  QWidget *placeholder(SettingsSection section) const;
  void showPane();
  SettingsSidebarRow *selectedRow() const;
  void keepKeyboardOn(SettingsSidebarRow *row);
  void showDeletionAlert();
  void showDeletionFailure(const QString &reason);

  PreferencesServices services_;
  std::optional<QUuid> emoticonSettingsRequest_;
  SettingsSection section_;
  MessageViewSelection *selection_ = nullptr;
  QMap<SettingsSection, PaneFactory> factories_;
  QList<SettingsSidebarRow *> rows_;
  QScrollArea *sidebar_ = nullptr;
  QVBoxLayout *content_ = nullptr;
  QPointer<QWidget> pane_;
  QPointer<QMessageBox> deletionAlert_;
  QPointer<QMessageBox> deletionFailure_;
};
