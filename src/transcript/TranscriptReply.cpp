/*
 * Builds the HTML of the quotation shown above a reply, or an empty string when there is none. The
 * author's name goes in escaped, while the quoted text passes through DrawnMessageText and then
 * SmileyRenderer.
 */
#include "transcript/TranscriptReply.h"

#include "core/ChatModel.h"
#include "core/HtmlEscaping.h"
#include "transcript/DrawnMessageText.h"
#include "transcript/EmojiFontFace.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/SmileyRenderer.h"

namespace TranscriptReply {

QString html(const Message &message) {
  if (!message.reply)
    return {};
  // Only the drawn part is rendered between the quotation marks; noticeHTML gets the whole result
  // and its markup follows the closing mark, so it doesn't read as the quoted words.
  const DrawnMessageText::Part quoted = DrawnMessageText::of(message.reply->text);
  return QStringLiteral(
             "<blockquote class='quorvex-reply' aria-label='Quoted message' "
             "style='display:block;margin:6px 0 10px;padding:8px 10px;border:0;border-left:3px "
             "solid #7882d8;border-radius:5px;background:rgba(128,128,128,0.10);color:inherit;"
             "text-align:left;overflow-wrap:anywhere;white-space:normal'>\n"
             "<div style='font-size:0.85em;font-weight:600;margin-bottom:4px'>") +
         HtmlEscaping::html(message.reply->author) +
         QStringLiteral("</div>\n<div style='white-space:pre-wrap'>\u201C") +
         SmileyRenderer::html(quoted.drawn, EmoticonPackManager::shared(), EmojiFontFace::html) +
         QStringLiteral("\u201D") + DrawnMessageText::noticeHTML(quoted) +
         QStringLiteral("</div>\n</blockquote>");
}

} // namespace TranscriptReply
