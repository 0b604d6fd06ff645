#include "transcript/BuiltInTranscriptPage.h"

#include "core/DocumentAttachment.h"
#include "core/HtmlEscaping.h"
#include "transcript/BuiltInTranscriptStyleSheets.h"
#include "transcript/DrawnMessageText.h"
#include "transcript/EmojiFontFace.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/PageColourScheme.h"
#include "transcript/SmileyRenderer.h"
#include "transcript/StickerPlaybackHTML.h"
#include "transcript/TranscriptLinkDetector.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptReactions.h"
#include "transcript/TranscriptReply.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <utility>

namespace {

// The first bytes of each picture format the page tells apart, with its MIME type.
struct BuiltInPageSignature {
  QByteArrayView bytes;
  const char *type;
};

const BuiltInPageSignature builtInPageSignatures[] = {
    {QByteArrayView("\x89PNG", 4), "image/png"}, {QByteArrayView("\xFF\xD8\xFF", 3), "image/jpeg"},
    {QByteArrayView("GIF8", 4), "image/gif"},    {QByteArrayView("II*\0", 4), "image/tiff"},
    {QByteArrayView("MM\0*", 4), "image/tiff"},
};

constexpr auto builtInPageTiff = "image/tiff";
constexpr auto builtInPageHeic = "image/heic";
constexpr auto builtInPageUndisplayable =
    "<div class='quorvex-undisplayable'>This picture cannot be shown</div>";

// The delivery mark of an outgoing message.
QString builtInPageTicks(MessageDeliveryState state) {
  switch (state) {
  case MessageDeliveryState::failed:
    return QStringLiteral("Not sent");
  case MessageDeliveryState::none:
    return {};
  case MessageDeliveryState::sending:
    return QStringLiteral("Sending\u2026");
  case MessageDeliveryState::sent:
    return QStringLiteral("\u2713");
  case MessageDeliveryState::read:
    return QStringLiteral("\u2713\u2713");
  }
  return {};
}

// One action button: the click posts the action and the message id through the bridge.
QString builtInPageActionButton(const char *action, const char *label, const QString &id,
                                const char *cssClass = nullptr) {
  const QString handler = QStringLiteral("act('") + QLatin1String(action) + QStringLiteral("',") +
                          HtmlEscaping::scriptString(id) + QStringLiteral(")");
  return QStringLiteral("<button") +
         (cssClass ? QStringLiteral(" class='") + QLatin1String(cssClass) + u'\'' : QString()) +
         QStringLiteral(" onclick='") + HtmlEscaping::html(handler) + QStringLiteral("'>") +
         QLatin1String(label) + QStringLiteral("</button>");
}

QString builtInPageSmileys(const QString &text) {
  return SmileyRenderer::html(text, EmoticonPackManager::shared(), EmojiFontFace::html);
}

} // namespace

BuiltInTranscriptPageWriter::BuiltInTranscriptPageWriter(BuiltInTranscriptPageRequest request)
    : request_(std::move(request)) {}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::page() {
  allowed_ = {};
  const QString container = containerHTML();
  return page({container, allowed_});
}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::page(const BuiltInTranscriptPage &container) {
  allowed_ = container.allowList;
  QString html = QStringLiteral("<!doctype html><html>") +
                 QLatin1String(TranscriptPageContract::headTag) +
                 QStringLiteral("<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
                                "content=\"width=device-width,initial-scale=1\">\n<style>");
  html += BuiltInTranscriptStyleSheets::base() + themeCSS();
  html += QStringLiteral("</style></head>\n<body>") + container.html;
  html += QStringLiteral("\n<script>\nfunction act(action,id,emoji){webkit.messageHandlers."
                         "pulse.postMessage({action:action,id:id,emoji:emoji||''});}\n"
                         "</script></body></html>");
  return {html, allowed_};
}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::messages() {
  allowed_ = {};
  QString html = containerHTML();
  return {html, allowed_};
}

QString BuiltInTranscriptPageWriter::containerHTML() {
  QString html = QStringLiteral("<div id=\"") + QLatin1String(TranscriptPageContract::containerID) +
                 QStringLiteral("\">");
  for (const Message &message : request_.chat.messages)
    html += messageHTML(message);
  return html + QStringLiteral("</div>");
}

