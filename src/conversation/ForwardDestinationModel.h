#pragma once

#include "core/ChatModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// The chats a message can be forwarded to, in the chat list's order: Telegram chats other than
// the source whose title holds the search text (ignoring letter case; an empty text keeps all).
class ForwardDestinationModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role {
    chatIDRole = Qt::UserRole + 1,
    previewRole,
    avatarTextRole,
    avatarSymbolRole,
    avatarPathRole,
  };

  ForwardDestinationModel(QString sourceChatID, QObject *parent = nullptr);

  void setChats(const QList<Chat> &chats);
  void setSearchText(const QString &text);
  const QList<Chat> &destinations() const { return destinations_; }

  static QList<Chat> destinations(const QList<Chat> &chats, const QString &sourceChatID,
                                  const QString &searchText);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  void refilter();

  QString sourceChatID_;
  QString searchText_;
  QList<Chat> chats_;
  QList<Chat> destinations_;
};

// Paints one destination row: the chat's avatar, its title at medium weight and its preview on
// one line below. Both texts are drawn as they are, never read as markup.
class ForwardDestinationDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int avatarSize = 42;
  static constexpr int spacing = 12;
  static constexpr int lineSpacing = 3;
  static constexpr int verticalPadding = 6;
  static constexpr int horizontalPadding = 10;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  QPixmap avatar(const QModelIndex &index, qreal devicePixelRatio) const;

  // Drawn once per look and screen; the sheet, and with it the cache, is short-lived.
  mutable QHash<QString, QPixmap> avatars_;
};
