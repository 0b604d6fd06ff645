#pragma once

#include "preferences/CardButton.h"
#include "transcript/MessageViewStyle.h"

class StyleMark;
class StylePreview;

// The card of one built-in message style in the Chat Views pane: its sample conversation, its
// name with the "Dynamic" badge, its description and, while it is applied, "Active". Outlined in
// blue while it is inspected. A click only inspects it (the pane connects `clicked`).
class BuiltInStyleCard : public CardButton {
  Q_OBJECT
public:
  explicit BuiltInStyleCard(MessageViewStyle style, QWidget *parent = nullptr);

  MessageViewStyle style() const { return style_; }
  QString selection() const { return MessageViewStyles::rawValue(style_); }
  // Shows the card's state: inspected (the outline) and active (the mark).
  void setMarks(bool inspected, bool active);
  bool isActive() const;

  // The description of a built-in style, "Replaced by a dynamic day and night style" for an
  // earlier one and the installed-style entry's own.
  static QString description(MessageViewStyle style);

private:
  MessageViewStyle style_;
  StyleMark *active_ = nullptr;
};
