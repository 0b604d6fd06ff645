#include "transcript/AdiumMessageStyleSheets.h"

#include "transcript/AdiumOutsideStyles.h"
#include "transcript/HtmlClosingTag.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleText.h"
#include "transcript/SettledFilesCache.h"
#include "transcript/StyleSheetSyntax.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace {

// What a URL's path keeps as it is besides letters, digits and "-._~", as QUrl writes it fully
// encoded: its separator, the delimiters a path may hold, and the brackets. The apostrophe is
// escaped, since the URL stands in single quotes.
constexpr auto sheetsPathCharacters = "/!$&()*+,;=:@[]";

// The block goes into the head, before the end tag the page's parser meets.
constexpr auto sheetsHeadTag = "head";

// Conditions that are no media list: the sheet applies as it would without them.
constexpr QLatin1StringView sheetsImportOtherConditions[] = {QLatin1StringView("layer"),
                                                             QLatin1StringView("supports")};

// An imported sheet's text as its import applies it: within its media list.
QString sheetsUnderCondition(const QString &text, const QString &condition) {
  if (condition.isEmpty() || text.isEmpty())
    return text;
  for (const QLatin1StringView other : sheetsImportOtherConditions) {
    if (condition.startsWith(other, Qt::CaseInsensitive))
      return text;
  }
  return QStringLiteral("@media %1{%2}").arg(condition, text);
}

// What a URL with a scheme starts with ("data:", "https:", "file:", "quorvex-media:").
const QRegularExpression &sheetsSchemePattern() {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  return pattern;
}

