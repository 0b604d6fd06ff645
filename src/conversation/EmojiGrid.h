#pragma once

#include "conversation/PictureGridView.h"

#include <QAbstractListModel>

class PictureLoader;

// The 8-column grid of the emoji pickers: one cell per emoji (its text) or per emoticon pack
// image (the picture, with its aliases as tooltip), as a list model painted by a delegate, so a
// category of hundreds costs only the cells in view.
class EmojiGridModel : public QAbstractListModel {
  Q_OBJECT
public:
  struct Cell {
    QString text;      // what a click inserts: the emoji, or the pack image's first alias
    QString imagePath; // a pack image's file; empty for an emoji
    QString toolTip;   // plain text; empty for none
  };
  enum Role { ImagePathRole = Qt::UserRole + 1, InsertTextRole };

  using QAbstractListModel::QAbstractListModel;
  void setCells(QList<Cell> cells);
  const QList<Cell> &cells() const { return cells_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<Cell> cells_;
};

class EmojiGridView : public PictureGridView {
  Q_OBJECT
public:
  static constexpr int columns = 8;
  static constexpr int cellSide = 34;
  static constexpr int spacing = 5;
  static constexpr int visibleHeight = 220;
  static constexpr qreal emojiPixelSize = 22;
  static constexpr int imagePadding = 3;

  EmojiGridView(PictureLoader &pictures, QWidget *parent = nullptr);
  EmojiGridModel &gridModel() { return model_; }

signals:
  // A cell was clicked; text is what it inserts.
  void chosen(const QString &text);

private:
  EmojiGridModel model_;
};
