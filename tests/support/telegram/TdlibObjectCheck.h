#pragma once

#include "support/telegram/TdlibSchema.h"

#include <QJsonObject>
#include <gtest/gtest.h>

// Hands a TDLib object built by a test back unchanged, failing the test when it does not fit the
// pinned schema: a fixture the real library would never send proves nothing.
inline QJsonObject tdlibSchemaChecked(const QJsonObject &object) {
  const QStringList problems =
      TdlibSchema::shared().problems(object.value(QLatin1String("@type")).toString(), object);
  if (!problems.isEmpty())
    ADD_FAILURE() << problems.join(QStringLiteral("; ")).toStdString();
  return object;
}
