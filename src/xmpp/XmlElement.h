#pragma once

#include <QList>
#include <QString>
#include <utility>

// One XML element of an XMPP stream, as the reader builds it and the writer serialises it.
// Namespaces are resolved: `ns` is the URI, never a prefix. Stanzas carry no mixed content
// that matters, so `text` is all of the element's own character data run together.
struct XmlElement {
  QString name;
  QString ns;
  QList<std::pair<QString, QString>> attributes;
  QString text;
  QList<XmlElement> children;

  // Defaulted where the type is complete: comparing the children needs it.
  bool operator==(const XmlElement &) const;

  // The value of the unqualified attribute `name`; empty when absent.
  QString attribute(const QString &name) const;
  // The first child called `name`, in `ns` when that is given; null when there is none.
  const XmlElement *child(const QString &name, const QString &ns = {}) const;

  static XmlElement make(const QString &name, const QString &ns = {});
  XmlElement withAttribute(const QString &name, const QString &value) const &;
  XmlElement withAttribute(const QString &name, const QString &value) &&;
  XmlElement withChild(XmlElement child) const &;
  XmlElement withChild(XmlElement child) &&;
  XmlElement withText(const QString &text) const &;
  XmlElement withText(const QString &text) &&;
};

// Qt 6.4 cannot work out on its own whether a type that holds a list of itself compares; the
// answer is given here so that the element can travel in signals (moc asks for its meta type).
namespace QTypeTraits {
template <> struct has_operator_equal<XmlElement> : std::true_type {};
template <> struct has_operator_less_than<XmlElement> : std::false_type {};
} // namespace QTypeTraits
