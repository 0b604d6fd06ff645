#pragma once

#include "transcript/AdiumMessageStyle.h"
#include "transcript/TranscriptPageSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Writes message-style bundle folders for tests: "Contents/Info.plist" as XML or, converted by
// plistutil, binary, plus the content templates and variant style sheets asked for.
namespace messagestylefixture {

enum class PlistFormat { xml, binary };

// An XML property list whose top level is a dictionary holding body verbatim.
QByteArray infoPlist(const QByteArray &dictBody);
// The same property list in binary form (plistutil).
QByteArray binaryPlist(const QByteArray &xml);

struct Bundle {
  QByteArray dictBody = "<key>MessageViewVersion</key><integer>4</integer>";
  QStringList templates = {"Content.html"};
  QStringList variantFiles = {};
  PlistFormat format = PlistFormat::xml;
};

// Creates the bundle folder at path (and its parents); returns path.
QString writeBundle(const QString &path, const Bundle &bundle = {});
// The usual dictionary body of a bundle with this id and name, version 4.
QByteArray identified(const QString &id, const QString &name);

// The selection ("adium:" and the id) that names style.
QString selection(const AdiumMessageStyle &style);
// The application's page writer with style as the one installed style: its selection shows it,
// anything else the built-in page.
TranscriptPageWriter installedStyleWriter(const AdiumMessageStyle &style);

} // namespace messagestylefixture

inline void PrintTo(const AdiumMessageStyle &style, std::ostream *out) {
  *out << "{id \"" << style.id.toStdString() << "\", name \"" << style.name.toStdString()
       << "\", url \"" << style.url.toStdString() << "\", version " << style.version
       << ", defaultVariant \"" << style.defaultVariant.value_or("<none>").toStdString()
       << "\", font \"" << style.defaultFontFamily.toStdString() << "\" " << style.defaultFontSize
       << ", showsUserIcons " << style.showsUserIcons << "}";
}
