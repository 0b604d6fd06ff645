#include "transcript/SvgDocumentWeight.h"

#include <QHash>
#include <QList>
#include <QXmlStreamReader>

namespace {

constexpr auto svgWeightUseElement = "use";
constexpr auto svgWeightHrefAttribute = "href"; // also "xlink:href", by its local name
constexpr auto svgWeightIdAttribute = "id";
constexpr qsizetype svgWeightNoTarget = -1;

struct SvgWeightElement {
  QList<qsizetype> children;
  QString reference; // the id a <use> refers to inside the document
  qsizetype target = svgWeightNoTarget;
};

// The document element's count: each element counts itself, its children and, for a <use>, its
// target, each with theirs. Worked out after the whole document is read, without recursion, as a
// document may nest as deep as it likes; none past limit or on a cycle.
std::optional<qint64> svgWeightExpanded(const QList<SvgWeightElement> &elements, qint64 limit) {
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
        qint64 count = 1;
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
  // The document element, the first, holds every other.
  return counts.first();
}

} // namespace

namespace SvgDocumentWeight {

std::optional<qint64> expandedElements(QIODevice &device, qint64 limit) {
  QXmlStreamReader reader(&device);
  QList<SvgWeightElement> elements;
  QList<qsizetype> open;
  QHash<QString, qsizetype> ids;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) {
      if (reader.tokenType() == QXmlStreamReader::EndElement)
        open.removeLast();
      continue;
    }
    if (elements.size() >= limit)
      return std::nullopt;
    const qsizetype index = elements.size();
    SvgWeightElement element;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
      if (attribute.name() == QLatin1String(svgWeightIdAttribute))
        ids.insert(attribute.value().toString(), index);
      else if (reader.name() == QLatin1String(svgWeightUseElement) &&
               attribute.name() == QLatin1String(svgWeightHrefAttribute) &&
               attribute.value().startsWith(u'#'))
        element.reference = attribute.value().sliced(1).toString();
    }
    elements.append(element);
    if (!open.isEmpty())
      elements[open.last()].children.append(index);
    open.append(index);
  }
  if (reader.hasError() || elements.isEmpty())
    return std::nullopt;
  for (SvgWeightElement &element : elements)
    if (!element.reference.isEmpty())
      element.target = ids.value(element.reference, svgWeightNoTarget);
  return svgWeightExpanded(elements, limit);
}

} // namespace SvgDocumentWeight
