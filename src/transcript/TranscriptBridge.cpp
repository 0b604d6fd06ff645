#include "transcript/TranscriptBridge.h"

#include "transcript/TranscriptPageContract.h"

#include <QFile>
#include <QJsonObject>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Defines the bridge object at once and forwards to the channel once it is connected. The
// object is frozen so that nothing on the page swaps the application's end of it.
constexpr auto transcriptBridgeShim = R"JS(
(() => {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.%1) return;
  const waiting = [];
  let target = null;
  const handler = Object.freeze({
    postMessage(message) {
      if (target) target.post(message); else waiting.push(message);
    }
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({messageHandlers: Object.freeze({%1: handler})}),
    writable: false, configurable: false
  });
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.%1;
    for (const message of waiting.splice(0)) target.post(message);
  });
})();
)JS";

QString transcriptBridgeScriptSource() {
  QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  [[maybe_unused]] const bool opened = channelScript.open(QIODevice::ReadOnly);
  Q_ASSERT(opened);
  return QString::fromUtf8(channelScript.readAll()) + u'\n' +
         QString::fromLatin1(transcriptBridgeShim)
             .arg(QLatin1String(TranscriptPageContract::bridgeName));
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
  page_.setWebChannel(channel_, QWebEngineScript::MainWorld);

  QWebEngineScript shim;
  shim.setName(QStringLiteral("quorvex-bridge"));
  shim.setSourceCode(transcriptBridgeScriptSource());
  shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
  shim.setWorldId(QWebEngineScript::MainWorld);
  shim.setRunsOnSubFrames(false);
  page_.scripts().insert(shim);
}

void TranscriptBridge::setAcceptedPageUrl(const QUrl &url) {
  acceptedPageUrl_ = url;
}

void TranscriptBridge::post(const QJsonValue &body) {
  // The channel belongs to whatever document the page holds now; a page that is not ours (or
  // not ours any more) gets nothing from the application.
  if (acceptedPageUrl_.isEmpty() || page_.url() != acceptedPageUrl_)
    return;
  if (auto message = TranscriptBridgeMessage::from(body))
    emit received(*message);
}
