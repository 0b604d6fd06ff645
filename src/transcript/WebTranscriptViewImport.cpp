// Linked into every program that links the transcript views in (tests and benchmarks): the
// module's factory is then found among the static plugins instead of being loaded.
#include <QtPlugin>

Q_IMPORT_PLUGIN(WebTranscriptViewPlugin)
