#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

// The inline pictures of EmoticonPreviewText: a fixed square on the line, lowered below the
// baseline, the loaded image (a property of the object's format) fitted into it.
class EmoticonPreviewPicture : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  static constexpr int objectType = QTextFormat::UserObject + 1;
  static constexpr int imageProperty = QTextFormat::UserProperty + 1;

  using QObject::QObject;

  QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
  void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                  const QTextFormat &format) override;
};
