#include "transcript/AdiumMessageStyleRenderer.h"

#include "core/HtmlEscaping.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleSheets.h"
#include "transcript/AdiumMessageStyleTemplates.h"
#include "transcript/AdiumOutsideStyles.h"
#include "transcript/EmojiFontFace.h"
#include "transcript/HtmlClosingTag.h"
#include "transcript/LocalMediaAllowList.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleDateTokens.h"
#include "transcript/MessageStyleText.h"
#include "transcript/TranscriptScripts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <array>
#include <optional>
#include <utility>

namespace {

constexpr auto styleRendererTemplateFile = "/Template.html";
constexpr auto styleRendererHeaderFile = "/Header.html";
constexpr auto styleRendererFooterFile = "/Footer.html";
// The first version whose templates take the main sheet's import as a value of their own. The
// page gets the style's sheets flattened in a block of its own and names none of them, so that
// the engine never resolves an import of theirs past our bounds: the main import is empty and
// the variant's sheet an empty sheet of the page's own.
constexpr int styleRendererMainImportVersion = 3;
constexpr auto styleRendererNoSheet = "data:text/css,";
// The container the messages go into, written exactly so in a template.
constexpr auto styleRendererContainer = "<div id=\"Chat\">";
constexpr auto styleRendererIncomingIcon = "incoming_icon.png";
constexpr auto styleRendererOutgoingIcon = "outgoing_icon.png";
constexpr auto styleRendererServiceName = "Quorvex";
constexpr auto styleRendererTimeOpenedPrefix = "%timeOpened{";
constexpr auto styleRendererDateOpenedPrefix = "%dateOpened{";
// The injected blocks go before the end tags of these elements that the page's parser meets.
constexpr auto styleRendererHeadTag = "head";
constexpr auto styleRendererBodyTag = "body";
// After the style's own font.
constexpr auto styleRendererFontFallbacks = ", -apple-system, BlinkMacSystemFont, sans-serif";

// Pictures named by the style's own folder when the chat has none the page can show.
QString styleRendererIcon(const std::optional<QString> &path, const char *fallback,
                          LocalMediaAllowList *allowList) {
  if (path && !path->isEmpty()) {
    const QFileInfo file(*path);
    if (file.isFile() && file.isReadable()) {
      const QUrl url = allowList ? allowList->allow(*path) : LocalMediaUrls::url(*path);
      return url.toString(QUrl::FullyEncoded);
    }
  }
  return QLatin1String(fallback);
}

// The font family as a CSS string, followed by the platform's fallbacks. The colour emoji font
// goes first: the style's font may hold black-and-white emoji (DejaVu Sans does), and the emoji
// face takes the emoji code points alone.
QString styleRendererQuotedFamily(const QString &family) {
  QString quoted = family;
  quoted.replace(u'\\', QLatin1String("\\\\"));
  quoted.replace(u'"', QLatin1String("\\\""));
  return EmojiFontFace::quotedFamily() + QStringLiteral(", \"") + quoted + u'"' +
         QLatin1String(styleRendererFontFallbacks);
}

QString styleRendererFontRule(const AdiumMessageStyle &style) {
  return EmojiFontFace::rule() + QStringLiteral("html,body{font-family:") +
         styleRendererQuotedFamily(style.defaultFontFamily) + QStringLiteral(";font-size:") +
         QString::number(style.defaultFontSize) + QStringLiteral("px;}");
}

// A message continuing a run goes where its predecessor left a tag like this one.
const QRegularExpression &styleRendererInsertionPoint() {
  static const QRegularExpression pattern(
      QStringLiteral(R"(<(?:span|div)\s+id=["']insert["'][^>]*>\s*</(?:span|div)>)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString styleRendererWithoutInsertionPoints(QString html) {
  return html.remove(styleRendererInsertionPoint());
}

// A run of messages, each continuing the one before: the run's text is head followed by the
// pieces of tail from the last to the first. Every insertion point the run's messages left is in
// head (points, in order), so a message continuing the run goes in at the last of them and what
// followed it moves to the tail once, never to be searched or moved again: a run costs what its
// text holds, however many messages it has.
class StyleRendererRun {
public:
  explicit StyleRendererRun(const QString &first) { append(first); }

  // Puts the message in place of the last insertion point; false (and nothing changed) when the
  // run has none left.
  bool continueWith(const QString &html) {
    if (points_.isEmpty())
      return false;
    const auto [start, length] = points_.takeLast();
    tail_.append(head_.sliced(start + length));
    head_.truncate(start);
    append(html);
    return true;
  }

  QString text() const {
    QString text = head_;
    for (auto piece = tail_.crbegin(); piece != tail_.crend(); ++piece)
      text += *piece;
    return text;
  }

private:
  void append(const QString &html) {
    auto matches = styleRendererInsertionPoint().globalMatch(html);
    while (matches.hasNext()) {
      const QRegularExpressionMatch match = matches.next();
      points_.append({head_.size() + match.capturedStart(), match.capturedLength()});
    }
    head_ += html;
  }

  QString head_;
  QList<std::pair<qsizetype, qsizetype>> points_;
  QStringList tail_;
};

// The messages in a row, as the container's pieces: a message that continues a run replaces the
// last insertion point of the run, keeping its own for the next one; every other message closes
// the run and begins a piece of its own. A run whose fragments were all taken, in order, from a
// piece written before of the same messages is that piece again.
QList<TranscriptPagePiece>
styleRendererJoined(const QList<AdiumMessageStyleTemplates::Fragment> &fragments,
                    const QList<Message> &messages, bool nests,
                    AdiumMessageStyleRenderer::Written *written) {
  QList<TranscriptPagePiece> pieces;
  pieces.reserve(fragments.size());
  QList<std::pair<qsizetype, qsizetype>> runs;
  QList<qsizetype> pieceOf;
  if (written) {
    runs.reserve(fragments.size());
    pieceOf.reserve(fragments.size());
  }
  const QList<qsizetype> noneTaken;
  const QList<qsizetype> &takenFrom = written ? written->fragments.takenFrom : noneTaken;
  // The piece written before that the run from start of count messages is, or -1.
  const auto writtenBefore = [&](qsizetype start, qsizetype count) -> qsizetype {
    if (start >= takenFrom.size() || takenFrom[start] < 0)
      return -1;
    const qsizetype first = takenFrom[start];
    for (qsizetype k = 1; k < count; ++k) {
      if (takenFrom[start + k] != first + k)
        return -1;
    }
    const qsizetype piece = first < written->pieceOf.size() ? written->pieceOf[first] : -1;
    return piece >= 0 && written->runs[piece] == std::pair(first, count) ? piece : -1;
  };
  // The run under way: written out as a StyleRendererRun, or, while its fragments are those of a
  // run written before in the same order, only counted: it then goes as that run went.
  std::optional<StyleRendererRun> run;
  qsizetype runStart = 0;
  bool counted = false;
  const auto writeOut = [&](qsizetype end) {
    run.emplace(fragments[runStart].html);
    for (qsizetype k = runStart + 1; k < end; ++k)
      run->continueWith(fragments[k].html);
    counted = false;
  };
  const auto closeRun = [&](qsizetype end) {
    const qsizetype count = end - runStart;
    if (count == 0)
      return;
    if (const qsizetype piece = writtenBefore(runStart, count); piece >= 0) {
      pieces.append(written->pieces[piece]);
    } else {
      if (counted)
        writeOut(end);
      pieces.append({messages[runStart].id, styleRendererWithoutInsertionPoints(run->text())});
    }
    if (written) {
      runs.append({runStart, count});
      pieceOf.insert(pieceOf.size(), count, pieces.size() - 1);
    }
    run.reset();
    counted = false;
  };
  const auto beginRun = [&](qsizetype index) {
    runStart = index;
    counted = index < takenFrom.size() && takenFrom[index] >= 0;
    if (!counted)
      run.emplace(fragments[index].html);
  };
  // One fragment a message, in the messages' order.
  for (qsizetype index = 0; index < fragments.size(); ++index) {
    const AdiumMessageStyleTemplates::Fragment &fragment = fragments[index];
    if (index == 0) {
      beginRun(index);
      continue;
    }
    if (counted) {
      const qsizetype was = takenFrom[index];
      if (was >= 0 && was == takenFrom[runStart] + (index - runStart)) {
        // The same fragments in the same order: the message continues the run as it did.
        if (written->pieceOf[was] == written->pieceOf[was - 1])
          continue;
        closeRun(index);
        beginRun(index);
        continue;
      }
      writeOut(index);
    }
    if (nests && fragment.consecutive && run && run->continueWith(fragment.html))
      continue;
    closeRun(index);
    beginRun(index);
  }
  closeRun(fragments.size());
  if (written) {
    written->pieces = pieces;
    written->runs = std::move(runs);
    written->pieceOf = std::move(pieceOf);
  }
  return pieces;
}

QList<TranscriptPagePiece>
styleRendererPieces(const AdiumMessageStyle &style, const Chat &chat,
                    const QString &profileAvatarPath, const std::optional<QString> &variant,
                    LocalMediaAllowList *allowList,
                    AdiumMessageStyleRenderer::Written *written = nullptr) {
  return styleRendererJoined(
      AdiumMessageStyleTemplates::fragments(style, chat, profileAvatarPath, variant, allowList,
                                            written ? &written->fragments : nullptr),
      chat.messages, !AdiumOutsideStyles::isJuice(style.id), written);
}

QString styleRendererMessages(const AdiumMessageStyle &style, const Chat &chat,
                              const QString &profileAvatarPath,
                              const std::optional<QString> &variant,
                              LocalMediaAllowList *allowList) {
  QString joined;
  for (const TranscriptPagePiece &piece :
       styleRendererPieces(style, chat, profileAvatarPath, variant, allowList))
    joined += piece.html;
  return joined;
}

// The header's keywords and date tokens in one pass from left to right: a value that holds keyword
// or token text (a chat title, say) is written as it is and never expanded again. Each date format
// is written once. Past the cap the rest of the header stays as written, with a warning.
QString styleRendererHeader(const QString &header,
                            const QList<std::pair<QString, QString>> &keywords,
                            const QDateTime &now, const QString &path) {
  const std::array<QLatin1String, 2> datePrefixes = {QLatin1String(styleRendererTimeOpenedPrefix),
                                                     QLatin1String(styleRendererDateOpenedPrefix)};
  QHash<QString, QString> dates;
  // The first token end at or after a place, remembered while it stays ahead: a header of tokens
  // that never end is read once, not once a token.
  const QLatin1String tokenEndText(MessageStyleDateTokens::tokenEnd);
  qsizetype endSearchedFrom = -1;
  qsizetype endFound = -1;
  const auto tokenEndFrom = [&](qsizetype from) {
    if (endSearchedFrom < 0 || from < endSearchedFrom || (endFound >= 0 && from > endFound)) {
      endFound = header.indexOf(tokenEndText, from);
      endSearchedFrom = from;
    }
    return endFound;
  };
  QString expanded;
  expanded.reserve(header.size());
  qsizetype at = 0;
  while (at < header.size()) {
    const qsizetype percent = header.indexOf(u'%', at);
    if (percent < 0 || expanded.size() > AdiumMessageStyleRenderer::headerCharactersCap) {
      if (percent >= 0)
        MessageStyleFiles::warnNotUsed(
            path, QStringLiteral("its keywords would write more than %1 characters; the rest "
                                 "stays as written")
                      .arg(AdiumMessageStyleRenderer::headerCharactersCap));
      expanded += QStringView(header).sliced(at);
      break;
    }
    expanded += QStringView(header).sliced(at, percent - at);
    at = percent;
    const QStringView rest = QStringView(header).sliced(at);
    bool replaced = false;
    for (const auto &[keyword, value] : keywords) {
      if (rest.startsWith(keyword)) {
        expanded += value;
        at += keyword.size();
        replaced = true;
        break;
      }
    }
    for (const QLatin1String prefix : datePrefixes) {
      if (replaced || !rest.startsWith(prefix))
        continue;
      const qsizetype end = tokenEndFrom(at + prefix.size());
      if (end < 0)
        continue;
      const qsizetype tokenEnd = end + qsizetype(qstrlen(MessageStyleDateTokens::tokenEnd));
      const QString token = header.sliced(at, tokenEnd - at);
      auto date = dates.constFind(token);
      if (date == dates.cend())
        date = dates.insert(token,
                            MessageStyleDateTokens::replaceFormattedDateTokens(token, prefix, now));
      expanded += *date;
      at = tokenEnd;
      replaced = true;
    }
    if (!replaced) {
      expanded += u'%';
      ++at;
    }
  }
  return expanded;
}

// "Template.html" filled in one pass from left to right: each "%@" takes the next value (and stays
// when none is left), "%%" is a percent sign, and the first container receives the messages: it is
// the one the page's updates find by its id. Neither the values nor the messages are looked at
// again, so "%%" or "%@" in a message or in the header stays as written.
QString styleRendererFilledTemplate(const QString &frame, const QStringList &values,
                                    const QString &messages) {
  const QLatin1String container(styleRendererContainer);
  QString filled;
  filled.reserve(frame.size() + messages.size());
  qsizetype nextValue = 0;
  qsizetype at = 0;
  bool filledContainer = false;
  const qsizetype size = frame.size();
  while (at < size) {
    const QChar c = frame.at(at);
    if (c == u'%' && at + 1 < size && frame.at(at + 1) == u'%') {
      filled += u'%';
      at += 2;
    } else if (c == u'%' && at + 1 < size && frame.at(at + 1) == u'@') {
      filled += nextValue < values.size() ? values.at(nextValue++) : QStringLiteral("%@");
      at += 2;
    } else if (c == u'<' && !filledContainer &&
               QStringView(frame).sliced(at).startsWith(container)) {
      filled += container + messages;
      at += container.size();
      filledContainer = true;
    } else {
      filled += c;
      ++at;
    }
  }
  return filled;
}

// The document of a style without a usable "Template.html"; its sheets are in the flattened block.
// Written into one string: the header and the messages may be megabytes.
QString styleRendererSkeleton(const AdiumMessageStyle &style, const QString &baseUrl,
                              const QString &header, const QString &footer,
                              const QString &messages) {
  const QString head =
      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><base href=\"") + baseUrl +
      QStringLiteral("/\">\n<style>html,body{min-height:100%;font-family:") +
      styleRendererQuotedFamily(style.defaultFontFamily) + QStringLiteral(";font-size:") +
      QString::number(style.defaultFontSize) + QStringLiteral("px;}</style></head>\n<body>");
  const QLatin1String container(styleRendererContainer);
  const QLatin1String end("</div>");
  const QLatin1String documentEnd("</body></html>");
  QString document;
  document.reserve(head.size() + header.size() + container.size() + messages.size() + end.size() +
                   footer.size() + documentEnd.size());
  document.append(head).append(header).append(container).append(messages).append(end);
  return document.append(footer).append(documentEnd);
}

QString styleRendererFontDefaults(const AdiumMessageStyle &style) {
  static const auto rules = QStringLiteral(
      // Border images of older styles are painted only with a border style.
      "\n#body_mask,#body_img,.body_img{border-style:solid;}"
      "\n.quorvex-media{display:block;max-width:min(420px,100%);height:auto;"
      "margin:4px 0;}"
      "\n.quorvex-image{max-height:330px;object-fit:contain;}"
      "\n.quorvex-audio{width:min(320px,100%);}"
      "\n.quorvex-document{display:inline-block;max-width:100%;overflow-wrap:"
      "anywhere;"
      "padding:5px "
      "7px;border-radius:5px;background:rgba(127,127,127,.12);color:inherit;"
      "text-decoration:none;}\n");
  return QStringLiteral("<style id=\"quorvex-font-defaults\">") + styleRendererFontRule(style) +
         rules + QStringLiteral("</style>");
}

QString styleRendererBridge() {
  return QStringLiteral("<script id=\"quorvex-messageview-bridge\">\n") +
         TranscriptScripts::messageStyleBridge() + QStringLiteral("</script>");
}

// The document with our three blocks: the font defaults and then the flattened sheets before the
// head's end tag the parser meets (in front of everything, the sheets first, when there is
// none), the bridge before the body's (at the end when there is none). Written into one string,
// since the sheets and the document may be megabytes each.
QString styleRendererWithBlocks(const QString &document, const AdiumMessageStyle &style,
                                const std::optional<QString> &variant) {
  const QString fontDefaults = styleRendererFontDefaults(style);
  const QString sheetsStart = AdiumMessageStyleSheets::blockStart();
  const QString sheets = AdiumMessageStyleSheets::flattenedStyleText(style, variant);
  const QLatin1String sheetsEnd(AdiumMessageStyleSheets::blockEnd);
  const QString bridge = styleRendererBridge();
  const std::optional<qsizetype> head =
      HtmlClosingTag::find(document, QLatin1String(styleRendererHeadTag));
  const qsizetype body =
      HtmlClosingTag::find(document, QLatin1String(styleRendererBodyTag)).value_or(document.size());
  const qsizetype headAt = head.value_or(0);
  QString page;
  page.reserve(document.size() + fontDefaults.size() + sheetsStart.size() + sheets.size() +
               sheetsEnd.size() + bridge.size());
  const auto headBlocks = [&] {
    if (head)
      page.append(fontDefaults).append(sheetsStart).append(sheets).append(sheetsEnd);
    else
      page.append(sheetsStart).append(sheets).append(sheetsEnd).append(fontDefaults);
  };
  const QStringView text(document);
  if (headAt <= body) {
    page.append(text.first(headAt));
    headBlocks();
    page.append(text.sliced(headAt, body - headAt)).append(bridge).append(text.sliced(body));
  } else {
    page.append(text.first(body)).append(bridge).append(text.sliced(body, headAt - body));
    headBlocks();
    page.append(text.sliced(headAt));
  }
  return page;
}

} // namespace

