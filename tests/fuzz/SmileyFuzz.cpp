// Emoticon shortcuts in message text from anyone, rendered for the transcript and for a preview
// under each choice (a pack's images, system emoji, plain text; the first byte chooses), and the
// composer's shortcut table.
#include "FuzzSupport.h"
#include "core/EmojiShortcuts.h"
#include "core/HtmlEscaping.h"
#include "platform/Preferences.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/SmileyRenderer.h"

#include <QBuffer>
#include <QImage>

namespace {

// The buffer writes straight into bytes, so the picture is encoded in memory and only the caller
// puts it on the disk.
QByteArray png() {
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "png");
  return bytes;
}

// A store with one pack, "Pack", whose images stand for ":)", "<3", the thumbs-up emoji and an
// alias with markup characters in it.
EmoticonPackManager &manager() {
  static Preferences *preferences =
      new Preferences(fuzzsupport::scratchFolder() + QStringLiteral("/smiley/prefs.conf"));
  // The pack's files are written before the manager is made on their folder, once in the process.
  // Neither pointer is ever deleted, so both objects serve every input and no destructor of theirs
  // runs at exit.
  static EmoticonPackManager *instance = [] {
    const QString store = fuzzsupport::scratchFolder() + QStringLiteral("/smiley/Emoticons");
    const QString pack = store + QStringLiteral("/Pack");
    for (const char *name : {"smile.png", "heart.png", "thumb.png", "quote.png"})
      fuzzsupport::writeFile(pack + u'/' + QLatin1String(name), png());
    // The plist is XML, so the less-than sign and the ampersand in two of the shortcuts stand
    // escaped; bare, they would break the document.
    fuzzsupport::writeFile(
        pack + QStringLiteral("/Emoticons.plist"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                       "<key>Emoticons</key><dict>"
                       "<key>smile.png</key><dict><key>Equivalents</key><array><string>:)</"
                       "string></array></dict>"
                       "<key>heart.png</key><dict><key>Equivalents</key><array><string>&lt;3</"
                       "string></array></dict>"
                       "<key>thumb.png</key><dict><key>Equivalents</key><array><string>\U0001F44D</"
                       "string></array></dict>"
                       "<key>quote.png</key><dict><key>Equivalents</key><array><string>&amp;'</"
                       "string></array></dict>"
                       "</dict></dict></plist>")
            .toUtf8());
    return new EmoticonPackManager(*preferences, store);
  }();
  return *instance;
}

} // namespace

// The first call of manager() writes the pack, which keeps that work out of the first input.
// Unless exactly one pack is found, the run stops here.
void fuzzsupport::prepareTarget() {
  if (manager().packs().size() != 1)
    fuzzsupport::fail("the fuzz pack was not read");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Without a first byte there is no choice to read, and size - 1 would wrap around.
  if (size == 0)
    return 0;
  static const QString choices[] = {QStringLiteral("Pack"),
                                    QLatin1String(EmoticonPackManager::unicodeSelection),
                                    QLatin1String(EmoticonPackManager::plainSelection)};
  EmoticonPackManager &packs = manager();
  // The byte is taken modulo 3, so 0 gives the pack, 1 system emoji and 2 plain text; a byte of 7
  // gives system emoji.
  const QString &choice = choices[data[0] % std::size(choices)];
  // The manager outlives the input, so the selection left by the one before may still stand.
  if (packs.selection() != choice)
    packs.setSelection(choice);
  const QString text = QString::fromUtf8(fuzzsupport::bytes(data + 1, size - 1));
  SmileyRenderer::html(text, packs, HtmlEscaping::html);
  QString shown;
  for (const SmileyRenderer::Segment &segment : SmileyRenderer::segments(text, packs))
    shown += segment.kind == SmileyRenderer::Segment::Kind::text ? segment.text : segment.original;
  // Only the plain choice is held to this: its segments, joined in order, must be the input text
  // again, character for character.
  if (choice == QLatin1String(EmoticonPackManager::plainSelection) && shown != text)
    fuzzsupport::fail("the preview's segments do not give the text back", text);
  applyEmojiShortcutTable(text);
  return 0;
}
