#include "transcript/AdiumMessageStyleTemplates.h"

#include "core/DocumentAttachment.h"
#include "core/HtmlEscaping.h"
#include "platform/Preferences.h"
#include "transcript/AdiumOutsideStyles.h"
#include "transcript/DrawnMessageText.h"
#include "transcript/EmojiFontFace.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleText.h"
#include "transcript/SmileyRenderer.h"
#include "transcript/StickerPlaybackHTML.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptReactions.h"
#include "transcript/TranscriptReply.h"
#include "transcript/WrittenMessagePlaces.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <limits>

namespace {

using AdiumMessageStyleTemplates::Fragment;

// The message keywords, in the order of the values a message gives them.
enum class TemplatesKeyword {
  message,
  sender,
  senderScreenName,
  senderPrefix,
  time,
  shortTime,
  userIconPath,
  messageClasses,
  messageDirection,
  senderColor,
  senderStatusIcon,
  service,
  serviceIconPath,
  status,
  userIcons,
  variant,
  count,
  // Not a keyword: where the message's id goes on the first element.
  messageID = count,
  slotCount
};

constexpr std::array<const char *, std::size_t(TemplatesKeyword::count)> templatesKeywordNames = {
    "message",          "sender",       "senderScreenName", "senderPrefix",     "time",
    "shortTime",        "userIconPath", "messageClasses",   "messageDirection", "senderColor",
    "senderStatusIcon", "service",      "serviceIconPath",  "status",           "userIcons",
    "variant"};

constexpr auto templatesSenderColor = "#5b78b2";
constexpr auto templatesService = "Quorvex";
constexpr auto templatesDirection = "ltr";

// Values wait in the expanded template as a marker and the value's number. Both are Unicode
// noncharacters, which are set aside for a program's own use and taken out of every template
// first, so no template text can pass for one.
constexpr char16_t templatesMarker = 0xFDD0;
constexpr char16_t templatesFirstSlot = 0xFDD1;
constexpr char16_t templatesLastNoncharacter = 0xFDEF;

QString templatesSlot(TemplatesKeyword keyword) {
  return QString(QChar(templatesMarker)) + QChar(char16_t(templatesFirstSlot + int(keyword)));
}

const QRegularExpression &templatesKeywordPattern() {
  static const QRegularExpression pattern = [] {
    QStringList names;
    for (const char *name : templatesKeywordNames)
      names.append(QLatin1String(name));
    return QRegularExpression(QStringLiteral("%(") + names.join(u'|') + QStringLiteral(")%"));
  }();
  return pattern;
}

// Brace tokens in the order they are handled; the time token stands for the message's time.
struct TemplatesBraceToken {
  const char *prefix;
  enum class Value { time, inner, transparent, inherit } value;
};
constexpr std::array<TemplatesBraceToken, 4> templatesBraceTokens = {{
    {"%time{", TemplatesBraceToken::Value::time},
    {"%localized{", TemplatesBraceToken::Value::inner},
    {"%textbackgroundcolor{", TemplatesBraceToken::Value::transparent},
    {"%textcolor{", TemplatesBraceToken::Value::inherit},
}};
constexpr auto templatesTokenEnd = "}%";

// Each kind of token in one pass from left to right, in the order of the table: a token's value
// is written as it is and never read again, so that no template makes the work grow faster than
// its text.
QString templatesExpandingBraceTokens(QString text) {
  for (const TemplatesBraceToken &token : templatesBraceTokens) {
    const QLatin1String prefix(token.prefix);
    QString expanded;
    qsizetype done = 0;
    while (true) {
      const qsizetype start = text.indexOf(prefix, done);
      if (start < 0)
        break;
      const qsizetype inner = start + prefix.size();
      const qsizetype end = text.indexOf(QLatin1String(templatesTokenEnd), inner);
      if (end < 0)
        break;
      expanded += QStringView(text).sliced(done, start - done);
      switch (token.value) {
      case TemplatesBraceToken::Value::time:
        expanded += templatesSlot(TemplatesKeyword::time);
        break;
      case TemplatesBraceToken::Value::inner:
        expanded += QStringView(text).sliced(inner, end - inner);
        break;
      case TemplatesBraceToken::Value::transparent:
        expanded += QLatin1String("transparent");
        break;
      case TemplatesBraceToken::Value::inherit:
        expanded += QLatin1String("inherit");
        break;
      }
      done = end + qsizetype(qstrlen(templatesTokenEnd));
    }
    if (done > 0)
      text = expanded + text.sliced(done);
  }
  return text;
}

// The template with its keywords and tokens expanded and slots where the values go.
QString templatesExpanded(const QString &templateText) {
  QString text = templateText;
  text.removeIf([](QChar c) {
    return c.unicode() >= templatesMarker && c.unicode() <= templatesLastNoncharacter;
  });
  QString expanded;
  qsizetype done = 0;
  for (auto it = templatesKeywordPattern().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    expanded += text.sliced(done, match.capturedStart() - done);
    const auto name = match.captured(1).toLatin1();
    for (std::size_t k = 0; k < templatesKeywordNames.size(); ++k)
      if (name == templatesKeywordNames[k])
        expanded += templatesSlot(TemplatesKeyword(k));
    done = match.capturedEnd();
  }
  expanded += text.sliced(done);
  return templatesExpandingBraceTokens(expanded);
}

using TemplatesValues = std::array<QString, std::size_t(TemplatesKeyword::slotCount)>;

// A template made ready for every message it writes: expanded, its root fixed, its first element
// marked with a slot for the id, and how often it takes each value, so that what it would write
// for a message is known before it is written.
struct TemplatesPrepared {
  QString text;
  std::array<qsizetype, std::size_t(TemplatesKeyword::slotCount)> uses{};
  // The characters it writes besides the values.
  qsizetype own = 0;

