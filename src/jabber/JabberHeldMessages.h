#pragma once

#include "xmpp/XmlElement.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// Messages an ended connection handed on after its account went (signed out, another address
// signed in), kept by the account's address until its chats are back. They are then handed to
// the chats in turns of the event loop, so that a large backlog never holds the window, and the
// live connection's messages queue behind them meanwhile, in the order they came.
class JabberHeldMessages : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds kTurn{8};
  using Handler = std::function<void(const XmlElement &)>;
  // chatsAreFor: whether the chats shown are the address's (loaded, and its account's).
  JabberHeldMessages(std::function<bool(const QString &address)> chatsAreFor, Handler handle,
                     QObject *parent = nullptr);

  // A message an ended connection handed on for the address: handed on at once when its chats
  // are here and nothing held goes before it, else kept in order.
  void afterEnd(const QString &address, const XmlElement &message);
  // A message of the live connection: handed on at once unless released ones still go before it.
  void live(const QString &address, const XmlElement &message);
  // The address's chats are here: what waits for it is handed on from the next turn.
  void release(const QString &address);
  // Everything released is handed on now (the quit's last save follows).
  void handOnNow();

private:
  void scheduleTurn();
  void turn();
  // What was released, in order, for as long as within allows (all of it without a bound).
  void handOn(std::optional<std::chrono::milliseconds> within);
  // Whatever was released for an address whose chats went again waits for them again.
  bool keepBackIfGone();

  std::function<bool(const QString &)> chatsAreFor_;
  Handler handle_;
  QHash<QString, std::deque<XmlElement>> held_;
  std::optional<QString> releasing_;
  std::deque<XmlElement> ready_;
  bool turnDue_ = false;
};
