#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>

// The real TDLib (the build tree's libtdjson.so) with one client of its own, offline and never
// given parameters, for asking whether TDLib accepts a request as well-formed. Before
// setTdlibParameters, TDLib parses every request and answers a well-formed one with "Initialization
// parameters are needed: call setTdlibParameters first", and a malformed one (unknown class,
// value of the wrong kind) with "Failed to parse JSON object as TDLib request: ...".
//
// Adding requests to the shape check: in a test file of your own, a table of rows (a readable
// name and the type and fields your operation class builds, captured through the session's
// request sender) and one parametrised test asserting EXPECT_TRUE(fitsTdlib(type, fields)) for
// every row (TdlibRequestShape.h). fitsTdlib checks both halves: TDLib takes the request as
// well-formed, and the schema knows every class and field in it (TDLib ignores field names it
// does not know). TdlibRequestShapeTest.cpp shows the pattern.
class RealTdlib {
public:
  struct Verdict {
    enum class Kind { wellFormed, malformed, otherAnswer, noAnswer };
    Kind kind = Kind::noAnswer;
    // TDLib's answer (empty without one).
    QJsonObject answer;
  };

  static constexpr auto parametersNeeded =
      "Initialization parameters are needed: call setTdlibParameters first";
  static constexpr auto parseFailurePrefix = "Failed to parse JSON object as TDLib request";

  // Made on first use; its client closes when the process exits (TDLib aborts the exit when a
  // client is still open).
  static RealTdlib &shared();
  ~RealTdlib();

  // Sends the request (its "@extra" replaced by a tag of our own) and waits, at most
  // timeoutMs, for the answer carrying that tag.
  Verdict verdict(const QString &type, const QJsonObject &fields, int timeoutMs = 10000);

  // Sends text as it is and returns the answer with extraTag (for requests written by hand).
  QJsonObject askRaw(const QByteArray &text, const QString &extraTag, int timeoutMs = 10000);

private:
  RealTdlib();

  struct Client;
  std::unique_ptr<Client> client_;
  int nextTag_ = 0;
};