  qsizetype written(const TemplatesValues &values) const {
    qsizetype size = own;
    for (std::size_t k = 0; k < values.size(); ++k)
      size += uses[k] * values[k].size();
    return size;
  }
};

TemplatesPrepared templatesPrepared(QString text) {
  TemplatesPrepared prepared;
  prepared.own = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QChar(templatesMarker))
      continue;
    const int slot = text[i + 1].unicode() - templatesFirstSlot;
    if (slot >= 0 && slot < int(prepared.uses.size())) {
      ++prepared.uses[std::size_t(slot)];
      prepared.own -= 2;
      ++i;
    }
  }
  prepared.text = std::move(text);
  return prepared;
}

// Every slot replaced by its value in one pass, so no value is read again.
QString templatesFilled(const TemplatesPrepared &prepared, const TemplatesValues &values) {
  const QString &text = prepared.text;
  QString result;
  result.reserve(prepared.written(values));
  qsizetype done = 0;
  for (qsizetype i = text.indexOf(QChar(templatesMarker)); i >= 0 && i + 1 < text.size();
       i = text.indexOf(QChar(templatesMarker), i + 1)) {
    const int slot = text[i + 1].unicode() - templatesFirstSlot;
    if (slot < 0 || slot >= int(values.size()))
      continue;
    result += QStringView(text).sliced(done, i - done);
    result += values[std::size_t(slot)];
    done = i + 2;
    ++i;
  }
  result += QStringView(text).sliced(done);
  return result;
}

bool templatesReadableFile(const QString &path) {
  const QFileInfo info(path);
  return info.isFile() && info.isReadable();
}

QString templatesUrlText(const QString &path, LocalMediaAllowList *allowList) {
  const QUrl url = allowList ? allowList->allow(path) : LocalMediaUrls::url(path);
  return url.toString(QUrl::FullyEncoded);
}