QString AdiumMessageStyleRenderer::html(const AdiumMessageStyle &style, const Chat &chat,
                                        const QString &profileAvatarPath, bool includeMessages,
                                        LocalMediaAllowList *allowList) {
  const std::optional<QString> variant =
      AdiumMessageStyleBundle::selectedVariant(style, Preferences::shared());
  const QString &folder = style.resourcesURL;
  const QString header = MessageStyleText::read(folder, QLatin1String(styleRendererHeaderFile),
                                                MessageStyleFiles::pageFileCap)
                             .value_or(QString());
  const QString footer = MessageStyleText::read(folder, QLatin1String(styleRendererFooterFile),
                                                MessageStyleFiles::pageFileCap)
                             .value_or(QString());

  const QString messages =
      includeMessages ? styleRendererMessages(style, chat, profileAvatarPath, variant, allowList)
                      : QString();

  const QDateTime opened = QDateTime::currentDateTime();
  const QString title = HtmlEscaping::html(chat.title);
  const QString service = QLatin1String(styleRendererServiceName);
  const QList<std::pair<QString, QString>> keywords = {
      {QStringLiteral("%chatName%"), title},
      {QStringLiteral("%destinationName%"), title},
      {QStringLiteral("%destinationDisplayName%"), title},
      {QStringLiteral("%sourceName%"), service},
      {QStringLiteral("%service%"), service},
      {QStringLiteral("%incomingColor%"), QStringLiteral("#5b78b2")},
      {QStringLiteral("%outgoingColor%"), QStringLiteral("#4f9b77")},
      {QStringLiteral("%incomingIconPath%"),
       styleRendererIcon(chat.avatarPath, styleRendererIncomingIcon, allowList)},
      {QStringLiteral("%outgoingIconPath%"),
       styleRendererIcon(profileAvatarPath, styleRendererOutgoingIcon, allowList)},
      {QStringLiteral("%serviceIconPath%"), QString()},
      {QStringLiteral("%serviceIconImg%"), QString()},
      // The conversation was opened when its page is written.
      {QStringLiteral("%timeOpened%"),
       HtmlEscaping::html(QLocale().toString(opened.time(), QLocale::ShortFormat))},
      {QStringLiteral("%dateOpened%"),
       HtmlEscaping::html(QLocale().toString(opened.date(), QLocale::LongFormat))},
      {QStringLiteral("%variant%"), variant.value_or(QString())},
  };
  const QString expandedHeader = styleRendererHeader(
      header, keywords, opened, folder + QLatin1String(styleRendererHeaderFile));

  // The page lives under the folder's URL of the media scheme (file access is off for pages).
  const QString baseUrl = LocalMediaUrls::folderUrl(folder).toString(QUrl::FullyEncoded);
  QString document;
  if (const std::optional<QString> frame = MessageStyleText::read(
          folder, QLatin1String(styleRendererTemplateFile), MessageStyleFiles::pageFileCap)) {
    QStringList values = {baseUrl};
    if (style.version >= styleRendererMainImportVersion)
      values << QString();
    values << QLatin1String(styleRendererNoSheet) << expandedHeader << footer;
    document = styleRendererFilledTemplate(*frame, values, messages);
  } else {
    document = styleRendererSkeleton(style, baseUrl, expandedHeader, footer, messages);
  }
  return styleRendererWithBlocks(document, style, variant);
}

