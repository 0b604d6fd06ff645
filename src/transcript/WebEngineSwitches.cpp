#include "transcript/WebEngineSwitches.h"

#include <QRegularExpression>

namespace {

constexpr auto disableSandboxVariable = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr auto webEngineArgumentsMarker = "--webEngineArgs";
constexpr auto noSandboxSwitch = "--no-sandbox";
constexpr auto noUnsandboxedZygoteSwitch = "--no-unsandboxed-zygote";
constexpr auto scriptFlagsSwitch = "--js-flags";
constexpr auto compactScriptHeapFlag = "--optimize-for-size";

qsizetype webEngineArgumentsAt(const QStringList &arguments) {
  return arguments.indexOf(QRegularExpression(QLatin1String(webEngineArgumentsMarker),
                                              QRegularExpression::CaseInsensitiveOption));
}

// The engine's own reading of its variable: words split at spaces, a double-quoted stretch kept
// whole (its quotes dropped).
QStringList webEngineSwitchWords(const QString &line) {
  QStringList words;
  QString word;
  bool quoted = false;
  bool inWord = false;
  for (const QChar c : line) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && c.isSpace()) {
      if (inWord)
        words.append(word);
      word.clear();
      inWord = false;
    } else {
      word.append(c);
      inWord = true;
    }
  }
  if (inWord)
    words.append(word);
  return words;
}

// The name of a switch: what comes before its "=".
QString webEngineSwitchName(const QString &word) {
  return word.section(u'=', 0, 0);
}

// A switch as the variable writes it: quoted when it holds a space.
QString webEngineSwitchWritten(const QString &word) {
  return word.contains(u' ') ? u'"' + word + u'"' : word;
}

} // namespace

QStringList WebEngineSwitches::given(const QProcessEnvironment &environment,
                                     const QStringList &arguments) {
  if (environment.contains(QLatin1String(WebEngineSwitches::flagsVariable)))
    return webEngineSwitchWords(environment.value(QLatin1String(WebEngineSwitches::flagsVariable)));
  const qsizetype marker = webEngineArgumentsAt(arguments);
  return marker < 0 ? QStringList() : arguments.mid(marker + 1);
}

QString WebEngineSwitches::engineFlags(const QProcessEnvironment &environment,
                                       const QStringList &arguments) {
  QStringList switches = given(environment, arguments);
  QStringList added{QLatin1String(noHostsSwitch), QLatin1String(noPeerUdpSwitch)};
  // The pages' script engine collects its garbage as it goes rather than letting it grow to
  // several times what a page holds live: each switch of a chat of stickers leaves some 25 MB of
  // the update's text behind (every sticker travels in its frame's address), which a busy machine
  // let pile up to the page's memory budget. Joined to the script flags given.
  QString scriptFlags = QLatin1String(compactScriptHeapFlag);
  for (const QString &word : std::as_const(switches)) {
    if (webEngineSwitchName(word) == QLatin1String(scriptFlagsSwitch))
      scriptFlags = word.section(u'=', 1) + u' ' + scriptFlags;
  }
  added.append(QLatin1String(scriptFlagsSwitch) + u'=' + scriptFlags);
  if (environment.contains(QLatin1String(disableSandboxVariable)) ||
      switches.contains(QLatin1String(noSandboxSwitch)))
    added.append(QLatin1String(noUnsandboxedZygoteSwitch));
  // The app's switches replace any given of the same name: a page stays off the network
  // whatever rules the engine was given.
  for (const QString &word : added) {
    switches.removeIf([&word](const QString &each) {
      return webEngineSwitchName(each) == webEngineSwitchName(word);
    });
    switches.append(word);
  }
  QStringList written;
  for (const QString &word : switches)
    written.append(webEngineSwitchWritten(word));
  return written.join(u' ');
}
