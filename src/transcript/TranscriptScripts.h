#pragma once

#include <QString>

// The scripts every transcript page runs, built-in or from an installed message style, added
// at document end in the main frame, in this order: documentLink, scrollKeeper, reactions. The
// view runs them, and its DOM updates, in the application's own world, out of the page's scripts'
// reach. They talk to the application only through the "pulse" bridge
// (window.webkit.messageHandlers.pulse.postMessage), post only for the reader's own clicks
// (trusted events), and rely only on the page contract.
namespace TranscriptScripts {

// A click on a document link posts {action:'saveDocument', id} instead of following the link.
const QString &documentLink();

// Installs window.quorvexScroll once per page: it follows the bottom while the reader is within
// 48 px of it and saves and restores the reading position. Every DOM update begins with it.
const QString &scrollKeeper();

// The reaction picker (Ctrl-click on a message) with TranscriptReactions::choices written in,
// and badge clicks; both post {action:'react', id, emoji}. Left out of Jabber and IRC pages.
// window.quorvexReactions.closePicker() closes the picker.
const QString &reactions();

// The DOM update's own part, which follows the scroll keeper; its payload object literal goes
// where updatePayloadMarker stands.
const QString &domUpdate();
inline constexpr auto updatePayloadMarker = "__QUORVEX_UPDATE_PAYLOAD__";

// Written into every page of an installed message style: `window.client` and the
// appendMessage/appendNextMessage functions that a style's own scripts expect of their host.
const QString &messageStyleBridge();

// Gives a page without local or session storage an empty store of its own for each, which
// keeps nothing beyond the page.
const QString &pageStorage();

// In the application's world of the main frame, at document creation: the page's scripts
// neither write nor read the clipboard; the reader's own copy from the keyboard still copies.
const QString &desktopGuard();

// In the application's world of the main frame, at document creation: navigations the page asks
// for with an address longer than PageSignalBudget::addressCapChars are cancelled, and the frames
// loaded and selection changes made in the page are posted to the bridge now and then as
// {action: PageSignalBudget::countsAction, frames, selections}.
const QString &signalGuard();

// In the page's own world of every frame, at document creation: console messages cut to
// PageSignalBudget's console caps before they cross.
const QString &consoleCap();
// The page's requests for the camera, the microphone, the screen, its place and notifications,
// answered "denied" in the page (its own world, each frame) before they cross.
const QString &permissionDoor();

// For the page's own world and each of its frames, before the page runs: a parsed document is
// never opened anew (which would take every guard's listeners away).
const QString &documentOpenDoor();

// For the page's own world and each of its frames, before the page runs: the reader's click on a
// link with a download attribute is cancelled, and so is every click of a script's on a link.
const QString &downloadDoor();

// For one world of every frame, before its guards (whose sources are guards): the one place that
// reaches the frames of each document. Each frame's window the engine gives no script of the
// app's (its first document, an empty one given anew) runs this door and the guards before the
// page reaches it: as the frame is put in (in the document or a shadow tree), loads or is
// reached through its element, and as its parent's document is opened again.
QString frameDoor(const QString &guards);

// For the page's own world and each of its frames, before the page runs (and before the console
// cap, whose console it reports by): what the frame's Blobs were made of, counted where they are
// made and never less, reported in console lines "token:frame:bytes"
// (TranscriptWebPage::setBlobListener).
QString blobDoor(const QString &token);

} // namespace TranscriptScripts
