#include "core/SheetChrome.h"

#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

const QColor sheetChromeLightBackground = QColor::fromRgbF(0.94f, 0.94f, 0.96f);

} // namespace

namespace SheetChrome {

bool darkAppearance(const QWidget *widget) {
  return widget->palette().color(QPalette::WindowText).lightness() > 128;
}

QColor cardFill(const QWidget *widget) {
  return darkAppearance(widget) ? QColor::fromRgbF(darkCardWhite, darkCardWhite, darkCardWhite)
                                : QColor(Qt::white);
}

QColor sheetBackground(const QWidget *widget) {
  return darkAppearance(widget) ? widget->palette().color(QPalette::Window)
                                : sheetChromeLightBackground;
}

void paintSheetBackground(QWidget *sheet) {
  // Only the background is set here; a palette change made by this call must not loop.
  const QColor background = sheetBackground(sheet);
  sheet->setAutoFillBackground(true);
  if (sheet->palette().color(sheet->backgroundRole()) == background)
    return;
  QPalette palette = sheet->palette();
  palette.setColor(sheet->backgroundRole(), background);
  sheet->setPalette(palette);
}

QMessageBox *plainAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                        const QString &informativeText) {
  auto *box = new QMessageBox(icon, QString(), text, QMessageBox::NoButton, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(informativeText);
  if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
  }
  return box;
}

QLineEdit *cardField(const QString &objectName, const QString &title, const QString &placeholder,
                     int height, int textPixelSize) {
  auto *field = new QLineEdit;
  field->setObjectName(objectName);
  field->setAccessibleName(title);
  field->setPlaceholderText(placeholder);
  field->setFrame(false);
  field->setFixedHeight(height);
  field->setAttribute(Qt::WA_MacShowFocusRect, false);
  field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  QFont font = field->font();
  font.setPixelSize(textPixelSize);
  field->setFont(font);
  return field;
}

QPushButton *textButton(const QString &objectName, const QString &text) {
  auto *button = new QPushButton(text);
  button->setObjectName(objectName);
  button->setAccessibleName(text);
  button->setAutoDefault(false);
  return button;
}

QPushButton *capsuleButton(const QString &objectName, int height, int textPixelSize) {
  auto *button = new QPushButton;
  button->setObjectName(objectName);
  button->setFixedHeight(height);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont font = button->font();
  font.setPixelSize(textPixelSize);
  font.setWeight(QFont::Medium);
  button->setFont(font);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                     " border-radius: %2px; }"
                     "QPushButton:disabled { background-color: %3; }")
          .arg(SystemColors::accentBlue.name())
          .arg(height / 2)
          .arg(SystemColors::accentBlue.lighter(140).name()));
  return button;
}

} // namespace SheetChrome

SheetCloseButton::SheetCloseButton(QWidget *parent) : QToolButton(parent) {
  setFixedSize(SheetChrome::closeButtonSide, SheetChrome::closeButtonSide);
  setCursor(Qt::PointingHandCursor);
}

void SheetCloseButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SheetChrome::cardFill(window()));
  painter.drawEllipse(QRectF(rect()));
  const QColor ink =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  const qreal side = SheetChrome::closeSymbolSide;
  const QRectF symbol(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
  if (!SymbolIcon::paint(painter, symbol, QStringLiteral("xmark"), side, QFont::DemiBold, ink)) {
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = side / 4;
    painter.drawLine(symbol.topLeft() + QPointF(inset, inset),
                     symbol.bottomRight() - QPointF(inset, inset));
    painter.drawLine(symbol.topRight() + QPointF(-inset, inset),
                     symbol.bottomLeft() + QPointF(inset, -inset));
  }
}
