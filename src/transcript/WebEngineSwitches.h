#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The switches the web engine starts with: the ones it was given, and the ones the app adds.
//
// The engine shows transcripts alone, and a transcript needs no network: every page is written
// by the app and reaches its files through the media scheme. So the engine is told to open
// nothing on the network for any page, whatever the page's scripts ask of it: every host name
// and address resolves to nothing (--host-resolver-rules), which leaves every connection the
// engine would open for a page (fetches, preconnects, DNS prefetches, a peer connection's TURN
// over TCP) without an address, and peer connections gather no candidates over UDP
// (--force-webrtc-ip-handling-policy), so no STUN or TURN packet leaves either. The app's own
// connections (IRC, XMPP, TDLib) do not go through the engine.
//
// With the engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among its
// switches) every child runs unsandboxed, so the zygote kept for unsandboxed children is left out
// (--no-unsandboxed-zygote): a process fewer, and its memory. The other zygote stays, which pages'
// processes are forked from: without it each is forked from the app's own process, and the
// copy-on-write faults that follow hold the main thread for tens of milliseconds at every start
// of a page's process.
//
// The pages' script engine keeps its heap compact (--js-flags=--optimize-for-size, joined to any
// script flags given): it collects garbage long before it reaches several times what a page
// keeps live, which on a busy machine took a chat of stickers switched to its memory budget.
class WebEngineSwitches {
public:
  // The variable that gives the engine its switches.
  static constexpr auto flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
  // What keeps every page off the network, as the variable writes them.
  static constexpr auto noHostsSwitch = "--host-resolver-rules=MAP * ~NOTFOUND";
  static constexpr auto noPeerUdpSwitch =
      "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

  // The switches given: QTWEBENGINE_CHROMIUM_FLAGS (split as the engine splits it: at spaces
  // outside double quotes), or the arguments after --webEngineArgs when that is unset (the
  // variable replaces the command line's).
  static QStringList given(const QProcessEnvironment &environment, const QStringList &arguments);

  // The value QTWEBENGINE_CHROMIUM_FLAGS takes for the process (set before any thread runs, see
  // TranscriptRendering::decideAtStart): the switches given, then the app's, which replace any
  // given of the same name. The engine reads the variable in place of the command line's
  // switches, so those are carried over into it.
  static QString engineFlags(const QProcessEnvironment &environment, const QStringList &arguments);
};
