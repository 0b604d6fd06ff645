/*
 * Supplies the fixed list of emoji and turns a message's reactions into HTML buttons. Emoji and id
 * are escaped before they enter the markup, and each button carries both as data attributes.
 */
#include "transcript/TranscriptReactions.h"

#include "core/HtmlEscaping.h"

namespace TranscriptReactions {

// Built on the first call and kept until the program ends, so the reference stays valid.
const QStringList &choices() {
  static const QStringList emoji{QStringLiteral("😁"), QStringLiteral("👍"), QStringLiteral("❤️"),
                                 QStringLiteral("👎"), QStringLiteral("🔥"), QStringLiteral("🥰"),
                                 QStringLiteral("👏")};
  return emoji;
}

QString badges(const Message &message) {
  const QString id = HtmlEscaping::html(message.id);
  QString buttons;
  for (const MessageReaction &reaction : message.reactions) {
    if (reaction.count <= 0)
      continue;
    const QString emoji = HtmlEscaping::html(reaction.emoji);
    const QString title = reaction.isChosen ? QStringLiteral("Remove %1 reaction").arg(emoji)
                                            : QStringLiteral("React with %1").arg(emoji);
    // One arg() call fills all four places in a single pass, so a "%2" inside an id stays text.
    // The title holds the already escaped emoji.
    buttons +=
        QStringLiteral("<button type=\"button\" class=\"quorvex-reaction\" "
                       "data-reaction=\"%1\" data-message-id=\"%2\" aria-pressed=\"%3\" "
                       "title=\"%4\">%1")
            .arg(emoji, id, reaction.isChosen ? QStringLiteral("true") : QStringLiteral("false"),
                 title);
    // A count of 1 shows the emoji alone; 2 adds "2" after it.
    if (reaction.count >= 2)
      buttons += QStringLiteral(" <span>%1</span>").arg(reaction.count);
    buttons += QStringLiteral("</button>");
  }
  if (buttons.isEmpty())
    return {};
  return QStringLiteral(
             "<span class=\"quorvex-reactions\" role=\"group\" aria-label=\"Message reactions\">") +
         buttons + QStringLiteral("</span>");
}

} // namespace TranscriptReactions