QString BuiltInTranscriptPageWriter::messageHTML(const Message &message) {
  QString classes = QStringLiteral("message ") +
                    (message.isOutgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"));
  if (request_.selectedSearchMessageID == message.id)
    classes += QStringLiteral(" selected");
  const QString time =
      QStringLiteral("<time>") + HtmlEscaping::html(message.timestamp) + QStringLiteral("</time>");
  QString html = QStringLiteral("<article class='") + classes + QStringLiteral("' id='") +
                 QLatin1String(TranscriptPageContract::messageIDPrefix) +
                 HtmlEscaping::html(message.id) + QStringLiteral("'>\n");
  html += QStringLiteral("  <div class='avatar'>") +
          avatarHTML(message.sender, message.isOutgoing) + QStringLiteral("</div>\n");
  html += QStringLiteral("  <div class='bubble'>\n");
  html += QStringLiteral("    <div class='senderbar'><span>") +
          HtmlEscaping::html(message.sender.name) + QStringLiteral("</span>") + time +
          QStringLiteral("</div>\n");
  html += QStringLiteral("    ") + TranscriptReply::html(message) + u'\n';
  const DrawnMessageText::Part text = DrawnMessageText::of(message.text);
  html += QStringLiteral("    ") + mediaHTML(message) + QStringLiteral("<div class='text'>") +
          linkify(text.drawn) + DrawnMessageText::noticeHTML(text) + QStringLiteral("</div>\n");
  html += QStringLiteral("    <div class='meta'>") + time +
          QStringLiteral(" <span class='ticks'>") +
          (message.isOutgoing ? builtInPageTicks(message.deliveryState) : QString()) +
          QStringLiteral("</span></div>\n");
  html += QStringLiteral("    ") + TranscriptReactions::badges(message) + u'\n';
  html += QStringLiteral("    ");
  if (!ChatIds::isJabber(request_.chat.id) && !ChatIds::isIRC(request_.chat.id)) {
    html += QStringLiteral("<div class='") + QLatin1String(TranscriptPageContract::actionsClass) +
            QStringLiteral("'>") + builtInPageActionButton("reply", "Reply", message.id) +
            builtInPageActionButton("forward", "Forward", message.id);
    if (message.isOutgoing && !message.mediaPath && !message.documentName)
      html += builtInPageActionButton("edit", "Edit", message.id);
    html += builtInPageActionButton("delete", "Delete", message.id, "danger") +
            QStringLiteral("</div>");
  }
  return html + QStringLiteral("\n  </div>\n</article>");
}

QString BuiltInTranscriptPageWriter::themeCSS() const {
  return BuiltInTranscriptStyleSheets::theme(request_.style, request_.dark) +
         PageColourScheme::rule(request_.dark);
}

QString BuiltInTranscriptPageWriter::avatarHTML(const User &user, bool outgoing) const {
  std::optional<QString> path = user.avatarPath;
  if (outgoing && !request_.profileAvatarPath.isEmpty())
    path = request_.profileAvatarPath;
  const QString initials = HtmlEscaping::html(user.initials);
  if (path) {
    if (const BuiltInTranscriptPicture picture = embeddedImage(*path);
        picture.kind == BuiltInTranscriptPicture::Kind::image)
      return QStringLiteral("<img src='") + picture.dataUrl + QStringLiteral("' alt='") + initials +
             QStringLiteral("'>");
  }
  return QStringLiteral("<span>") + initials + QStringLiteral("</span>");
}

QString BuiltInTranscriptPageWriter::linkify(const QString &text) {
  QString html;
  qsizetype done = 0;
  for (const TranscriptLinkDetector::Link &link : TranscriptLinkDetector::links(text)) {
    html += builtInPageSmileys(text.sliced(done, link.start - done));
    const QString written = HtmlEscaping::html(text.sliced(link.start, link.length));
    html += QStringLiteral("<a href='") +
            HtmlEscaping::html(link.url.toString(QUrl::FullyEncoded)) + QStringLiteral("'>") +
            written + QStringLiteral("</a>");
    done = link.start + link.length;
  }
  html += builtInPageSmileys(text.sliced(done));
  html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return html;
}

QString BuiltInTranscriptPageWriter::mediaHTML(const Message &message) {
  QString html;
  if (message.mediaPath && message.mediaKind) {
    const QString &path = *message.mediaPath;
    const auto schemeUrl = [&] {
      return HtmlEscaping::html(allowed_.allow(path).toString(QUrl::FullyEncoded));
    };
    const auto picture = [&] {
      const BuiltInTranscriptPicture embedded = embeddedImage(path);
      if (embedded.kind == BuiltInTranscriptPicture::Kind::image)
        return QStringLiteral("<img class='media' src='") + embedded.dataUrl + QStringLiteral("'>");
      if (embedded.kind == BuiltInTranscriptPicture::Kind::undisplayable)
        return QString::fromLatin1(builtInPageUndisplayable);
      return QString();
    };
    switch (*message.mediaKind) {
    case MessageMediaKind::video:
    case MessageMediaKind::animation:
      html = QStringLiteral("<video class='media' controls src='") + schemeUrl() +
             QStringLiteral("'></video>");
      break;
    case MessageMediaKind::voice:
    case MessageMediaKind::audio:
      html = QStringLiteral("<audio controls src='") + schemeUrl() + QStringLiteral("'></audio>");
      break;
    case MessageMediaKind::photo:
      html = picture();
      break;
    case MessageMediaKind::sticker:
      html = message.stickerFormat == StickerFormat::webp
                 ? picture()
                 : StickerPlaybackHTML::frame(path, message.stickerFormat);
      break;
    }
  }
  if (message.documentName)
    html += DocumentAttachment::html(message, QStringLiteral("document"));
  return html;
}

QByteArray BuiltInTranscriptPageWriter::sniffedImageType(const QByteArray &data) {
  const QByteArrayView head = QByteArrayView(data).first(qMin<qsizetype>(data.size(), 12));
  for (const BuiltInPageSignature &signature : builtInPageSignatures)
    if (head.startsWith(signature.bytes))
      return signature.type;
  if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8).startsWith("WEBP"))
    return "image/webp";
  if (head.size() >= 12 && head.sliced(4).startsWith("ftyp"))
    return builtInPageHeic;
  return "image/jpeg";
}

