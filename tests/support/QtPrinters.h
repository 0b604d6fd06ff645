#pragma once

// Readable GoogleTest failure messages for Qt values (otherwise QString prints as raw bytes).
// Included into every test source by the build.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &value, std::ostream *out) {
  *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QByteArray &value, std::ostream *out) {
  *out << "QByteArray(\"" << value.toStdString() << "\")";
}

inline void PrintTo(const QStringList &value, std::ostream *out) {
  *out << '[';
  for (qsizetype i = 0; i < value.size(); ++i)
    *out << (i ? ", " : "") << '"' << value[i].toStdString() << '"';
  *out << ']';
}
