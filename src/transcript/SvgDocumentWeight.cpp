#include "transcript/SvgDocumentWeight.h"

#include <QHash>
#include <QList>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>

namespace {

constexpr auto svgWeightUseElement = "use";
constexpr auto svgWeightSvgElement = "svg";
constexpr auto svgWeightHrefAttribute = "href";
constexpr auto svgWeightXlinkHrefAttribute = "xlink:href";
constexpr auto svgWeightIdAttribute = "id";
constexpr auto svgWeightXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr qsizetype svgWeightNoTarget = -1;

struct SvgWeightElement {
  QList<qsizetype> children;
  QString reference;    // what a <use> refers to, as written
  qint64 weight = 1;    // what the element itself counts: nothing for HTML around the SVG
  qint64 elsewhere = 0; // what its reference repeats of another document
  qsizetype target = svgWeightNoTarget;
};

// A document read into its elements, in document order, and the ids they carry.
struct SvgWeightTree {
  QList<SvgWeightElement> elements;
  QList<qsizetype> roots;
  QHash<QString, qsizetype> ids; // the first element of each id
  QHash<QString, int> idCounts;  // how many elements carry each id
  QList<qsizetype> open;

  qsizetype add(SvgWeightElement element) {
    const qsizetype index = elements.size();
    elements.append(std::move(element));
    (open.isEmpty() ? roots : elements[open.last()].children).append(index);
    return index;
  }
  void addId(const QString &id, qsizetype index) {
    if (!ids.contains(id))
      ids.insert(id, index);
    ++idCounts[id];
  }
};

// The counts of every element: each counts itself, its children and, for a <use>, its target,
// each with theirs. Worked out after the whole document is read, without recursion, as a
// document may nest as deep as it likes; none past limit or on a cycle.
std::optional<QList<qint64>> svgWeightExpanded(const QList<SvgWeightElement> &elements,
                                               qint64 limit) {
  enum class State { fresh, open, done };
  QList<State> states(elements.size(), State::fresh);
  QList<qint64> counts(elements.size(), 0);
  QList<std::pair<qsizetype, bool>> work; // the element, and whether its parts are counted
  for (qsizetype root = 0; root < elements.size(); ++root) {
    if (states[root] != State::fresh)
      continue;
    work.append({root, false});
    while (!work.isEmpty()) {
      const auto [index, counted] = work.takeLast();
      const SvgWeightElement &element = elements[index];
      if (counted) {
        qint64 count = 1 + element.elsewhere;
        for (const qsizetype child : element.children)
          count += counts[child];
        if (element.target != svgWeightNoTarget)
          count += counts[element.target];
        if (count > limit)
          return std::nullopt;
        counts[index] = count;
        states[index] = State::done;
        continue;
      }
      if (states[index] == State::done)
        continue;
      if (states[index] == State::open)
        return std::nullopt; // a <use> that leads back to itself
      states[index] = State::open;
      work.append({index, true});
      QList<qsizetype> parts = element.children;
      if (element.target != svgWeightNoTarget)
        parts.append(element.target);
      for (const qsizetype part : parts) {
        if (states[part] == State::open)
          return std::nullopt;
        if (states[part] == State::fresh)
          work.append({part, false});
      }
    }
  }
  return counts;
}

// Points every <use> at what it repeats: an element of the document by the first element with
// its id, or what another document builds. False when a reference cannot be weighed, or, where
// the document's order may not be the engine's (strictOrder false), names an id that more than
// one element carries.
bool svgWeightResolve(SvgWeightTree &tree, const SvgDocumentWeight::Context &context,
                      bool strictOrder) {
  const QUrl self = context.url.adjusted(QUrl::RemoveFragment);
  for (SvgWeightElement &element : tree.elements) {
    const QString reference = element.reference.trimmed();
    if (reference.isEmpty())
      continue;
    const QUrl written(reference);
    // A fragment alone names an element here, whatever the document's URL: nothing to resolve.
    bool inside = reference.startsWith(u'#');
    QUrl resolved;
    if (!inside) {
      resolved = context.url.isValid() ? context.url.resolved(written) : written;
      inside = context.url.isValid() && resolved.adjusted(QUrl::RemoveFragment) == self;
    }
    if (inside) {
      const QString id = written.fragment(QUrl::FullyDecoded);
      if (!strictOrder && tree.idCounts.value(id) > 1)
        return false;
      element.target = tree.ids.value(id, svgWeightNoTarget);
    } else if (context.otherDocuments) {
      const std::optional<qint64> elsewhere = context.otherDocuments(resolved);
      if (!elsewhere)
        return false;
      element.elsewhere = *elsewhere;
    }
  }
  return true;
}

// An XML document read as the engine's XML parser builds it.
std::optional<SvgWeightTree> svgWeightReadXml(QIODevice &device, qint64 limit) {
  QXmlStreamReader reader(&device);
  SvgWeightTree tree;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) {
      if (reader.tokenType() == QXmlStreamReader::EndElement)
        tree.open.removeLast();
      continue;
    }
    if (tree.elements.size() >= limit)
      return std::nullopt;
    SvgWeightElement element;
    QString href, xlinkHref, id;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
      if (attribute.name() == QLatin1String(svgWeightIdAttribute) &&
          attribute.namespaceUri().isEmpty())
        id = attribute.value().toString();
      else if (attribute.name() == QLatin1String(svgWeightHrefAttribute) &&
               attribute.namespaceUri().isEmpty())
        href = attribute.value().toString();
      else if (attribute.name() == QLatin1String(svgWeightHrefAttribute) &&
               attribute.namespaceUri() == QLatin1String(svgWeightXlinkNamespace))
        xlinkHref = attribute.value().toString();
    }
    // The plain "href" wins over "xlink:href" when both are there, even empty.
    if (reader.name() == QLatin1String(svgWeightUseElement))
      element.reference = reader.attributes().hasAttribute(QLatin1String(svgWeightHrefAttribute))
                              ? href
                              : xlinkHref;
    const qsizetype index = tree.add(std::move(element));
    if (!id.isEmpty())
      tree.addId(id, index);
    tree.open.append(index);
  }
  if (reader.hasError() || tree.elements.isEmpty())
    return std::nullopt;
  return tree;
}

