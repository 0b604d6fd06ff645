/*
 * Turns Telegram and Jabber contacts into rows of one common shape and serves them to a list view.
 * The rows are built by the ContactRow functions, handed over as a whole list to setRows(), and
 * read back one at a time through data(). setRows() compares the new list with the held one, so a
 * change of content alone avoids a model reset, which would drop the view's selection.
 */
#include "app/ContactRowModel.h"

ContactRow ContactRow::section(const QString &title) {
  ContactRow row;
  row.kind = Kind::section;
  row.title = title;
  return row;
}

ContactRow ContactRow::telegram(const ContactChoice &contact) {
  ContactRow row;
  row.kind = Kind::telegram;
  row.telegramID = contact.id;
  row.title = contact.name;
  row.subtitle = contact.isOnline ? QObject::tr("Online") : contact.username;
  row.subtitleIsOnline = contact.isOnline;
  row.initials = contact.initials;
  row.avatarPath = contact.avatarPath;
  row.isOnline = contact.isOnline;
  return row;
}

ContactRow ContactRow::jabber(const JabberContact &contact, const QString &pendingText) {
  ContactRow row;
  row.kind = Kind::jabber;
  row.jid = contact.jid;
  row.title = contact.displayName;
  row.subtitle = contact.subscriptionPending        ? pendingText
                 : !contact.statusMessage.isEmpty() ? contact.statusMessage
                                                    : contact.jid;
  // avatarPath stays unset, so the row's avatar is made from the initials.
  row.initials = contact.initials();
  row.isOnline = contact.isOnline;
  return row;
}

namespace {

// Decides whether two rows stand for the same entry, whatever else changed: a renamed contact
// keeps its identity, while a section, having no id, is known by its title.
bool sameContactRowIdentity(const ContactRow &a, const ContactRow &b) {
  return a.kind == b.kind && a.telegramID == b.telegramID && a.jid == b.jid &&
         (a.kind != ContactRow::Kind::section || a.title == b.title);
}

} // namespace

void ContactRowModel::setRows(const QList<ContactRow> &rows) {
  if (rows == rows_)
    return;
  const bool sameIdentities =
      rows.size() == rows_.size() &&
      std::equal(rows.begin(), rows.end(), rows_.begin(), sameContactRowIdentity);
  if (!sameIdentities) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i])
      continue;
    rows_[i] = rows[i];
    // Sent without a list of roles, which tells the view that all of the row's data may have
    // changed.
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

int ContactRowModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ContactRowModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size())
    return {};
  const ContactRow &row = rows_.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return row.title;
  case Qt::AccessibleDescriptionRole:
    return row.subtitle;
  case rowRole:
    return QVariant::fromValue(row);
  default:
    return {};
  }
}

Qt::ItemFlags ContactRowModel::flags(const QModelIndex &index) const {
  if (!index.isValid() || index.row() >= rows_.size())
    return Qt::NoItemFlags;
  // Without the selectable flag a section title cannot become the selected row.
  if (rows_.at(index.row()).kind == ContactRow::Kind::section)
    return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