QString templatesMedia(const Message &message, LocalMediaAllowList *allowList) {
  if (!message.mediaPath || !message.mediaKind)
    return {};
  const QString &path = *message.mediaPath;
  const auto source = [&] { return HtmlEscaping::html(templatesUrlText(path, allowList)); };
  const auto image = [&] {
    if (!templatesReadableFile(path))
      return QString();
    return QStringLiteral("<img class=\"quorvex-media quorvex-image\" src=\"") + source() +
           QStringLiteral("\" alt=\"Attachment\">");
  };
  switch (*message.mediaKind) {
  case MessageMediaKind::video:
  case MessageMediaKind::animation:
    return QStringLiteral("<video class=\"quorvex-media quorvex-video\" controls src=\"") +
           source() + QStringLiteral("\"></video>");
  case MessageMediaKind::voice:
  case MessageMediaKind::audio:
    return QStringLiteral("<audio class=\"quorvex-media quorvex-audio\" controls src=\"") +
           source() + QStringLiteral("\"></audio>");
  case MessageMediaKind::sticker:
    if (message.stickerFormat != StickerFormat::webp)
      return StickerPlaybackHTML::frame(message, allowList);
    return image();
  case MessageMediaKind::photo:
    return image();
  }
  return {};
}

// A template of the style's folder is read at most once per document; an unusable one is
// remembered as empty text, which means "no template here". File names the page refers to are
// looked up once too, since a style may write them in another case.
class TemplatesCache {
public:
  explicit TemplatesCache(const QString &resources) : resources_(resources) {}

  std::optional<QString> lookup(const QString &relativePath) {
    auto cached = texts_.constFind(relativePath);
    if (cached == texts_.cend())
      cached =
          texts_.insert(relativePath, MessageStyleText::read(resources_, relativePath,
                                                             MessageStyleFiles::messageTemplateCap)
                                          .value_or(QString()));
    if (cached->isEmpty())
      return std::nullopt;
    return *cached;
  }

  // The relative path as the folder spells it; as given when nothing there matches.
  QString spelling(const QString &relativePath) {
    auto cached = spellings_.constFind(relativePath);
    if (cached == spellings_.cend()) {
      const std::optional<QString> found = MessageStyleFiles::find(resources_, relativePath);
      cached = spellings_.insert(relativePath,
                                 found ? found->sliced(resources_.size() + 1) : relativePath);
    }
    return *cached;
  }

  // The template at relativePath (empty: the built-in one), of text, made ready for messages of
  // the direction.
  const TemplatesPrepared &prepared(const QString &relativePath, const QString &text,
                                    const QString &direction, bool modernBubbling) {
    const QString key = relativePath + QChar(u'\0') + direction;
    auto found = prepared_.constFind(key);
    if (found == prepared_.cend()) {
      QString expanded = templatesExpanded(text);
      if (modernBubbling)
        expanded = AdiumMessageStyleTemplates::normalizingModernBubblingRoot(expanded, direction);
      found =
          prepared_.insert(key, templatesPrepared(AdiumMessageStyleTemplates::markingFirstElement(
                                    expanded, templatesSlot(TemplatesKeyword::messageID))));
    }
    return *found;
  }

private:
  QString resources_;
  QHash<QString, QString> texts_;
  QHash<QString, QString> spellings_;
  QHash<QString, TemplatesPrepared> prepared_;
};

struct TemplatesContext {
  const AdiumMessageStyle &style;
  const QString &profileAvatarPath;
  const std::optional<QString> &variant;
  LocalMediaAllowList *allowList;
  TemplatesCache cache;
  // Many styles ship only "Incoming/": their incoming templates are meant for both directions.
  bool hasOutgoingFolder;
  // What the page's messages may still write.
  qsizetype pageLeft = AdiumMessageStyleTemplates::pageCharactersCap;
  // Of the message written last: between which values of pageLeft (both included) its fragment
  // is what it is.
  std::pair<qsizetype, qsizetype> leftDeciding = {};
  // And what it took of them.
  qsizetype charged = 0;
  bool warned = false;
};

bool templatesHasFolder(const QString &resources, const char *name) {
  const std::optional<QString> found = MessageStyleFiles::find(resources, QLatin1String(name));
  return found && QFileInfo(*found).isDir();
}

// iconFolder: the direction folder whose templates the message is written with.
QString templatesPicture(const Message &message, const QString &iconFolder,
                         TemplatesContext &context) {
  const std::optional<QString> path = message.isOutgoing && !context.profileAvatarPath.isEmpty()
                                          ? std::optional<QString>(context.profileAvatarPath)
                                          : message.sender.avatarPath;
  if (path && templatesReadableFile(*path))
    return HtmlEscaping::html(templatesUrlText(*path, context.allowList));
  return HtmlEscaping::html(context.cache.spelling(
      iconFolder + QLatin1Char('/') + QLatin1String(AdiumMessageStyleTemplates::buddyIcon)));
}

