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

// The "pulse" bridge of a transcript page. It lives in the application's own world
// (QWebEngineScript::ApplicationWorld), which shares the page's document but none of its
// scripts' objects: the application's page scripts there post to
// window.webkit.messageHandlers.pulse.postMessage, an object a shim defines before anything
// runs; it keeps what is posted until the web channel behind it is connected, then hands it over
// in order. The page's own world gets an object of the same name that relays its posts as DOM
// events; those arrive marked as relayed and count only on a page that accepts them (the
// built-in page, whose markup is the application's alone). On an installed style's page, whose
// scripts share that world, the relay is closed in the page itself: its posts never cross to be
// refused here. Only posts from the document the view loaded are passed on,
// whatever its scripts made of its address since.
class TranscriptBridge : public QObject {
  Q_OBJECT
public:
  // Whether posts relayed from the page's own world are passed on.
  enum class RelayedPosts { refused, accepted };
  // The DOM event (on window) that carries a post of the page's own world, as JSON text, to the
  // application's world.
  static constexpr auto relayEvent = "quorvex-pulse-relay";

  // Publishes the bridge on page's web channel in the application's world and adds both shims
  // to its scripts.
  explicit TranscriptBridge(QWebEnginePage &page, QObject *parent = nullptr);

  // The page URL whose posts are accepted, and whether its relayed posts are (for the document
  // loaded next: set before its load); an empty URL accepts none.
  void setAcceptedPageUrl(const QUrl &url, RelayedPosts relayed = RelayedPosts::refused);

  // Called through the web channel by the shim: a post of the application's world, or one it
  // relays from the page's own world, from the document loaded at document.
  Q_INVOKABLE void post(const QJsonValue &body, const QString &document);
  Q_INVOKABLE void postRelayed(const QJsonValue &body, const QString &document);

signals:
  void received(const TranscriptBridgeMessage &message);
  // The application's guard in the page counted so many frames loaded and selection changes.
  void counted(int frames, int selections);

private:
  void pass(const QJsonValue &body, const QString &document);
  // Both shims, as the relayed posts of the next document are taken.
  void insertScripts();

  QWebEnginePage &page_;
  QWebChannel *channel_;
  QUrl acceptedPageUrl_;
  RelayedPosts relayedPosts_ = RelayedPosts::refused;
};
