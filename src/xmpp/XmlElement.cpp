#include "xmpp/XmlElement.h"

bool XmlElement::operator==(const XmlElement &) const = default;

QString XmlElement::attribute(const QString &attributeName) const {
  for (const auto &[key, value] : attributes) {
    if (key == attributeName)
      return value;
  }
  return {};
}

const XmlElement *XmlElement::child(const QString &childName, const QString &childNs) const {
  for (const XmlElement &candidate : children) {
    if (candidate.name == childName && (childNs.isEmpty() || candidate.ns == childNs))
      return &candidate;
  }
  return nullptr;
}

XmlElement XmlElement::make(const QString &elementName, const QString &elementNs) {
  XmlElement element;
  element.name = elementName;
  element.ns = elementNs;
  return element;
}

XmlElement XmlElement::withAttribute(const QString &key, const QString &value) const & {
  return XmlElement(*this).withAttribute(key, value);
}

XmlElement XmlElement::withAttribute(const QString &key, const QString &value) && {
  attributes.append({key, value});
  return std::move(*this);
}

XmlElement XmlElement::withChild(XmlElement added) const & {
  return XmlElement(*this).withChild(std::move(added));
}

XmlElement XmlElement::withChild(XmlElement added) && {
  children.append(std::move(added));
  return std::move(*this);
}

XmlElement XmlElement::withText(const QString &value) const & {
  return XmlElement(*this).withText(value);
}

XmlElement XmlElement::withText(const QString &value) && {
  text = value;
  return std::move(*this);
}
