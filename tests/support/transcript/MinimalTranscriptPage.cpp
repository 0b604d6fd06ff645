/*
 * Writes a small HTML transcript in one pass and builds the messages to fill it. Text from
 * messages is escaped as it is appended. Pictures are registered in the page's allow list while
 * the HTML is written, so the markup and the list that admits its URLs travel in the same returned
 * page.
 */
#include "support/transcript/MinimalTranscriptPage.h"

#include "core/DocumentAttachment.h"
#include "core/HtmlEscaping.h"
#include "transcript/TranscriptReactions.h"

TranscriptPage minimalTranscriptPage(const TranscriptPageRequest &request,
                                     const QString &headExtra) {
  TranscriptPage page;
  QString html =
      QStringLiteral(
          "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
          "body{margin:0;font:14px sans-serif;background:%1;color:%2}"
          "article{margin:8px;padding:8px;min-height:40px}.selected{outline:3px solid #ff9c2a}"
          "</style>")
          .arg(request.dark ? QStringLiteral("#111") : QStringLiteral("#fff"),
               request.dark ? QStringLiteral("#eee") : QStringLiteral("#111"));
  // Appended after the style's arg call, so a percent sign in headExtra is not taken for a place
  // marker.
  html += headExtra + QStringLiteral("</head><body><div id='transcript'>");
  for (const Message &message : request.chat.messages) {
    const QString id = HtmlEscaping::html(message.id);
    // The five values go in with one arg call, so a "%1" inside a name or text stays as written
    // instead of being filled by a later value. The search match is compared by the raw id, not
    // the escaped one.
    html +=
        QStringLiteral("<article id='m-%1' class='message %2%3'><b>%4</b><p>%5</p>")
            .arg(id, message.isOutgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"),
                 message.id == request.selectedSearchMessageID ? QStringLiteral(" selected")
                                                               : QString(),
                 HtmlEscaping::html(message.sender.name), HtmlEscaping::html(message.text));
    if (message.mediaPath)
      html += QStringLiteral("<img src='%1'>")
                  .arg(HtmlEscaping::html(page.allowList.allow(*message.mediaPath).toString()));
    if (message.documentName)
      html += DocumentAttachment::html(message, QStringLiteral("document"));
    html += TranscriptReactions::badges(message);
    html += QStringLiteral("<span class='actions'><button data-action='reply'>Reply</button>"
                           "</span></article>");
  }
  html += QStringLiteral("</div></body></html>");
  page.html = html;
  return page;
}

QList<Message> minimalTranscriptMessages(int count, int firstID) {
  QList<Message> messages;
  for (int index = 0; index < count; ++index) {
    Message message;
    message.id = QString::number(firstID + index);
    message.sender.name = index % 2 ? QStringLiteral("Me") : QStringLiteral("Ada");
    // Sides follow the index, not the id: with firstID 10, message 10 is Ada's and 11 is outgoing.
    // A count of zero gives an empty list.
    message.isOutgoing = index % 2;
    message.text = QStringLiteral("Message %1: a line of text long enough to wrap now and then "
                                  "in a transcript of ordinary width.")
                       .arg(message.id);
    messages << message;
  }
  return messages;
}
