#pragma once

#include <QString>

// What an installed style's page may not use, refused by the web engine itself in every realm of
// the page (its frames, the blank documents it writes into): a policy the app writes into the
// document before any of the style's markup, so that it holds before the style's first script
// runs. No published style uses any of it:
// - no worker of any kind, no fetch, XMLHttpRequest, WebSocket, EventSource or beacon;
// - no plugin document (object, embed) and no form sent anywhere;
// - frames only of what the app serves (the media scheme) and data addresses (the app's sticker
//   players among them).
// Scripts, sheets, pictures, fonts and media of the style's own folder load as before.
namespace InstalledStylePolicy {

// The policy, as the page's meta element carries it.
QString contentSecurityPolicy();

// document with the policy's meta element put before everything of the style's: right after a
// leading document type declaration (and the comments and spaces before it), so that the
// document's mode stays what its declaration makes it; at the very start where there is none.
QString withPolicy(const QString &document);

} // namespace InstalledStylePolicy