const QRegularExpression &sheetsPercentPattern() {
  static const QRegularExpression pattern(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
  return pattern;
}

bool sheetsIsRemote(const QString &target) {
  const QString lower = target.toLower();
  return lower.startsWith(QLatin1String("http:")) || lower.startsWith(QLatin1String("https:"));
}

// The text with its percent escapes decoded; unchanged when an escape is malformed or the bytes
// it gives are not UTF-8.
QString sheetsPercentDecoded(const QString &text) {
  if (!text.contains(u'%'))
    return text;
  if (sheetsPercentPattern().match(text).hasMatch())
    return text;
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString decoded = utf8.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
  return utf8.hasError() ? text : decoded;
}

// The reference as a path, against folder (a clean path) when it is relative.
QString sheetsResolved(const QString &reference, const QString &folder) {
  const QString decoded = sheetsPercentDecoded(reference);
  if (QDir::isAbsolutePath(decoded))
    return QDir::cleanPath(decoded);
  const QString path = folder + QLatin1Char('/') + decoded;
  // Most references are plain names below the folder, which cleaning would leave as they are.
  const bool clean = !decoded.isEmpty() && !decoded.startsWith(QLatin1Char('.')) &&
                     !decoded.endsWith(QLatin1Char('/')) &&
                     !decoded.contains(QLatin1String("/.")) &&
                     !decoded.contains(QLatin1String("//"));
  return clean ? path : QDir::cleanPath(path);
}

bool sheetsInside(const QString &path, const QString &root) {
  return path.startsWith(root);
}

// The resources folder as a prefix of the paths inside it.
QString sheetsRoot(const QString &resourcesPath) {
  return QDir::cleanPath(resourcesPath) + QLatin1Char('/');
}

// What a style's sheets flattened to, kept while none of the files read for it changed: its
// sheets, up to megabytes with hundreds of imports, rarely change. Entries kept: a style's block
// and a few sheets its pages ask for, a few styles over.
constexpr int sheetsCacheCapacity = 8;
SettledFilesCache<QString> &sheetsCache() {
  static SettledFilesCache<QString> cache(sheetsCacheCapacity);
  return cache;
}

// A sheet's text without its comments, its imports, and the url() references of the text before
// each import and after the last (positions within that text).
struct SheetsParsed {
  qint64 bytes = 0;
  QString css;
  QList<StyleSheetSyntax::Found> imports;
  QList<QList<StyleSheetSyntax::Found>> references;
};

// One flattened style block. What its sheets add up to is bounded as a whole, each sheet and
// each of its imports counted every time it is inlined, so that no arrangement of imports (a
// sheet imported twice at every level doubles per level) makes the block or the work of writing
// it grow past the bound. The block is written in its order; the first sheet that does not fit
// is refused with a warning, and the block ends where it would have begun.
class SheetsFlattening {
public:
  // record receives every file the flattening reads or looks for.
  SheetsFlattening(const QString &resourcesPath, SettledFiles::Record &record)
      : record_(record), resources_(resourcesPath), root_(sheetsRoot(resourcesPath)),
        folderUrlText_(LocalMediaUrls::folderUrl(root_.chopped(1))
                           .toString(QUrl::FullyEncoded)
                           .replace(u'\'', QLatin1String("%27"))) {}

  QString sheet(const QString &sheetPath);

private:
  const SheetsParsed *read(const QString &path);
  std::optional<QString> inlined(const SheetsParsed &parsed, const QString &folder);
  std::optional<QString> absoluteReferences(QStringView text,
                                            const QList<StyleSheetSyntax::Found> &references,
                                            const QString &folder);
  std::optional<QString> absoluteReference(const QString &reference, const QString &folder);
  void refuse(const QString &path, const QString &reason) {
    MessageStyleFiles::warnNotUsed(
        path, QStringLiteral("the style’s sheets would have more than %1 together").arg(reason));
    spent_ = true;
  }

  SettledFiles::Record &record_;
  QString resources_;
  QString root_;
  // Pages of installed styles are served under their folder's "quorvex-media" URL, which may not
  // load file URLs: a file of the folder is named by that URL and its path inside the folder.
  QString folderUrlText_;
  // Each reference as a sheet in a folder writes it (the folder, a NUL, which no path holds, and
  // the reference), made absolute; none when it stays as written.
  QHash<QString, std::optional<QString>> absolute_;
  // The chain of sheets being flattened: an import of one of them ends the cycle.
  QSet<QString> visited_;
  // Each sheet read so far, by its path.
  QHash<QString, std::shared_ptr<const SheetsParsed>> parsed_;
  qsizetype characters_ = AdiumMessageStyleSheets::flattenedCharactersCap;
  qint64 bytesRead_ = AdiumMessageStyleSheets::flattenedBytesReadCap;
  int imports_ = AdiumMessageStyleSheets::flattenedImportsCap;
  int references_ = AdiumMessageStyleSheets::flattenedReferencesCap;
  // What the sheet being written would take past the bound, for the warning.
  QString refusal_;
  bool spent_ = false;
};

QString SheetsFlattening::sheet(const QString &sheetPath) {
  if (spent_)
    return {};
  const QString named = QDir::cleanPath(QFileInfo(sheetPath).absoluteFilePath());
  if (!sheetsInside(named, root_))
    return {};
  // The sheet as the folder spells its name, so that one sheet is one entry of the chain.
  const std::optional<QString> found =
      MessageStyleFiles::find(root_.chopped(1), named.sliced(root_.size()));
  record_.append(SettledFiles::identity(named));
  if (!found || visited_.contains(*found))
    return {};
  const QString path = *found;
  if (path != named)
    record_.append(SettledFiles::identity(path));
  const SheetsParsed *parsed = read(path);
  if (!parsed)
    return {};
  visited_.insert(path);
  std::optional<QString> result = inlined(*parsed, QFileInfo(path).path());
  visited_.remove(path);
  if (!result) {
    refuse(path, refusal_);
    return {};
  }
  return *std::move(result);
}

// The sheet at path, read and counted. Every byte read counts, comments too: a sheet imported over
// and over counts as often as it is imported, though its text is read and parsed once.
const SheetsParsed *SheetsFlattening::read(const QString &path) {
  const auto kept = parsed_.constFind(path);
  // One over the cap of a file is refused as a file, below.
  const qint64 size = kept != parsed_.cend() ? (*kept)->bytes : QFileInfo(path).size();
  if (size <= MessageStyleFiles::pageFileCap && size > bytesRead_) {
    refuse(path,
           QStringLiteral("%1 bytes read").arg(AdiumMessageStyleSheets::flattenedBytesReadCap));
    return nullptr;
  }
  if (kept != parsed_.cend()) {
    bytesRead_ -= size;
    return kept->get();
  }
  const std::optional<QByteArray> bytes = MessageStyleFiles::read(
      path, resources_, std::min<qint64>(MessageStyleFiles::pageFileCap, bytesRead_));
  if (bytes)
    bytesRead_ -= bytes->size();
  const std::optional<QString> text = bytes ? MessageStyleText::decode(*bytes) : std::nullopt;
  if (!text)
    return nullptr;
  auto parsed = std::make_shared<SheetsParsed>();
  parsed->bytes = bytes->size();
  parsed->css = StyleSheetSyntax::withoutComments(*text);
  const QStringView css(parsed->css);
  qsizetype done = 0;
  for (StyleSheetSyntax::Imports imports(css);;) {
    const std::optional<StyleSheetSyntax::Found> import = imports.next();
    const qsizetype end = import ? import->start : css.size();
    QList<StyleSheetSyntax::Found> &references = parsed->references.emplace_back();
    StyleSheetSyntax::Urls urls(css.sliced(done, end - done));
    while (const std::optional<StyleSheetSyntax::Found> reference = urls.next())
      references.append(*reference);
    if (!import)
      break;
    parsed->imports.append(*import);
    done = import->end;
  }
  return parsed_.insert(path, std::move(parsed))->get();
}

// The sheet's text with its relative references made absolute and its imports inlined in their
// places (remote ones dropped), up to where the bound is reached; none when the sheet's own text
// does not fit. References inside the inlined sheets are theirs, already made absolute against
// their own folders.
std::optional<QString> SheetsFlattening::inlined(const SheetsParsed &parsed,
                                                 const QString &folder) {
  const QStringView css(parsed.css);
  QString result;
  qsizetype done = 0;
  for (qsizetype i = 0; i <= parsed.imports.size() && !spent_; ++i) {
    const StyleSheetSyntax::Found *import =
        i < parsed.imports.size() ? &parsed.imports[i] : nullptr;
    const qsizetype end = import ? import->start : css.size();
    const std::optional<QString> own =
        absoluteReferences(css.sliced(done, end - done), parsed.references[i], folder);
    if (!own)
      return std::nullopt;
    result += *own;
    if (!import)
      break;
    done = import->end;
    const QString target = import->target.trimmed().toString();
    const QString condition = import->condition.trimmed().toString();
    const bool remote = sheetsIsRemote(target);
    if (imports_ == 0) {
      refuse(remote ? target : sheetsResolved(target, folder),
             QStringLiteral("%1 imports").arg(AdiumMessageStyleSheets::flattenedImportsCap));
      break;
    }
    --imports_;
    if (!remote)
      result += sheetsUnderCondition(sheet(sheetsResolved(target, folder)), condition);
  }
  return result;
}

// The text with its relative url(...) references made absolute and counted towards the
// block's characters; none, with the refusal's reason, when they or the block's references would
// go past the bound.
std::optional<QString> SheetsFlattening::absoluteReferences(
    QStringView text, const QList<StyleSheetSyntax::Found> &references, const QString &folder) {
  const auto tooLong = [this] {
    refusal_ = QStringLiteral("%1 characters").arg(AdiumMessageStyleSheets::flattenedCharactersCap);
    return std::nullopt;
  };
  QString result;
  qsizetype done = 0;
  for (const StyleSheetSyntax::Found &match : references) {
    if (references_ == 0) {
      refusal_ = QStringLiteral("%1 url() references")
                     .arg(AdiumMessageStyleSheets::flattenedReferencesCap);
      return std::nullopt;
    }
    --references_;
    const std::optional<QString> absolute =
        absoluteReference(match.target.trimmed().toString(), folder);
    if (!absolute)
      continue;
    result += text.sliced(done, match.start - done);
    result += *absolute;
    done = match.end;
    if (result.size() > characters_)
      return tooLong();
  }
  result += text.sliced(done);
  if (result.size() > characters_)
    return tooLong();
  characters_ -= result.size();
  return result;
}

// "url('...')" with the file's URL, in single quotes in CSS, so the apostrophe (which a URL may
// keep as it is) is escaped too; none for a reference with a scheme, a fragment, an absolute path
// or one that leads out of the folder.
std::optional<QString> SheetsFlattening::absoluteReference(const QString &reference,
                                                           const QString &folder) {
  if (reference.startsWith(QLatin1Char('#')) || reference.startsWith(QLatin1Char('/')) ||
      sheetsSchemePattern().match(reference).hasMatch())
    return std::nullopt;
  const QString key = folder + QChar(u'\0') + reference;
  if (const auto known = absolute_.constFind(key); known != absolute_.cend())
    return *known;
  std::optional<QString> absolute;
  const QString path = sheetsResolved(reference, folder);
  if (sheetsInside(path, root_)) {
    absolute = QStringLiteral("url('") + folderUrlText_ +
               QString::fromLatin1(
                   QUrl::toPercentEncoding(path.sliced(root_.size()), sheetsPathCharacters)) +
               QStringLiteral("')");
  }
  absolute_.insert(key, absolute);
  return absolute;
}

// Renkoo's alternating variants put outgoing bubbles on the right, which its own rules only get
// right in the original host's engine.
constexpr auto sheetsRenkooOutgoingFix =
    ".outgoingItem .avatar{margin-right:0 !important;}\n"
    ".outgoingItem .myBubble{margin-right:40px !important;padding-left:0 !important;"
    "padding-right:10px !important;}\n"
    ".outgoingItem .indicator{float:none !important;position:absolute !important;"
    "left:auto !important;right:-3px !important;top:8px !important;}\n"
    ".outgoingItem .tableBubble{margin-left:auto !important;margin-right:0 !important;}\n"
    ".outgoingItem .myBubble::after{content: \"\"; display: block; clear: both;}";

constexpr auto sheetsBodyBackgroundFix =
    "body{background-size:cover !important;background-position:center center !important;"
    "background-repeat:no-repeat !important;background-attachment:fixed !important;}";

QString sheetsJuiceFix(bool withWidth) {
  return QLatin1String(withWidth ? "html, body{width:100% !important;min-height:100% !important;"
                                   "margin:0 !important;}\n"
                                 : "html, body{min-height:100% !important;}\n") +
         QLatin1String(sheetsBodyBackgroundFix);
}

// One drawn box instead of the eight absolutely placed image slices of each bubble.
QString sheetsPaperAndPlasticFix(const std::optional<QString> &variant) {
  const bool borders = variant && variant->contains(QLatin1String("borders"), Qt::CaseInsensitive);
  const QString background = borders ? QStringLiteral("#ffffff") : QStringLiteral("#66809b");
  const QString color = borders ? QStringLiteral("#66809b") : QStringLiteral("#ffffff");
  const QString border = borders ? QStringLiteral("2px solid #708aa8")
                                 : QStringLiteral("1px solid rgba(72, 98, 125, .32)");
  return QStringLiteral(
             ".container > .top, .container > .right, .container > .bottom, .container > .left, "
             ".container > img.noBorders, .container > img.Borders{display:none !important;}\n"
             ".container.in, .container.out{box-sizing:border-box !important;"
             "overflow:visible !important;background:%1 !important;color:%2 !important;"
             "border:%3 !important;border-radius:6px !important;"
             "box-shadow:0 2px 4px rgba(35, 55, 75, .28) !important;}\n"
             ".container.inOld, .container.outOld{box-sizing:border-box !important;"
             "overflow:visible !important;background:#ffffff !important;"
             "color:#8da0b4 !important;border:2px solid #8da0b4 !important;"
             "border-radius:6px !important;box-shadow:0 2px 4px rgba(35, 55, 75, .20) "
             "!important;}\n"
             ".container > p{position:relative !important;z-index: 1;}\n"
             ".container > .buddyicon{display:block !important;position:absolute !important;"
             "z-index:2 !important;object-fit: cover;}")
      .arg(background, color, border);
}

bool sheetsRenkooAlternating(const std::optional<QString> &variant) {
  return variant && (variant->contains(QLatin1String("alternating"), Qt::CaseInsensitive) ||
                     variant->contains(QLatin1String("names alt"), Qt::CaseInsensitive));
}

QStringList sheetsFixes(const QString &id, const std::optional<QString> &variant) {
  QStringList fixes;
  if (AdiumOutsideStyles::isRenkoo(id) && sheetsRenkooAlternating(variant))
    fixes.append(QLatin1String(sheetsRenkooOutgoingFix));
  if (AdiumOutsideStyles::isEvenMoreJuice(id))
    fixes.append(sheetsJuiceFix(false));
  if (AdiumOutsideStyles::isJuice(id))
    fixes.append(sheetsJuiceFix(true));
  if (AdiumOutsideStyles::isPaperAndPlastic(id))
    fixes.append(sheetsPaperAndPlasticFix(variant));
  return fixes;
}

// Floated messages would otherwise hang out of the container.
constexpr auto sheetsChatClearing = "#Chat::after{content:\"\";display:block;clear:both;}";

} // namespace