QString AdiumMessageStyleRenderer::messagesHTML(const AdiumMessageStyle &style, const Chat &chat,
                                                const QString &profileAvatarPath,
                                                LocalMediaAllowList *allowList,
                                                QList<TranscriptPagePiece> *pieces) {
  QList<TranscriptPagePiece> written = messagePieces(style, chat, profileAvatarPath, allowList);
  QString html = containerStart();
  for (const TranscriptPagePiece &piece : written)
    html += piece.html;
  if (pieces)
    *pieces = std::move(written);
  return html + containerEnd();
}

QList<TranscriptPagePiece>
AdiumMessageStyleRenderer::messagePieces(const AdiumMessageStyle &style, const Chat &chat,
                                         const QString &profileAvatarPath,
                                         LocalMediaAllowList *allowList, Written *written) {
  // The header's pictures stay loadable: the open page shows them.
  styleRendererIcon(chat.avatarPath, styleRendererIncomingIcon, allowList);
  styleRendererIcon(profileAvatarPath, styleRendererOutgoingIcon, allowList);
  const std::optional<QString> variant =
      AdiumMessageStyleBundle::selectedVariant(style, Preferences::shared());
  return styleRendererPieces(style, chat, profileAvatarPath, variant, allowList, written);
}

QString AdiumMessageStyleRenderer::containerStart() {
  return QLatin1String(styleRendererContainer);
}

QString AdiumMessageStyleRenderer::containerEnd() {
  return QStringLiteral("</div>");
}