// Whether the message at position continues the run of the one before it.
bool templatesContinues(const QList<Message> &messages, qsizetype position) {
  return position >= 1 && messages[position - 1].sender.name == messages[position].sender.name &&
         messages[position - 1].isOutgoing == messages[position].isOutgoing;
}

// Whether the message's fragment refers to a file (a picture, media, a document, an avatar): one
// that may appear, change or go without the message changing.
bool templatesRefersToFiles(const Message &message, const QString &profileAvatarPath) {
  return message.mediaPath || message.documentName || message.documentPath ||
         message.sender.avatarPath || (message.isOutgoing && !profileAvatarPath.isEmpty());
}

// What a chat's fragments are written with besides their messages: the style, its templates and
// the pictures it names, the variant, the chat, the user's picture and the emoticons.
QString templatesWrittenWith(const Chat &chat, TemplatesContext &context) {
  using namespace AdiumMessageStyleTemplates;
  QStringList with = {context.style.resourcesURL,
                      context.style.id,
                      context.variant ? u'+' + *context.variant : QString(),
                      context.profileAvatarPath,
                      chat.id,
                      QString::number(EmoticonPackManager::shared().revision()),
                      context.style.showsUserIcons ? QStringLiteral("icons") : QString(),
                      context.hasOutgoingFolder ? QStringLiteral("outgoing") : QString()};
  for (const char *folder : {incomingFolder, outgoingFolder}) {
    for (const char *name : {contentTemplate, nextContentTemplate})
      with << context.cache.lookup(QLatin1String(folder) + u'/' + QLatin1String(name))
                  .value_or(QString());
    with << context.cache.spelling(QLatin1String(folder) + u'/' + QLatin1String(buddyIcon));
  }
  with << context.cache.lookup(QLatin1String(contentTemplate)).value_or(QString());
  // Each value after its length: told apart whatever they hold.
  QString joined;
  for (const QString &value : with)
    joined += QString::number(value.size()) + u':' + value;
  return joined;
}

