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
#include "transcript/TranscriptDOMUpdate.h"
#include "transcript/TranscriptLinkDetector.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptReactions.h"
#include "transcript/TranscriptReply.h"
#include "transcript/WrittenMessagePlaces.h"

#include <QFileInfo>
#include <QHash>
#include <utility>

namespace {

constexpr auto builtInPageUndisplayable = "This picture cannot be shown";
// A picture the engine cannot show (a HEIC photo no image plugin reads, a damaged file) says so
// in its place.
constexpr auto builtInPageUndisplayableHandler =
    "this.replaceWith(Object.assign(document.createElement('div'),"
    "{className:'quorvex-undisplayable',textContent:'%1'}))";

// An avatar the engine cannot show (a HEIC picture no image plugin reads, a damaged file) gives
// way to the initials, as where there is none.
constexpr auto builtInPageAvatarFailedHandler =
    "this.replaceWith(Object.assign(document.createElement(&quot;span&quot;),"
    "{textContent:this.alt}))";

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

BuiltInTranscriptPageWriter::BuiltInTranscriptPageWriter(BuiltInTranscriptPageRequest request,
                                                         BuiltInTranscriptWrittenMessages *written)
    : request_(std::move(request)), written_(written) {}

QString BuiltInTranscriptPageWriter::filesState(const Message &message) const {
  QString state;
  const auto add = [&state](const QString &path) {
    const QFileInfo file(path);
    state += path + u'\n';
    if (file.isFile() && file.isReadable())
      state += QString::number(file.size()) + u' ' +
               QString::number(file.lastModified().toMSecsSinceEpoch());
    state += u'\n';
  };
  if (message.mediaPath)
    add(*message.mediaPath);
  if (message.isOutgoing && !request_.profileAvatarPath.isEmpty())
    add(request_.profileAvatarPath);
  else if (message.sender.avatarPath)
    add(*message.sender.avatarPath);
  return state;
}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::page() {
  return page(messages());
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
  return {html, allowed_, {}};
}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::messages() {
  BuiltInTranscriptPage written = messagePieces();
  written.html =
      containerStart() + TranscriptDOMUpdate::joinedPieces(written.pieces) + containerEnd();
  return written;
}

QString BuiltInTranscriptPageWriter::containerStart() {
  return QStringLiteral("<div id=\"") + QLatin1String(TranscriptPageContract::containerID) +
         QStringLiteral("\">");
}

QString BuiltInTranscriptPageWriter::containerEnd() {
  return QStringLiteral("</div>");
}

BuiltInTranscriptPage BuiltInTranscriptPageWriter::messagePieces() {
  allowed_ = {};
  BuiltInTranscriptPage written;
  const QList<Message> &messages = request_.chat.messages;
  written.pieces.reserve(messages.size());
  QList<QString> files;
  files.reserve(messages.size());
  QList<LocalMediaAllowList> allowed;
  allowed.reserve(messages.size());
  // What the emoticons are drawn with goes into every message.
  const qint64 revision = EmoticonPackManager::shared().revision();
  const bool reuse =
      written_ && written_->chatID == request_.chat.id && written_->emoticonRevision == revision;
  const QList<Message> noMessages;
  const QList<Message> &before = reuse ? written_->messages : noMessages;
  WrittenMessagePlaces places(before);
  const std::optional<QString> &selectedID = request_.selectedSearchMessageID;
  LocalMediaAllowList pageFiles;
  for (const Message &message : messages) {
    const bool selected = selectedID == message.id;
    QString state = filesState(message);
    if (const qsizetype at = places.find(message.id); at >= 0) {
      if ((written_->selectedSearchMessageID == message.id) == selected &&
          written_->files[at] == state && before[at] == message) {
        written.pieces.append(written_->pieces[at]);
        files.append(std::move(state));
        allowed.append(written_->allowed[at]);
        pageFiles.unite(allowed.last());
        continue;
      }
    }
    allowed_ = {};
    written.pieces.append({message.id, messageHTML(message)});
    files.append(std::move(state));
    allowed.append(allowed_);
    pageFiles.unite(allowed_);
  }
  allowed_ = pageFiles;
  written.allowList = allowed_;
  if (written_) {
    written_->chatID = request_.chat.id;
    written_->emoticonRevision = revision;
    written_->selectedSearchMessageID = selectedID;
    written_->messages = messages;
    written_->pieces = written.pieces;
    written_->files = std::move(files);
    written_->allowed = std::move(allowed);
  }
  return written;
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

QString BuiltInTranscriptPageWriter::avatarHTML(const User &user, bool outgoing) {
  std::optional<QString> path = user.avatarPath;
  if (outgoing && !request_.profileAvatarPath.isEmpty())
    path = request_.profileAvatarPath;
  const QString initials = HtmlEscaping::html(user.initials);
  if (path) {
    if (const std::optional<QString> address = pictureAddress(*path))
      return QStringLiteral("<img src='") + *address + QStringLiteral("' alt='") + initials +
             QStringLiteral("' onerror='") + QLatin1String(builtInPageAvatarFailedHandler) +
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
      const std::optional<QString> address = pictureAddress(path);
      if (!address)
        return QString();
      return QStringLiteral("<img class='media' src='") + *address + QStringLiteral("' onerror='") +
             HtmlEscaping::html(QString::fromLatin1(builtInPageUndisplayableHandler)
                                    .arg(QLatin1String(builtInPageUndisplayable))) +
             QStringLiteral("'>");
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
                 : StickerPlaybackHTML::frame(message, &allowed_);
      break;
    }
  }
  if (message.documentName)
    html += DocumentAttachment::html(message, QStringLiteral("document"));
  return html;
}

std::optional<QString> BuiltInTranscriptPageWriter::pictureAddress(const QString &path) {
  // Read, converted where the engine does not show its format (TIFF, HEIC) and decoded off the
  // app's main thread, through the scheme: nothing of the file is read here.
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable() || file.size() == 0)
    return std::nullopt;
  return HtmlEscaping::html(allowed_.allow(path).toString(QUrl::FullyEncoded));
}

