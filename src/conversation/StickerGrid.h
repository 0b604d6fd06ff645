#pragma once

#include "conversation/PictureGridView.h"
#include "core/ChatModel.h"

#include <QAbstractListModel>

class PictureLoader;

// The sticker picker's grid: 6 columns of 54 points, one cell per sticker of the session's
// current list, painted by a delegate from the sticker's still preview.
class StickerGridModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  // Resets only when the list differs from the one shown.
  void setStickers(const QList<StickerChoice> &stickers);
  const QList<StickerChoice> &stickers() const { return stickers_; }

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  QList<StickerChoice> stickers_;
};

class StickerGridView : public PictureGridView {
  Q_OBJECT
public:
  static constexpr int columns = 6;
  static constexpr int columnWidth = 54;
  static constexpr int columnSpacing = 6;
  static constexpr int rowSpacing = 8;
  static constexpr int previewSide = 48;

  StickerGridView(PictureLoader &pictures, QWidget *parent = nullptr);
  StickerGridModel &gridModel() { return model_; }

signals:
  void chosen(const StickerChoice &sticker);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  StickerGridModel model_;
};

// "Choose ", the emoji and " sticker": the cell's tooltip.
QString stickerCellToolTip(const StickerChoice &sticker);
