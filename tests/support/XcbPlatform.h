#pragma once

namespace testsupport {

// The X platform for tests and benchmarks, tried again when the display turns the connection
// away. Xvfb closes a new client now and then when another client's connection closed at the
// same moment (one in a hundred when clients come and go back to back, as the test processes
// running side by side do); Qt tries the platforms of the list in order, so each further "xcb"
// is one more connection attempt before the process gives up.
inline constexpr const char *xcbPlatform = "xcb;xcb;xcb;xcb;xcb;xcb;xcb;xcb;xcb;xcb";

} // namespace testsupport
