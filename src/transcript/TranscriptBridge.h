#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QWebEnginePage;
class QWebChannel;

// One message of the "pulse" bridge: a JSON object with the text keys "action", "id" and "emoji".
struct TranscriptBridgeMessage {
  QString action;
  std::optional<QString> id;
  std::optional<QString> emoji;

  bool operator==(const TranscriptBridgeMessage &) const = default;

  // None unless body is a JSON object whose "action" is a text; "id" and "emoji" only when texts.
  static std::optional<TranscriptBridgeMessage> from(const QJsonValue &body);
};

// The "pulse" bridge of a transcript page. Page scripts post to
// window.webkit.messageHandlers.pulse.postMessage, an object a shim defines before any of the
// page's own scripts run; it keeps what is posted until the web channel behind it is connected,
// then hands it over in order. Only posts from the page the view loaded are passed on.
class TranscriptBridge : public QObject {
  Q_OBJECT
public:
  // Publishes the bridge on page's web channel (main world) and adds the shim to its scripts.
  explicit TranscriptBridge(QWebEnginePage &page, QObject *parent = nullptr);

  // The page URL whose posts are accepted; an empty URL accepts none.
  void setAcceptedPageUrl(const QUrl &url);

  // Called through the web channel by the shim.
  Q_INVOKABLE void post(const QJsonValue &body);

signals:
  void received(const TranscriptBridgeMessage &message);

private:
  QWebEnginePage &page_;
  QWebChannel *channel_;
  QUrl acceptedPageUrl_;
};