Fragment templatesExpandedMessage(const Chat &chat, qsizetype position, TemplatesContext &context) {
  using namespace AdiumMessageStyleTemplates;
  const Message &message = chat.messages[position];
  const bool continues = templatesContinues(chat.messages, position);
  const bool renkoo = AdiumOutsideStyles::isRenkoo(context.style.id);
  const QString direction = QLatin1String(message.isOutgoing ? outgoingFolder : incomingFolder);
  const QString name = QLatin1String(continues && !renkoo ? nextContentTemplate : contentTemplate);
  const QString incoming = QLatin1String(incomingFolder);
  // Where the lookup would end at the built-in template, an outgoing message takes the Incoming
  // ones instead, so that it is a card like the others and not bare markup between them; without
  // an Outgoing folder they come first.
  QList<std::pair<QString, QString>> candidates; // the folder and the template's relative path
  const auto candidatesOf = [&](const QString &folder) {
    candidates.append({folder, folder + QLatin1Char('/') + name});
    candidates.append({folder, folder + QLatin1Char('/') + QLatin1String(contentTemplate)});
  };
  candidatesOf(message.isOutgoing && !context.hasOutgoingFolder ? incoming : direction);
  candidates.append({direction, QString::fromLatin1(contentTemplate)});
  if (message.isOutgoing && context.hasOutgoingFolder)
    candidatesOf(incoming);
  QString templateText = QLatin1String(builtInTemplate);
  QString templatePath;
  QString iconFolder = direction;
  for (const auto &[folder, candidate] : candidates) {
    if (const std::optional<QString> found = context.cache.lookup(candidate)) {
      templateText = *found;
      templatePath = candidate;
      iconFolder = folder;
      break;
    }
  }

  QStringList classes;
  if (continues)
    classes.append(QStringLiteral("consecutive"));
  classes.append(direction.toLower());
  classes.append(QStringLiteral("message"));

  TemplatesValues values;
  const auto set = [&](TemplatesKeyword keyword, const QString &value) {
    values[std::size_t(keyword)] = value;
  };
  const QString sender = HtmlEscaping::html(message.sender.name);
  const QString time = HtmlEscaping::html(message.timestamp);
  set(TemplatesKeyword::message, messageHTML(message, context.allowList));
  set(TemplatesKeyword::sender, sender);
  set(TemplatesKeyword::senderScreenName, sender);
  set(TemplatesKeyword::time, time);
  set(TemplatesKeyword::shortTime, time);
  set(TemplatesKeyword::userIconPath, templatesPicture(message, iconFolder, context));
  set(TemplatesKeyword::messageClasses, classes.join(u' '));
  set(TemplatesKeyword::messageDirection, QLatin1String(templatesDirection));
  set(TemplatesKeyword::senderColor, QLatin1String(templatesSenderColor));
  set(TemplatesKeyword::service, QLatin1String(templatesService));
  set(TemplatesKeyword::userIcons,
      context.style.showsUserIcons ? QStringLiteral("showIcons") : QStringLiteral("hideIcons"));
  set(TemplatesKeyword::variant,
      context.variant ? HtmlEscaping::html(QString(*context.variant).replace(u' ', u'_'))
                      : QString());
  QString id = message.id;
  set(TemplatesKeyword::messageID,
      id.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;")));

  // The page's own structure is settled before any value goes in, so neither fix can be led
  // astray by markup inside a message, nor an id by what the values hold.
  const bool modernBubbling = AdiumOutsideStyles::isModernBubbling(context.style.id);
  const QString lowerDirection = direction.toLower();
  const TemplatesPrepared *prepared =
      &context.cache.prepared(templatePath, templateText, lowerDirection, modernBubbling);
  // A template that repeats its values over and over would make one message or the page huge;
  // the message is then written with the built-in template, which shows all of it once.
  const qsizetype allowed =
      std::max(messageCharactersCap,
               messageBodyFactor * values[std::size_t(TemplatesKeyword::message)].size());
  qsizetype size = prepared->written(values);
  // What is left of the page decides the template only where the message's own fits it.
  context.leftDeciding = {0, std::numeric_limits<qsizetype>::max()};
  if (!templatePath.isEmpty() && size <= allowed)
    context.leftDeciding = size > context.pageLeft
                               ? std::pair<qsizetype, qsizetype>{0, size - 1}
                               : std::pair<qsizetype, qsizetype>{size, context.leftDeciding.second};
  if (!templatePath.isEmpty() && (size > allowed || size > context.pageLeft)) {
    if (!context.warned)
      MessageStyleFiles::warnNotUsed(
          context.style.resourcesURL + u'/' + templatePath,
          QStringLiteral("it would write %1 characters for message %2, more than the %3 one "
                         "message may have or the %4 left of the page’s %5; the message is "
                         "written with the built-in template")
              .arg(size)
              .arg(message.id)
              .arg(allowed)
              .arg(context.pageLeft)
              .arg(pageCharactersCap));
    context.warned = true;
    prepared = &context.cache.prepared(QString(), QLatin1String(builtInTemplate), lowerDirection,
                                       modernBubbling);
    size = prepared->written(values);
  }
  context.charged = size;
  context.pageLeft = std::max<qsizetype>(0, context.pageLeft - size);
  return {templatesFilled(*prepared, values), continues && !renkoo};
}

const QRegularExpression &templatesFirstTagPattern() {
  static const QRegularExpression pattern(QStringLiteral("<([A-Za-z][A-Za-z0-9:_-]*)"));
  return pattern;
}

} // namespace

