#pragma once

#include "core/ChatModel.h"
#include "jabber/JabberContact.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

// One line of a contact list: a section title, or a Telegram or Jabber contact as the row
// draws it. Everything in it is text from outside, drawn as plain characters.
struct ContactRow {
  enum class Kind { section, telegram, jabber };
  Kind kind = Kind::telegram;
  qint64 telegramID = 0; // Telegram rows
  QString jid;           // Jabber rows
  QString title;         // the name, or the section's title
  QString subtitle;
  bool subtitleIsOnline = false; // the subtitle is the green "Online"
  QString initials;
  std::optional<QString> avatarPath;
  bool isOnline = false;

  bool operator==(const ContactRow &) const = default;

  static ContactRow section(const QString &title);
  // "Online" in green under the name while the contact is online, else its username.
  static ContactRow telegram(const ContactChoice &contact);
  // Under the name: pendingText while the user's request waits, else the status message, else
  // the address.
  static ContactRow jabber(const JabberContact &contact, const QString &pendingText);
};

// The rows of a contact list for a QListView. A new list that differs only in some rows'
// content repaints those rows; one with other rows (added, removed, moved) is laid out anew.
class ContactRowModel : public QAbstractListModel {
  Q_OBJECT
public:
  static constexpr int rowRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  const QList<ContactRow> &rows() const { return rows_; }
  void setRows(const QList<ContactRow> &rows);
  const ContactRow &rowAt(int row) const { return rows_.at(row); }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  QList<ContactRow> rows_;
};

Q_DECLARE_METATYPE(ContactRow)
