#include "transcript/TranscriptBridge.h"

#include "transcript/PageSignalBudget.h"
#include "transcript/TranscriptMainFrameScript.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptScripts.h"

#include <QFile>
#include <QJsonObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// In the application's world: defines the bridge object at once and forwards to the channel once
// it is connected, relayed posts marked as such. The object is frozen so that nothing swaps the
// application's end of it. Each post names the document it comes from by the address the
// document was loaded at, read as the document is created, before any of the page's scripts
// can change the address within the document.
constexpr auto transcriptBridgeShim = R"JS(
(() => {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.%1) return;
  const loadedAt = location.href;
  const waiting = [];
  let target = null;
  const send = (message, relayed) => {
    if (!target) waiting.push([message, relayed]);
    else if (relayed) target.postRelayed(message, loadedAt);
    else target.post(message, loadedAt);
  };
  const handler = Object.freeze({
    postMessage(message) { send(message, false); }
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({messageHandlers: Object.freeze({%1: handler})}),
    writable: false, configurable: false
  });
  if (%3) window.addEventListener('%2', (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch (error) { return; }
    send(message, true);
  }, true);
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.%1;
    for (const [message, relayed] of waiting.splice(0)) send(message, relayed);
  });
})();
)JS";

// In the page's own world: the same object, relaying each post as JSON text (objects of one
// world are not seen by another). On a page whose relayed posts are refused (an installed
// style's, whose scripts live in that world) the object takes posts and relays nothing, and the
// application's world listens for none: they never cross to the application to be refused there.
constexpr auto transcriptBridgeRelay = R"JS(
(() => {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.%1) return;
  const relay = Object.freeze({
    postMessage(message) {
      if (%3) window.dispatchEvent(new CustomEvent('%2', {detail: JSON.stringify(message)}));
    }
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({messageHandlers: Object.freeze({%1: relay})}),
    writable: false, configurable: false
  });
})();
)JS";

constexpr auto transcriptBridgeShimName = "quorvex-bridge";
constexpr auto transcriptBridgeRelayName = "quorvex-bridge-relay";

QString transcriptBridgeFilled(const char *script, TranscriptBridge::RelayedPosts relayed) {
  return QString::fromLatin1(script).arg(QLatin1String(TranscriptPageContract::bridgeName),
                                         QLatin1String(TranscriptBridge::relayEvent),
                                         relayed == TranscriptBridge::RelayedPosts::accepted
                                             ? QLatin1String("true")
                                             : QLatin1String("false"));
}

QString transcriptBridgeScriptSource(TranscriptBridge::RelayedPosts relayed) {
  QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  [[maybe_unused]] const bool opened = channelScript.open(QIODevice::ReadOnly);
  Q_ASSERT(opened);
  return QString::fromUtf8(channelScript.readAll()) + u'\n' +
         transcriptBridgeFilled(transcriptBridgeShim, relayed);
}

std::optional<QString> transcriptBridgeText(const QJsonObject &object, const char *key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString())
    return std::nullopt;
  return value.toString();
}

} // namespace

std::optional<TranscriptBridgeMessage> TranscriptBridgeMessage::from(const QJsonValue &body) {
  if (!body.isObject())
    return std::nullopt;
  const QJsonObject object = body.toObject();
  auto action = transcriptBridgeText(object, "action");
  if (!action)
    return std::nullopt;
  return TranscriptBridgeMessage{*action, transcriptBridgeText(object, "id"),
                                 transcriptBridgeText(object, "emoji")};
}

TranscriptBridge::TranscriptBridge(QWebEnginePage &page, QObject *parent)
    : QObject(parent), page_(page), channel_(new QWebChannel(this)) {
  channel_->registerObject(QLatin1String(TranscriptPageContract::bridgeName), this);
  page_.setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
  insertScripts();
}

void TranscriptBridge::insertScripts() {
  QWebEngineScriptCollection &scripts = page_.scripts();
  for (const char *name : {transcriptBridgeShimName, transcriptBridgeRelayName})
    for (const QWebEngineScript &script : scripts.find(QLatin1String(name)))
      scripts.remove(script);
  scripts.insert(TranscriptScripts::mainFrameScript(
      transcriptBridgeShimName, transcriptBridgeScriptSource(relayedPosts_),
      QWebEngineScript::DocumentCreation, QWebEngineScript::ApplicationWorld));
  scripts.insert(TranscriptScripts::mainFrameScript(
      transcriptBridgeRelayName, transcriptBridgeFilled(transcriptBridgeRelay, relayedPosts_),
      QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld));
}

void TranscriptBridge::setAcceptedPageUrl(const QUrl &url, RelayedPosts relayed) {
  acceptedPageUrl_ = url;
  // An empty URL hears nothing: the scripts stay as they are until a document is loaded.
  if (url.isEmpty() || relayed == relayedPosts_)
    return;
  relayedPosts_ = relayed;
  // For the document about to load.
  insertScripts();
}

void TranscriptBridge::post(const QJsonValue &body, const QString &document) {
  // What the application's own guard in the page counted comes from its world alone.
  const QJsonObject object = body.toObject();
  if (object.value(QLatin1String("action")).toString() ==
      QLatin1String(PageSignalBudget::countsAction)) {
    emit counted(object.value(QLatin1String("frames")).toInt(),
                 object.value(QLatin1String("selections")).toInt());
    return;
  }
  pass(body, document);
}

void TranscriptBridge::postRelayed(const QJsonValue &body, const QString &document) {
  if (relayedPosts_ == RelayedPosts::accepted)
    pass(body, document);
}

void TranscriptBridge::pass(const QJsonValue &body, const QString &document) {
  // Only the document the view loaded is heard: neither an earlier one whose posts arrive late
  // nor the notice. The document is named by where it was loaded, not by its address now, which
  // its scripts may change within it (a fragment, a history entry resolved against the style's
  // folder) while it stays the same document.
  if (acceptedPageUrl_.isEmpty() || QUrl(document).adjusted(QUrl::RemoveFragment) !=
                                        acceptedPageUrl_.adjusted(QUrl::RemoveFragment))
    return;
  if (auto message = TranscriptBridgeMessage::from(body))
    emit received(*message);
}
