#pragma once

// The heap trims (malloc_trim) made by a test binary that uses these: the binary's own
// malloc_trim notes each, then trims as the C library does.
namespace testsupport::heaptrims {

int count();
// Whether any trim so far ran on the main (event loop's) thread.
bool anyOnMainThread();

} // namespace testsupport::heaptrims