namespace AdiumMessageStyleTemplates {

QList<Fragment> fragments(const AdiumMessageStyle &style, const Chat &chat,
                          const QString &profileAvatarPath, LocalMediaAllowList *allowList) {
  return fragments(style, chat, profileAvatarPath,
                   AdiumMessageStyleBundle::selectedVariant(style, Preferences::shared()),
                   allowList);
}

QList<Fragment> fragments(const AdiumMessageStyle &style, const Chat &chat,
                          const QString &profileAvatarPath, const std::optional<QString> &variant,
                          LocalMediaAllowList *allowList, WrittenFragments *written) {
  TemplatesContext context{style,
                           profileAvatarPath,
                           variant,
                           allowList,
                           TemplatesCache(style.resourcesURL),
                           templatesHasFolder(style.resourcesURL, outgoingFolder)};
  const QList<Message> &messages = chat.messages;
  QList<Fragment> result;
  result.reserve(messages.size());
  if (!written) {
    for (qsizetype i = 0; i < messages.size(); ++i)
      result.append(templatesExpandedMessage(chat, i, context));
    return result;
  }

  const QString writtenWith = templatesWrittenWith(chat, context);
  const bool reuse = written->context == writtenWith;
  const QList<Message> noMessages;
  const QList<Message> &before = reuse ? written->messages : noMessages;
  QList<WrittenFragments::Entry> entries;
  entries.reserve(messages.size());
  QList<qsizetype> takenFrom;
  takenFrom.reserve(messages.size());
  WrittenMessagePlaces places(before);
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const Message &message = messages[i];
    const bool continues = templatesContinues(messages, i);
    const qsizetype pageLeft = context.pageLeft;
    if (const qsizetype at = places.find(message.id); at >= 0) {
      const WrittenFragments::Entry &entry = written->entries[at];
      if (entry.reusable && entry.continues == continues && entry.leftFrom <= pageLeft &&
          pageLeft <= entry.leftTo && before[at] == message) {
        result.append(entry.fragment);
        entries.append(entry);
        takenFrom.append(at);
        context.pageLeft = std::max<qsizetype>(0, pageLeft - entry.charged);
        continue;
      }
    }
    result.append(templatesExpandedMessage(chat, i, context));
    entries.append({result.last(), continues, context.leftDeciding.first,
                    context.leftDeciding.second, context.charged,
                    !templatesRefersToFiles(message, profileAvatarPath)});
    takenFrom.append(-1);
  }
  written->context = writtenWith;
  written->messages = messages;
  written->entries = std::move(entries);
  written->takenFrom = std::move(takenFrom);
  return result;
}

QString messageHTML(const Message &message, LocalMediaAllowList *allowList) {
  QStringList parts;
  if (message.reply)
    parts.append(TranscriptReply::html(message));
  parts.append(templatesMedia(message, allowList));
  if (message.documentName)
    parts.append(DocumentAttachment::html(message, QStringLiteral("quorvex-document")));
  const DrawnMessageText::Part text = DrawnMessageText::of(message.text);
  parts.append(SmileyRenderer::html(text.drawn, EmoticonPackManager::shared(), EmojiFontFace::html)
                   .replace(QLatin1Char('\n'), QLatin1String("<br>")) +
               DrawnMessageText::noticeHTML(text));
  parts.removeAll(QString());
  return parts.join(QLatin1String("<br>")) + TranscriptReactions::badges(message);
}

QString markingFirstElement(const QString &html, const QString &messageID) {
  const QRegularExpressionMatch match = templatesFirstTagPattern().match(html);
  if (!match.hasMatch())
    return html;
  QString id = messageID;
  id.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;"));
  QString result = html;
  result.insert(match.capturedEnd(), QStringLiteral(" id=\"") +
                                         QLatin1String(TranscriptPageContract::messageIDPrefix) +
                                         id + QLatin1Char('"'));
  return result;
}

QString normalizingModernBubblingRoot(const QString &html, const QString &direction) {
  const QString spanTag = QStringLiteral("<span class=\"") + direction + QStringLiteral("\">");
  const qsizetype start = html.indexOf(spanTag);
  if (start < 0)
    return html;
  const QLatin1String spanEnd("</span>");
  const qsizetype end = html.lastIndexOf(spanEnd);
  if (end < 0 || end <= start)
    return html;
  QString result = html;
  result.replace(end, spanEnd.size(), QLatin1String("</div>"));
  result.replace(start, spanTag.size(),
                 QStringLiteral("<div class=\"") + direction + QStringLiteral("\">"));
  return result;
}

} // namespace AdiumMessageStyleTemplates
