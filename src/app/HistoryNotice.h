#pragma once

#include "app/FloatingNotice.h"

class IRCConnectionManager;
class JabberSession;
class QLabel;

// The stored history that could not be read, at the bottom of the main layout: the Jabber
// session's sentence when it has one, else the IRC sessions', exactly as worded. It has no close
// button; it goes when both sentences do.
class HistoryNotice : public FloatingNotice {
  Q_OBJECT
public:
  static constexpr int edgeDistance = 20;
  static constexpr int inset = 12;
  static constexpr qreal radius = 8;

  HistoryNotice(JabberSession &jabber, IRCConnectionManager &irc, QWidget *host);

  QLabel *label() const { return label_; }

protected:
  qreal cornerRadius() const override { return radius; }

private:
  void refresh();

  JabberSession &jabber_;
  IRCConnectionManager &irc_;
  QLabel *label_ = nullptr;
};