TranscriptPageWriter BuiltInTranscriptPageWriter::writer() {
  // The container last written, kept for the whole page of the same request only: taken by the
  // next write whatever it is.
  struct Written {
    TranscriptPageRequest request;
    BuiltInTranscriptPage container;
  };
  auto last = std::make_shared<std::optional<Written>>();
  auto messages = std::make_shared<BuiltInTranscriptWrittenMessages>();
  return [last, messages](const TranscriptPageRequest &request) {
    std::optional<Written> written = std::exchange(*last, std::nullopt);
    BuiltInTranscriptPageRequest builtIn;
    builtIn.chat = request.chat;
    builtIn.style = MessageViewStyles::fromRawValue(request.style)
                        .value_or(MessageViewStyle::nightShiftMoonstone);
    builtIn.dark = request.dark;
    builtIn.profileAvatarPath = request.profileAvatarPath;
    builtIn.selectedSearchMessageID = request.selectedSearchMessageID;
    BuiltInTranscriptPageWriter writer(std::move(builtIn), messages.get());
    if (request.scope == TranscriptPageScope::messagesOnly) {
      BuiltInTranscriptPage page = writer.messagePieces();
      *last = Written{request, page};
      TranscriptPage container;
      container.allowList = std::move(page.allowList);
      container.pieces = std::move(page.pieces);
      container.containerStart = containerStart();
      container.containerEnd = containerEnd();
      return container;
    }
    TranscriptPageRequest asContainer = request;
    asContainer.scope = TranscriptPageScope::messagesOnly;
    BuiltInTranscriptPage page;
    if (written && written->request == asContainer) {
      written->container.html = containerStart() +
                                TranscriptDOMUpdate::joinedPieces(written->container.pieces) +
                                containerEnd();
      page = writer.page(written->container);
    } else {
      page = writer.page();
    }
    return TranscriptPage{std::move(page.html), std::move(page.allowList), std::nullopt, {}};
  };
}