BuiltInTranscriptPicture BuiltInTranscriptPageWriter::embeddedImage(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray data = file.readAll();
  if (data.isEmpty())
    return {};
  QByteArray type = sniffedImageType(data);
  if (type == builtInPageTiff || type == builtInPageHeic) {
    // The web view shows neither; Qt's image plugins may read them.
    const QImage image = QImage::fromData(data);
    if (image.isNull())
      return {BuiltInTranscriptPicture::Kind::undisplayable, {}};
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    data = png.data();
    type = "image/png";
  }
  return {BuiltInTranscriptPicture::Kind::image, QStringLiteral("data:") + QLatin1String(type) +
                                                     QStringLiteral(";base64,") +
                                                     QLatin1String(data.toBase64())};
}

TranscriptPageWriter BuiltInTranscriptPageWriter::writer() {
  // The container last written, kept for the whole page of the same request only: taken by the
  // next write whatever it is.
  struct Written {
    TranscriptPageRequest request;
    BuiltInTranscriptPage container;
  };
  auto last = std::make_shared<std::optional<Written>>();
  return [last](const TranscriptPageRequest &request) {
    std::optional<Written> written = std::exchange(*last, std::nullopt);
    BuiltInTranscriptPageRequest builtIn;
    builtIn.chat = request.chat;
    builtIn.style = MessageViewStyles::fromRawValue(request.style)
                        .value_or(MessageViewStyle::nightShiftMoonstone);
    builtIn.dark = request.dark;
    builtIn.profileAvatarPath = request.profileAvatarPath;
    builtIn.selectedSearchMessageID = request.selectedSearchMessageID;
    BuiltInTranscriptPageWriter writer(std::move(builtIn));
    if (request.scope == TranscriptPageScope::messagesOnly) {
      BuiltInTranscriptPage page = writer.messages();
      *last = Written{request, page};
      return TranscriptPage{std::move(page.html), std::move(page.allowList), std::nullopt};
    }
    TranscriptPageRequest asContainer = request;
    asContainer.scope = TranscriptPageScope::messagesOnly;
    BuiltInTranscriptPage page = written && written->request == asContainer
                                     ? writer.page(written->container)
                                     : writer.page();
    return TranscriptPage{std::move(page.html), std::move(page.allowList), std::nullopt};
  };
}
