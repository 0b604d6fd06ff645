#pragma once

#include "transcript/AdiumMessageStyle.h"
#include "transcript/TranscriptPageSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <ostream>
#include <utility>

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

// `depth` nested arrays as an XML property list; left open (7 bytes a level) unless closed.
QByteArray nestedXmlArrays(int depth, bool closed);
// value as `size` bytes, most significant first, as binary property lists write numbers.
QByteArray bigEndian(quint64 value, int size);
// An array object of a binary property list, with four-byte references.
QByteArray binaryArrayObject(const QList<quint32> &references);
// A binary property list of the given objects (each its marker and payload); object 0 is the
// top, and references are four bytes.
QByteArray binaryObjects(const QList<QByteArray> &objects);
// A binary property list of arrays only: object i refers to children[i]. References may point
// anywhere, in range or not.
QByteArray binaryArrays(const QList<QList<quint32>> &children);
// `depth` nested arrays as a binary property list.
QByteArray nestedBinaryArrays(int depth);

// What a hostile style puts where a file of it is expected.
enum class Hostile {
  linkToPasswords, // a link to /etc/passwd
  pipe,            // a FIFO: opening it for reading would wait for a writer
  linkToZeros,     // a link to /dev/zero: reading it never ends
  linkToRandom,    // a link to /dev/urandom
  huge,            // a 200 MB sparse file
};
// Every kind, with the name a test prints.
const QList<std::pair<Hostile, const char *>> &hostileKinds();
// Puts the kind at path, replacing what is there.
void placeHostile(const QString &path, Hostile kind);

// Collects the warnings logged while it lives (one at a time).
class WarningLog {
public:
  WarningLog();
  ~WarningLog();
  WarningLog(const WarningLog &) = delete;
  WarningLog &operator=(const WarningLog &) = delete;
  const QStringList &messages() const { return messages_; }
  // Whether one warning holds every one of the texts.
  bool has(const QStringList &texts) const;

private:
  static void record(QtMsgType type, const QMessageLogContext &context, const QString &message);
  QStringList messages_;
  QtMessageHandler previous_;
};

// A style's Template.html that names what the view needs: the chat's container, and the header
// and footer where a test puts its markup and scripts.
inline constexpr auto frameTemplate =
    "<html><head><base href=\"%@\"><style>%@ @import url('%@');</style></head><body>%@"
    "<div id=\"Chat\"></div>%@</body></html>";

// A style of bundle's own (made there), with an id and a name from name, templateText as its
// Template.html and files beside it (each by its path in the resources folder), read as the
// application reads it.
std::optional<AdiumMessageStyle> writeStyle(const QString &bundle, const QString &name,
                                            const QByteArray &templateText,
                                            const QList<std::pair<QString, QByteArray>> &files);
// One of the published styles among the fixtures (tests/transcript/fixtures/styles, by its name
// there) copied to bundle, read as the application reads it.
std::optional<AdiumMessageStyle> copyPublishedStyle(const QString &name, const QString &bundle);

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
