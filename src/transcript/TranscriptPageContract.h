#pragma once

// The names every transcript page shares, built-in or from an installed message style: the page
// scripts, the DOM update and the bridge rely on these and on nothing else.
namespace TranscriptPageContract {

// The message container: "transcript", or "Chat" on a page that has no "transcript".
inline constexpr auto containerID = "transcript";
inline constexpr auto fallbackContainerID = "Chat";
// Each message's element id is this prefix followed by the message id.
inline constexpr auto messageIDPrefix = "m-";
// The opening head tag, written exactly so, where the page's additions go.
inline constexpr auto headTag = "<head>";
// Reaction badges are buttons carrying these attributes.
inline constexpr auto reactionAttribute = "data-reaction";
inline constexpr auto reactionMessageAttribute = "data-message-id";
// Document links carry the message id in this attribute.
inline constexpr auto documentAttribute = "data-quorvex-document";
// Action buttons sit inside elements of this class.
inline constexpr auto actionsClass = "actions";
// The bridge's name: pages post to window.webkit.messageHandlers.pulse.
inline constexpr auto bridgeName = "pulse";

} // namespace TranscriptPageContract
