#pragma once

#include "irc/IRCRoom.h"
#include "irc/IRCSession.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class IRCConnectionManager;
class IRCRoomSection;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The IRC rooms of every account with their members, as the main window's list column shows
// them: searched by room name and nickname, each room folded in or out, and a button that asks
// the connection manager to open the room's chat. It reads everything from the manager and
// writes nothing but its own view state (the search text and the folded rooms), which lives
// as long as the view and is never saved.
//
// The list follows the manager's rooms without rebuilding what did not change: each room keeps
// its section across republishing, and member rows exist only for unfolded rooms.
class IRCGroupListView : public QWidget {
  Q_OBJECT

public:
  static constexpr auto searchPrompt = "Search Rooms and People";
  static constexpr auto emptyTitle = "No IRC Rooms";

  explicit IRCGroupListView(IRCConnectionManager &session, QWidget *parent = nullptr);

  QString searchText() const { return searchText_; }
  void setSearchText(const QString &text);

  // The rooms shown: all of the manager's rooms without a search, else those whose name or one
  // of whose members' nicknames contains the search text, in the manager's order.
  QList<IRCRoom> filteredRooms() const;
  // The members shown under a room: all of them without a search or when the room's name
  // matches, else only those whose nickname contains the search text, in the room's order.
  QList<IRCMember> members(const IRCRoom &room) const;

  bool isUnfolded(const QString &roomID) const { return !collapsed_.contains(roomID); }
  void setUnfolded(const QString &roomID, bool unfolded);

  // The description under "No IRC Rooms" for a connection state.
  static QString emptyDescription(const IRCSession::State &state);

  // The parts a user sees, for tests.
  QLineEdit *searchField() const { return searchField_; }
  QLabel *errorLabel() const { return error_; }
  QLabel *emptyDescriptionLabel() const { return emptyDescription_; }
  bool showsEmptyState() const;
  // The sections in the order shown.
  QList<IRCRoomSection *> sections() const;
  IRCRoomSection *section(const QString &roomID) const { return sections_.value(roomID); }

private:
  QWidget *makeSearchBar();
  QWidget *makeEmptyState();
  void refreshRooms();
  void refreshEmptyState();
  void refreshError();

  IRCConnectionManager &session_;
  QString searchText_;
  QSet<QString> collapsed_; // IRCRoom ids of the folded rooms, kept while a room is away

  QLineEdit *searchField_ = nullptr;
  QLabel *error_ = nullptr;
  QStackedWidget *content_ = nullptr;
  QWidget *emptyState_ = nullptr;
  QLabel *emptyDescription_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QVBoxLayout *column_ = nullptr;
  QHash<QString, IRCRoomSection *> sections_;
  QList<IRCRoomSection *> order_;
};