namespace AdiumMessageStyleSheets {

QString flattenedStyleText(const AdiumMessageStyle &style, const std::optional<QString> &variant) {
  const std::optional<QString> named =
      variant && !variant->isEmpty() ? variant : std::optional<QString>();
  const QString resources = QDir::cleanPath(style.resourcesURL);
  // The whole text is kept, so that a page takes it without a copy of its own.
  const QString key = QStringLiteral("block") + QChar(u'\0') + resources + QChar(u'\0') + style.id +
                      QChar(u'\0') + (named ? QChar(u'v') + *named : QString());
  return sheetsCache().value(key, [&style, &resources, &named](SettledFiles::Record &record) {
    SheetsFlattening flattening(resources, record);
    QString text = flattening.sheet(resources + QLatin1Char('/') + QLatin1String(mainSheet));
    if (named)
      text += QLatin1Char('\n') +
              flattening.sheet(resources + QLatin1Char('/') + QLatin1String(variantsFolder) +
                               *named + QLatin1String(sheetExtension));
    for (const QString &fix : sheetsFixes(style.id, named))
      text += QLatin1Char('\n') + fix;
    return text + QLatin1Char('\n') + QLatin1String(sheetsChatClearing);
  });
}

std::optional<QByteArray> servedSheet(const QString &path, const QString &resourcesFolder) {
  const QString resources = QDir::cleanPath(resourcesFolder);
  const QString sheet = QDir::cleanPath(path);
  if (!sheetsInside(sheet, sheetsRoot(resources)) || !QFileInfo(sheet).isFile())
    return std::nullopt;
  const QString key = QStringLiteral("sheet") + QChar(u'\0') + resources + QChar(u'\0') + sheet;
  return (QLatin1String(importsEnd) + QLatin1Char('\n') +
          sheetsCache().value(key,
                              [&](SettledFiles::Record &record) {
                                return SheetsFlattening(resources, record).sheet(sheet);
                              }))
      .toUtf8();
}

QString blockStart() {
  return QStringLiteral("<style id=\"") + QLatin1String(blockID) + QStringLiteral("\">\n") +
         QLatin1String(importsEnd) + QLatin1Char('\n');
}

QString injectingFlattenedCSS(const QString &document, const AdiumMessageStyle &style,
                              const std::optional<QString> &variant) {
  // Written into the document at once: the block may be megabytes.
  const qsizetype at = HtmlClosingTag::find(document, QLatin1String(sheetsHeadTag)).value_or(0);
  const QString text = flattenedStyleText(style, variant);
  const QString start = blockStart();
  const QLatin1String end(blockEnd);
  QString result;
  result.reserve(document.size() + start.size() + text.size() + end.size());
  result.append(QStringView(document).first(at));
  result.append(start);
  result.append(text);
  result.append(end);
  result.append(QStringView(document).sliced(at));
  return result;
}

} // namespace AdiumMessageStyleSheets
