// A scripted stand-in for TDLib's JSON client, built as its own libtdjson.so: td_receive hands
// out what a test queued, td_send and td_execute record what they were given. Tests reach the
// scripted_td_* controls by opening the same file (the loader returns the same handle) and
// looking them up; tests/support/telegram/ScriptedTdjson.h wraps that.
//
// Built once more with SCRIPTED_TDJSON_WITHOUT_EXECUTE or SCRIPTED_TDJSON_WITHOUT_SEND for the
// loader's missing-entry-point cases.

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SentRequest {
  int clientID;
  std::string text;
};

struct Script {
  std::deque<std::string> waiting;
  // The text td_receive returned last; like TDLib's, valid until the next call.
  std::string handedOut;
  std::vector<SentRequest> sent;
  std::vector<std::string> executed;
  int clientsCreated = 0;
  int receiveCalls = 0;
  bool answersClose = true;
};

Script &script() {
  static Script instance;
  return instance;
}

} // namespace

extern "C" {

int td_create_client_id() {
  return ++script().clientsCreated;
}

#ifndef SCRIPTED_TDJSON_WITHOUT_SEND
static constexpr auto closeMarker = R"("@type":"close")";

static std::string authorizationUpdate(const char *state, int clientID) {
  return std::string(R"({"@type":"updateAuthorizationState","authorization_state":{"@type":")") +
         state + R"("},"@client_id":)" + std::to_string(clientID) + "}";
}

void td_send(int client_id, const char *request) {
  Script &s = script();
  s.sent.push_back({client_id, request});
  // Like TDLib, a close request is answered by the closing and then the closed state.
  if (s.answersClose && std::string(request).find(closeMarker) != std::string::npos) {
    s.waiting.push_back(R"({"@type":"ok","@client_id":)" + std::to_string(client_id) + "}");
    s.waiting.push_back(authorizationUpdate("authorizationStateClosing", client_id));
    s.waiting.push_back(authorizationUpdate("authorizationStateClosed", client_id));
  }
}
#endif

const char *td_receive(double timeout) {
  Script &s = script();
  ++s.receiveCalls;
  if (s.waiting.empty()) {
    // TDLib waits up to the timeout for something to arrive; nothing will arrive here.
    if (timeout > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(timeout));
    }
    return nullptr;
  }
  s.handedOut = std::move(s.waiting.front());
  s.waiting.pop_front();
  return s.handedOut.c_str();
}

#ifndef SCRIPTED_TDJSON_WITHOUT_EXECUTE
const char *td_execute(const char *request) {
  script().executed.push_back(request);
  return R"({"@type":"ok"})";
}
#endif

void scripted_td_reset() {
  script() = Script();
}

void scripted_td_queue(const char *bytes) {
  script().waiting.push_back(bytes);
}

int scripted_td_pending() {
  return int(script().waiting.size());
}

int scripted_td_sent_count() {
  return int(script().sent.size());
}

const char *scripted_td_sent(int index) {
  return script().sent.at(size_t(index)).text.c_str();
}

int scripted_td_sent_client(int index) {
  return script().sent.at(size_t(index)).clientID;
}

int scripted_td_executed_count() {
  return int(script().executed.size());
}

const char *scripted_td_executed(int index) {
  return script().executed.at(size_t(index)).c_str();
}

int scripted_td_clients_created() {
  return script().clientsCreated;
}

int scripted_td_receive_calls() {
  return script().receiveCalls;
}

void scripted_td_answer_close(int enabled) {
  script().answersClose = enabled != 0;
}
}
