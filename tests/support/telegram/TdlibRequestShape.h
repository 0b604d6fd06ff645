#pragma once

#include "support/telegram/RealTdlib.h"
#include "support/telegram/TdlibSchema.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

// Both halves of the request-shape check in one assertion:
//   EXPECT_TRUE(fitsTdlib(type, fields));
// The real TDLib must take the request as well-formed, and every class and field it names must
// be in the pinned schema. The failure message shows the request, TDLib's answer and what the
// schema lacks.
inline testing::AssertionResult fitsTdlib(const QString &type, const QJsonObject &fields) {
  const QStringList problems = TdlibSchema::shared().problems(type, fields);
  const RealTdlib::Verdict verdict = RealTdlib::shared().verdict(type, fields);
  if (problems.isEmpty() && verdict.kind == RealTdlib::Verdict::Kind::wellFormed) {
    return testing::AssertionSuccess();
  }
  QJsonObject request = fields;
  request.insert(QLatin1String("@type"), type);
  return testing::AssertionFailure()
         << "request " << QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString()
         << "\n  TDLib answered "
         << QJsonDocument(verdict.answer).toJson(QJsonDocument::Compact).toStdString()
         << "\n  schema: " << problems.join(QStringLiteral("; ")).toStdString();
}

// A TDLib object a test hands over (a reply or an update), checked against the pinned schema:
// a class or member that TDLib 1.8.65 does not have fails the test that wrote it.
inline QJsonObject schemaChecked(const QJsonObject &object) {
  const QStringList problems =
      TdlibSchema::shared().problems(object.value(QLatin1String("@type")).toString(), object);
  if (!problems.isEmpty())
    ADD_FAILURE() << problems.join(QStringLiteral("; ")).toStdString();
  return object;
}
