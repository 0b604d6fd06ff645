/*
 * Reads the type declarations line by line into a table of class names and their field names, then
 * walks a request against it. The walk goes back and forth between check(), which looks at one
 * object's class and fields, and checkValue(), which finds the objects inside a field's value.
 * Problems are gathered along the way with the path to each, so one call can report several.
 */
#include "support/telegram/TdlibSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextStream>
#include <stdexcept>

namespace {

const QLatin1String typeKey("@type");
const QLatin1String extraKey("@extra");

} // namespace

const TdlibSchema &TdlibSchema::shared() {
  static const TdlibSchema schema = read(QStringLiteral(QUORVEX_TDLIB_TYPES));
  return schema;
}

TdlibSchema TdlibSchema::read(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error("cannot read the TDLib schema at " + path.toStdString());
  }
  // Blocks open at two spaces' indent and list their fields at four; "_" is the class tag.
  static const QRegularExpression blockStart(
      QStringLiteral(R"(^  export type ([A-Za-z0-9_]+?)(\$Input)? = \{$)"));
  // Takes the bare name: "    readonly id?: number" gives "id".
  static const QRegularExpression field(QStringLiteral(R"(^    (?:readonly )?([a-z0-9_]+)\??:)"));
  static const QLatin1String blockEnd("  }");
  static const QLatin1String classTag("_");

  TdlibSchema schema;
  QString current;
  QTextStream stream(&file);
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    if (current.isEmpty()) {
      if (const auto match = blockStart.match(line); match.hasMatch()) {
        current = match.captured(1);
        // Enters the class even when its block lists no fields, so it still counts as known. The
        // $Input suffix is outside the capture, so both blocks fill the same set.
        schema.classes_[current];
      }
    } else if (line == blockEnd) {
      current.clear();
    } else if (const auto match = field.match(line);
               match.hasMatch() && match.captured(1) != classTag) {
      schema.classes_[current].insert(match.captured(1));
    }
  }
  return schema;
}

QStringList TdlibSchema::problems(const QString &type, const QJsonObject &fields) const {
  QJsonObject request = fields;
  // The type argument replaces any "@type" already in the fields, and it also starts the path, as
  // in "message.content.text".
  request.insert(typeKey, type);
  QStringList found;
  check(type, request, found);
  return found;
}

void TdlibSchema::check(const QString &path, const QJsonObject &object,
                        QStringList &problems) const {
  const QString className = object.value(typeKey).toString();
  if (!classes_.contains(className)) {
    problems.append(QStringLiteral("unknown class %1 (at %2)").arg(className, path));
    // Without a field list there is nothing to compare, so objects nested in an unknown class go
    // unreported.
    return;
  }
  const QSet<QString> &known = classes_[className];
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == typeKey || it.key() == extraKey) {
      continue;
    }
    if (!known.contains(it.key())) {
      problems.append(QStringLiteral("%1 has no field %2 (at %3)").arg(className, it.key(), path));
      // The value of an unknown field is not looked into either.
      continue;
    }
    checkValue(path + u'.' + it.key(), it.value(), problems);
  }
}

// Plain values pass whatever their kind; only names are checked. Lists recurse with their index in
// the path, so the first entry of a list is reported at "message.content.text.entities[0]".
void TdlibSchema::checkValue(const QString &path, const QJsonValue &value,
                             QStringList &problems) const {
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
      checkValue(path + QStringLiteral("[%1]").arg(i), array.at(i), problems);
    }
  } else if (value.isObject()) {
    const QJsonObject object = value.toObject();
    if (object.value(typeKey).isString()) {
      check(path, object, problems);
    } else {
      problems.append(QStringLiteral("%1 holds an object without @type").arg(path));
    }
  }
}
