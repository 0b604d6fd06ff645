#pragma once

#include <QString>
#include <memory>

// Why the bundled TDLib could not be opened, as the one sentence the user sees.
struct TDLibRuntimeError {
  enum class Kind { libraryLoadFailed, missingFunction, libraryNotBundled };

  Kind kind = Kind::libraryNotBundled;
  // The dynamic loader's message (libraryLoadFailed) or the entry point's name
  // (missingFunction); empty for libraryNotBundled.
  QString detail;

  static TDLibRuntimeError libraryLoadFailed(const QString &message) {
    return {Kind::libraryLoadFailed, message};
  }
  static TDLibRuntimeError missingFunction(const QString &name) {
    return {Kind::missingFunction, name};
  }
  static TDLibRuntimeError libraryNotBundled() { return {Kind::libraryNotBundled, {}}; }

  QString description() const;

  bool operator==(const TDLibRuntimeError &) const = default;
};

// The opened TDLib JSON library and its four entry points. It exists only in the opened state:
// open() either finds all four or leaves nothing open. Releasing the runtime closes our handle,
// which its owner does only once no TDLib client runs any more; the library itself stays mapped
// until the process exits (see open), and a runtime whose client did not close is abandoned.
class TDLibRuntime {
public:
  using RuntimeError = TDLibRuntimeError;
  using CreateClientID = int (*)();
  using Send = void (*)(int, const char *);
  using Receive = const char *(*)(double);
  using Execute = const char *(*)(const char *);

  static constexpr auto libraryFileName = "libtdjson.so";
  // Looked up in this order; the first one missing ends the lookup.
  static constexpr const char *entryPointNames[] = {"td_create_client_id", "td_send", "td_receive",
                                                    "td_execute"};
  // Set right after loading: TDLib's default verbosity writes sign-in traffic to the log.
  static constexpr auto logVerbosityRequest =
      R"({"@type":"setLogVerbosityLevel","new_verbosity_level":1})";

  // Opens <folder>/libtdjson.so, that file and no other (no search path). The default folder
  // is the application's private library folder.
  static std::unique_ptr<TDLibRuntime> open(RuntimeError &error);
  static std::unique_ptr<TDLibRuntime> open(const QString &folder, RuntimeError &error);

  ~TDLibRuntime();
  TDLibRuntime(const TDLibRuntime &) = delete;
  TDLibRuntime &operator=(const TDLibRuntime &) = delete;

  // Hands one request to TDLib; TDLib answers, if at all, through receive.
  void send(int clientID, const QString &json) const;

  // Keeps the library loaded for the rest of the process: for a runtime whose client may still
  // be running when its owner goes away. TDLib tears its clients down in an exit handler of its
  // own, which aborts the process on a client that never closed (one still waiting for the
  // database another process holds); so from then on the process leaves just before that
  // handler runs, with the status it exits with, once its output is flushed.
  void abandon();

  // The texts receive and execute return belong to TDLib and stay valid only until the next
  // call; copy them at once.
  const CreateClientID createClientID;
  const Send sendFunction;
  const Receive receive;
  const Execute execute;

private:
  TDLibRuntime(void *handle, CreateClientID create, Send sendEntry, Receive receiveEntry,
               Execute executeEntry);

  void *handle_;
};