// HTML markup, read as the engine's HTML parser nests it where that matters here: SVG elements
// close themselves with "/>" and close at their end tag; the HTML around them builds no SVG, nor
// does the text of raw-text elements, comments and declarations. Where the parser would close an
// SVG element earlier (an HTML tag inside it), the reading counts more, never less.
constexpr std::array<QLatin1StringView, 9> svgWeightHtmlRawText = {
    QLatin1StringView("script"),  QLatin1StringView("style"),    QLatin1StringView("textarea"),
    QLatin1StringView("title"),   QLatin1StringView("xmp"),      QLatin1StringView("iframe"),
    QLatin1StringView("noembed"), QLatin1StringView("noframes"), QLatin1StringView("noscript")};
// The character references an id or a reference may hold that are read here; any other leaves
// the attribute uncertain.
constexpr std::array<std::pair<QLatin1StringView, QChar>, 6> svgWeightHtmlNamedReferences = {{
    {QLatin1StringView("&amp;"), u'&'},
    {QLatin1StringView("&quot;"), u'"'},
    {QLatin1StringView("&apos;"), u'\''},
    {QLatin1StringView("&lt;"), u'<'},
    {QLatin1StringView("&gt;"), u'>'},
    {QLatin1StringView("&num;"), u'#'},
}};

