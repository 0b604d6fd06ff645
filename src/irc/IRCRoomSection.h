#pragma once

#include "irc/IRCRoom.h"

#include <QWidget>

class IRCMemberRows;
class QLabel;
class QToolButton;

// One room in the rooms list: a disclosure row with the room's name, server text, member count
// and an open button, over the room's member rows while it is unfolded. It keeps no state of its
// own: the list tells it the room, whether it is unfolded and which members to show, and hears
// from it when the user folds, unfolds or opens the room.
class IRCRoomSection : public QWidget {
  Q_OBJECT

public:
  explicit IRCRoomSection(QWidget *parent = nullptr);

  IRCRoom room() const { return room_; }
  // Rewrites only the labels whose text changed.
  void setRoom(const IRCRoom &room);
  bool isUnfolded() const { return unfolded_; }
  void setUnfolded(bool unfolded);
  // The member rows are set by the list only while the room is unfolded.
  void setMembers(const QList<IRCMember> &members);

  // The parts a user sees, for the list's tests.
  QLabel *nameLabel() const { return name_; }
  QLabel *serverLabel() const { return server_; }
  QLabel *countLabel() const { return count_; }
  QToolButton *disclosureButton() const { return disclosure_; }
  QToolButton *openButton() const { return open_; }
  IRCMemberRows *memberRows() const { return members_; }

signals:
  // The user pressed the disclosure button; the list decides.
  void foldToggled(bool unfold);
  void openRequested();

private:
  IRCRoom room_;
  bool unfolded_ = true;
  QToolButton *disclosure_ = nullptr;
  QLabel *name_ = nullptr;
  QLabel *server_ = nullptr;
  QLabel *count_ = nullptr;
  QToolButton *open_ = nullptr;
  IRCMemberRows *members_ = nullptr;
};
