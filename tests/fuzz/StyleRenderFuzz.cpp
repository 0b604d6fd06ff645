// A whole message style written from the input: its page template, header, footer, the message
// templates of both directions and its sheets (the input's pieces, in the order of styleFiles),
// rendered for a chat of four messages as the transcript renders it: template expansion, the
// messages, and the sheets flattened with their imports (the page takes them with its default
// variant, "Dark"; files written anew are never taken from the flattening's cache, so flattening
// them once more would only do the same work again).
#include "FuzzSupport.h"
#include "core/ChatModel.h"
#include "transcript/AdiumMessageStyle.h"
#include "transcript/AdiumMessageStyleRenderer.h"
#include "transcript/LocalMediaAllowList.h"

#include <QDateTime>
#include <QUuid>

namespace {

constexpr const char *styleFiles[] = {
    "Template.html",
    "Header.html",
    "Footer.html",
    "Incoming/Content.html",
    "Incoming/NextContent.html",
    "Outgoing/Content.html",
    "main.css",
    "Variants/Dark.css",
    "imported.css",
};

QString bundleFolder() {
  return fuzzsupport::scratchFolder() + QStringLiteral("/Render.quorvexview");
}

Chat chat() {
  User ada{QUuid::fromString(QStringLiteral("{0b8f7a44-52d4-4bde-9f3e-2f1c8f3f0e01}")),
           QStringLiteral("Ada <Lovelace>"), QStringLiteral("AL"), QColor(Qt::blue), std::nullopt};
  User me{QUuid::fromString(QStringLiteral("{0b8f7a44-52d4-4bde-9f3e-2f1c8f3f0e02}")),
          QStringLiteral("Me"), QStringLiteral("M"), QColor(Qt::red), std::nullopt};
  Chat result;
  result.id = QStringLiteral("100");
  result.title = QStringLiteral("Ada & friends");
  result.conversationTopic = QStringLiteral("%message% and %sender%");
  Message first;
  first.id = QStringLiteral("1");
  first.sender = ada;
  first.text = QStringLiteral("hello %sender% :) http://example.com/?a=1&b=2");
  first.timestamp = QStringLiteral("2024-01-02T03:04:05Z");
  Message second = first;
  second.id = QStringLiteral("2");
  second.text = QStringLiteral("<b>not bold</b>");
  second.reactions = {{QStringLiteral("\U0001F44D"), 2, true}};
  second.reply = MessageReply{QStringLiteral("Me"), QStringLiteral("the question")};
  Message third = first;
  third.id = QStringLiteral("3");
  third.sender = me;
  third.isOutgoing = true;
  third.deliveryState = MessageDeliveryState::sending;
  third.text = QStringLiteral("%time{%H:%M}% ${message}");
  Message fourth = third;
  fourth.id = QStringLiteral("4");
  fourth.documentPath = fuzzsupport::scratchFolder() + QStringLiteral("/doc.pdf");
  fourth.documentName = QStringLiteral("doc \"1\".pdf");
  result.messages = {first, second, third, fourth};
  return result;
}

} // namespace

void fuzzsupport::prepareTarget() {
  fuzzsupport::writeFile(bundleFolder() + QStringLiteral("/Contents/Info.plist"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>MessageViewVersion</key><integer>4</integer>"
                         "<key>CFBundleIdentifier</key><string>net.example.render</string>"
                         "<key>CFBundleName</key><string>Render</string>"
                         "<key>DefaultVariant</key><string>Dark</string>"
                         "<key>DefaultFontFamily</key><string>Serif</string>"
                         "<key>DefaultFontSize</key><integer>13</integer></dict></plist>");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString bundle = bundleFolder();
  const QString resources =
      bundle + u'/' + QLatin1String(AdiumMessageStyleBundle::resourcesPath) + u'/';
  const QList<QByteArray> files =
      fuzzsupport::pieces(fuzzsupport::bytes(data, size), qsizetype(std::size(styleFiles)));
  for (qsizetype i = 0; i < files.size(); ++i)
    fuzzsupport::writeFile(resources + QLatin1String(styleFiles[i]), files[i]);
  static const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(bundle);
  if (!style)
    fuzzsupport::fail("the fuzz style was not read");
  static const Chat messages = chat();
  LocalMediaAllowList allowed;
  AdiumMessageStyleRenderer::html(*style, messages, QString(), true, &allowed);
  AdiumMessageStyleRenderer::messagesHTML(*style, messages, QString(), &allowed);
  return 0;
}
