#pragma once

#include "preferences/CardButton.h"
#include "transcript/AdiumMessageStyle.h"

class MessageViewSelection;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class StyleMark;

// The row of one installed message style in the Chat Views pane: its name and variant caption
// (a click inspects it), "Apply", the options menu of its variants and the delete button, which
// only names the style for the window's confirmation. Texts from the bundle are plain, and an
// "&" in them stays an "&" in the menu.
class InstalledStyleRow : public CardButton {
  Q_OBJECT
public:
  static constexpr int minimumRowHeight = 82;
  static constexpr auto captionPrefix = "Quorvex MessageView";

  InstalledStyleRow(const AdiumMessageStyle &style, MessageViewSelection &messageViews,
                    QWidget *parent = nullptr);

  const AdiumMessageStyle &style() const { return style_; }
  QString selection() const;
  // Reads the variant again (the caption) and shows inspection and activity.
  void refresh();
  // Shows inspection and activity only.
  void setMarks(bool inspected, bool active);
  bool isActive() const;

  QPushButton *applyButton() const { return apply_; }
  QToolButton *optionsButton() const { return options_; }
  QToolButton *deleteButton() const { return delete_; }
  // The options menu as it is when opened now.
  QMenu *optionsMenu();

private:
  void fillMenu();

  AdiumMessageStyle style_;
  MessageViewSelection &selection_;
  QLabel *caption_ = nullptr;
  StyleMark *active_ = nullptr;
  QPushButton *apply_ = nullptr;
  QToolButton *options_ = nullptr;
  QToolButton *delete_ = nullptr;
  QMenu *menu_ = nullptr;
};
