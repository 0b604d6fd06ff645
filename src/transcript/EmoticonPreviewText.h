#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>

class EmoticonPackManager;
class QTextDocument;

// One short text, such as a chat row's last-message preview, with its emoticon shortcuts drawn
// inline as the chosen pack's pictures, sized to the line. Text pieces are shown verbatim,
// never read as markup; a picture that cannot be loaded shows its shortcut as typed. Rebuilt
// whenever the manager announces a change; another text or revision is a new view. Assistive
// technologies read the text as typed.
class EmoticonPreviewText : public QWidget {
  Q_OBJECT
public:
  // The inline picture's side and how far it sits below the baseline, in device-independent
  // pixels.
  static constexpr qreal pictureSide = 16;
  static constexpr qreal pictureLowering = 3;

  EmoticonPreviewText(const QString &text, qint64 revision, EmoticonPackManager &manager,
                      QWidget *parent = nullptr);
  ~EmoticonPreviewText() override;

  const QString &text() const { return text_; }
  qint64 revision() const { return revision_; }
  // The rendered content: each picture is one object character.
  const QTextDocument &document() const { return *document_; }

  // Where a picture of pictureSize is drawn in area: scaled to fit with its aspect ratio kept,
  // centred; a side of one pixel or less counts as one.
  static QRectF fittedRect(const QRectF &area, const QSizeF &pictureSize);
  // Writes text into an empty document whose layout has a picture handler registered: text
  // pieces verbatim, shortcuts as the pack's pictures (or as typed when one cannot be loaded).
  // Answers whether any picture was written.
  static bool write(QTextDocument &document, const QString &text,
                    const EmoticonPackManager &manager);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void rebuild();

  const QString text_;
  const qint64 revision_;
  EmoticonPackManager &manager_;
  // Declared first: the document's layout draws through it until the document is gone.
  std::unique_ptr<QObject> pictureHandler_;
  std::unique_ptr<QTextDocument> document_;
};
