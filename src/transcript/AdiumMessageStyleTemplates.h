#pragma once

#include "core/ChatModel.h"
#include "transcript/AdiumMessageStyle.h"

#include <QList>
#include <QString>
#include <optional>

class LocalMediaAllowList;

// Turns each message of a chat into one piece of HTML from an installed style's per-message
// templates ("Incoming/Content.html", "Outgoing/NextContent.html", ...). The template is expanded
// first and the escaped values go in afterwards in one pass, so a message or a name that holds
// keyword or token text is shown as written. The piece's first element carries the id "m-" and
// the message id, by which the page's scripts and DOM updates find the message. A style without
// an "Outgoing" folder writes its outgoing messages with its incoming templates, and so does one
// whose "Outgoing" folder leaves them without a template of its own or a top-level one; the
// message's picture is then named in the "Incoming" folder.
namespace AdiumMessageStyleTemplates {

struct Fragment {
  QString html;
  // The message continues the previous one's run and goes into its insertion point.
  bool consecutive = false;
  bool operator==(const Fragment &) const = default;
};

inline constexpr auto builtInTemplate =
    "<div class='message %messageClasses%'><b>%sender%</b>: %message%<span id='insert'></span>"
    "</div>";
inline constexpr auto contentTemplate = "Content.html";
inline constexpr auto nextContentTemplate = "NextContent.html";
inline constexpr auto buddyIcon = "buddy_icon.png";
inline constexpr auto incomingFolder = "Incoming";
inline constexpr auto outgoingFolder = "Outgoing";

// What a template may write for one message: this many characters, or this many times the
// message's body when that is more, so a long message fits wherever its template shows it a few
// times. A published template writes a few kilobytes besides the body.
inline constexpr qsizetype messageCharactersCap = 256 * 1024;
inline constexpr qsizetype messageBodyFactor = 4;
// What the templates may write for the messages of one page: three times the longest transcript
// the view shows in a published style (30 messages of 4,096 characters, about 170,000), and what
// every update of the page writes, escapes and hands the engine within a frame's share of the
// main thread (about 15 ms a million characters, on a busy machine twice that). A message whose
// template would write more than its own cap or what is left of the page's is written with the
// built-in template, which shows the whole message once, and the first such message of a page is
// logged.
inline constexpr qsizetype pageCharactersCap = 512 * 1024;

// The fragments written last for a chat, for the next write: a message that refers to no file,
// reads as it did, continues a run as it did and finds as much of the page's characters left as
// it did is not written again, so that a new message costs one message, not the chat.
struct WrittenFragments {
  // Everything else the fragments were written with: the style and its templates, the variant,
  // the chat, the user's picture and the emoticons.
  QString context;
  QList<Message> messages;
  struct Entry {
    Fragment fragment;
    bool continues = false;
    // What may be left of the page's characters (both included) for the fragment to stay.
    qsizetype leftFrom = 0;
    qsizetype leftTo = 0;
    // What it takes of them.
    qsizetype charged = 0;
    bool reusable = false;
  };
  // One a message.
  QList<Entry> entries;
  // Of the write just made, one a message: the index among the messages written before whose
  // fragment it took, or -1 where it was written anew.
  QList<qsizetype> takenFrom;
};

// One fragment per message, in the chat's order, with the variant the preferences select. Every
// local picture and media file the pieces refer to is added to allowList when one is given.
QList<Fragment> fragments(const AdiumMessageStyle &style, const Chat &chat,
                          const QString &profileAvatarPath,
                          LocalMediaAllowList *allowList = nullptr);
// The same with the variant given (none: the style has no variant).
// written, when given, holds the fragments written before and takes these.
QList<Fragment> fragments(const AdiumMessageStyle &style, const Chat &chat,
                          const QString &profileAvatarPath, const std::optional<QString> &variant,
                          LocalMediaAllowList *allowList = nullptr,
                          WrittenFragments *written = nullptr);

// The message's body: reply quote, media, document link and text, joined by "<br>", then its
// reaction badges.
QString messageHTML(const Message &message, LocalMediaAllowList *allowList = nullptr);

// The text with ` id="m-<id>"` right after the name of its first start tag; unchanged when it has
// none.
QString markingFirstElement(const QString &html, const QString &messageID);

// The text with its root `<span class="<direction>">` (written exactly so) and the last "</span>"
// turned into a div, so the bubble is a block.
QString normalizingModernBubblingRoot(const QString &html, const QString &direction);

} // namespace AdiumMessageStyleTemplates