template <std::size_t N>
bool svgWeightOneOf(const QString &name, const std::array<QLatin1StringView, N> &names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool svgWeightHtmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The attribute's value with its character references resolved, or none when it holds one this
// reading does not resolve.
std::optional<QString> svgWeightHtmlValue(QStringView raw) {
  QString value;
  for (qsizetype at = 0; at < raw.size();) {
    if (raw[at] != u'&') {
      value += raw[at++];
      continue;
    }
    const qsizetype end = raw.indexOf(u';', at);
    if (end < 0)
      return std::nullopt;
    const QStringView reference = raw.sliced(at, end + 1 - at);
    bool found = false;
    for (const auto &[name, character] : svgWeightHtmlNamedReferences)
      if (reference == name) {
        value += character;
        found = true;
      }
    if (!found && reference.startsWith(u"&#")) {
      const bool hex = reference.size() > 2 && (reference[2] == u'x' || reference[2] == u'X');
      bool ok = false;
      const uint code = reference.sliced(hex ? 3 : 2).chopped(1).toUInt(&ok, hex ? 16 : 10);
      if (!ok || code == 0 || code > 0x10ffff)
        return std::nullopt;
      value += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
      found = true;
    }
    if (!found)
      return std::nullopt;
    at = end + 1;
  }
  return value;
}

class SvgWeightHtmlReader {
public:
  explicit SvgWeightHtmlReader(QStringView markup) : markup_(markup) {}

  // False when an id or reference is uncertain or there are more than limit elements.
  bool read(SvgWeightTree &tree, qint64 limit) {
    while (at_ < markup_.size()) {
      const qsizetype lt = markup_.indexOf(u'<', at_);
      if (lt < 0)
        break;
      at_ = lt + 1;
      if (markup_.sliced(lt).startsWith(u"<!--")) {
        skipPast(u"-->", lt + 4);
      } else if (inSvg() && markup_.sliced(lt).startsWith(u"<![CDATA[")) {
        // Text inside SVG, whatever it holds; outside, the parser reads it as a comment to ">".
        skipPast(u"]]>", lt + 9);
      } else if (next(u'!') || next(u'?')) {
        skipPast(u">", at_);
      } else if (next(u'/')) {
        ++at_;
        close(tree, name());
        skipPast(u">", at_);
      } else if (at_ < markup_.size() && markup_[at_].isLetter()) {
        if (svgElements_ >= limit || !start(tree))
          return false;
      }
    }
    return true;
  }

private:
  bool next(QChar c) const { return at_ < markup_.size() && markup_[at_] == c; }
  void skipPast(QStringView end, qsizetype from) {
    const qsizetype found = markup_.indexOf(end, from, Qt::CaseInsensitive);
    at_ = found < 0 ? markup_.size() : found + end.size();
  }
  QString name() {
    const qsizetype begin = at_;
    while (at_ < markup_.size() && !svgWeightHtmlSpace(markup_[at_]) && markup_[at_] != u'/' &&
           markup_[at_] != u'>')
      ++at_;
    return markup_.sliced(begin, at_ - begin).toString().toLower();
  }
  bool inSvg() const { return !openNames_.isEmpty(); }
  // An end tag closes the innermost open element of its name and those inside it; one that names
  // no open element (found at once by the count of each name) closes nothing. Each element is
  // closed once, so the whole reading stays linear in the markup.
  void close(SvgWeightTree &tree, const QString &closed) {
    if (openCounts_.value(closed) == 0)
      return;
    for (qsizetype i = openNames_.size() - 1; i >= 0; --i) {
      const bool match = openNames_[i] == closed;
      if (--openCounts_[openNames_[i]] == 0)
        openCounts_.remove(openNames_[i]);
      if (!match)
        continue;
      tree.open.resize(i);
      openNames_.resize(i);
      return;
    }
  }

  // A start tag from its name on; false when an id or reference is uncertain.
  bool start(SvgWeightTree &tree) {
    const QString tag = name();
    const bool svg = inSvg() || tag == QLatin1String(svgWeightSvgElement);
    QHash<QString, QStringView> attributes; // the first of each name, as the parser keeps it
    bool selfClosing = false;
    while (at_ < markup_.size()) {
      while (at_ < markup_.size() && (svgWeightHtmlSpace(markup_[at_]) || markup_[at_] == u'/')) {
        selfClosing = markup_[at_] == u'/';
        ++at_;
      }
      if (at_ >= markup_.size() || markup_[at_] == u'>')
        break;
      selfClosing = false;
      const qsizetype nameStart = at_;
      while (at_ < markup_.size() && !svgWeightHtmlSpace(markup_[at_]) && markup_[at_] != u'/' &&
             markup_[at_] != u'>' && (at_ == nameStart || markup_[at_] != u'='))
        ++at_;
      const QStringView attribute = markup_.sliced(nameStart, at_ - nameStart);
      while (at_ < markup_.size() && svgWeightHtmlSpace(markup_[at_]))
        ++at_;
      QStringView value;
      if (next(u'=')) {
        ++at_;
        while (at_ < markup_.size() && svgWeightHtmlSpace(markup_[at_]))
          ++at_;
        if (next(u'"') || next(u'\'')) {
          const QChar quote = markup_[at_++];
          const qsizetype end = markup_.indexOf(quote, at_);
          const qsizetype stop = end < 0 ? markup_.size() : end;
          value = markup_.sliced(at_, stop - at_);
          at_ = end < 0 ? markup_.size() : end + 1;
        } else {
          const qsizetype begin = at_;
          while (at_ < markup_.size() && !svgWeightHtmlSpace(markup_[at_]) && markup_[at_] != u'>')
            ++at_;
          value = markup_.sliced(begin, at_ - begin);
        }
      }
      if (svg) {
        const QString name = attribute.toString().toLower();
        if (!attributes.contains(name))
          attributes.insert(name, value);
      }
    }
    ++at_; // past ">"
    // HTML around the SVG builds nothing of it: it is passed over, its raw text with it.
    if (!svg) {
      if (svgWeightOneOf(tag, svgWeightHtmlRawText))
        skipPast(QString(QStringLiteral("</") + tag), at_);
      return true;
    }

    SvgWeightElement element;
    ++svgElements_;
    if (tag == QLatin1String(svgWeightUseElement)) {
      const auto href = attributes.constFind(QLatin1String(svgWeightHrefAttribute));
      const auto reference = href != attributes.constEnd()
                                 ? href
                                 : attributes.constFind(QLatin1String(svgWeightXlinkHrefAttribute));
      if (reference != attributes.constEnd()) {
        const std::optional<QString> value = svgWeightHtmlValue(*reference);
        if (!value)
          return false;
        element.reference = *value;
      }
    }
    const qsizetype index = tree.add(std::move(element));
    if (const auto id = attributes.constFind(QLatin1String(svgWeightIdAttribute));
        id != attributes.constEnd()) {
      const std::optional<QString> value = svgWeightHtmlValue(*id);
      if (!value)
        return false;
      if (!value->isEmpty())
        tree.addId(*value, index);
    }
    if (selfClosing)
      return true;
    tree.open.append(index);
    openNames_.append(tag);
    ++openCounts_[tag];
    return true;
  }

  QStringView markup_;
  qsizetype at_ = 0;
  QList<QString> openNames_;             // the SVG elements open, all inside the outermost <svg>
  QHash<QString, qsizetype> openCounts_; // how many of each name are open
  qint64 svgElements_ = 0;
};

std::optional<QList<qint64>> svgWeightCounts(SvgWeightTree &tree, qint64 limit,
                                             const SvgDocumentWeight::Context &context,
                                             bool strictOrder) {
  if (!svgWeightResolve(tree, context, strictOrder))
    return std::nullopt;
  return svgWeightExpanded(tree.elements, limit);
}

} // namespace

namespace SvgDocumentWeight {

std::optional<Expanded> expanded(QIODevice &device, qint64 limit, const Context &context) {
  std::optional<SvgWeightTree> tree = svgWeightReadXml(device, limit);
  if (!tree)
    return std::nullopt;
  const std::optional<QList<qint64>> counts = svgWeightCounts(*tree, limit, context, true);
  if (!counts)
    return std::nullopt;
  // The document element, the first, holds every other.
  Expanded result{counts->first(), {}, tree->elements.size()};
  result.ids.reserve(tree->ids.size());
  for (auto at = tree->ids.cbegin(); at != tree->ids.cend(); ++at)
    result.ids.insert(at.key(), counts->at(at.value()));
  return result;
}

std::optional<qint64> expandedElements(QIODevice &device, qint64 limit, const Context &context) {
  const std::optional<Expanded> result = expanded(device, limit, context);
  return result ? std::optional<qint64>(result->document) : std::nullopt;
}

std::optional<qint64> expandedElement(QIODevice &device, const QString &id, qint64 limit,
                                      const Context &context) {
  const std::optional<Expanded> result = expanded(device, limit, context);
  return result ? std::optional<qint64>(result->ids.value(id, 0)) : std::nullopt;
}

std::optional<qint64> weighMarkup(QStringView markup, qint64 limit,
                                  const SvgDocumentWeight::Context &context) {
  SvgWeightTree tree;
  if (!SvgWeightHtmlReader(markup).read(tree, limit))
    return std::nullopt;
  // The parser may move content (out of tables, for one), so the first element of an id in the
  // text need not be the engine's: an id more than one element carries is not followed.
  const std::optional<QList<qint64>> counts = svgWeightCounts(tree, limit, context, false);
  if (!counts)
    return std::nullopt;
  qint64 total = 0;
  for (const qsizetype root : tree.roots)
    total += counts->at(root);
  return total <= limit ? std::optional<qint64>(total) : std::nullopt;
}

} // namespace SvgDocumentWeight
