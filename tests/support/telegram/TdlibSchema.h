#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

// TDLib's schema as the pinned package's type declarations give it (tdlib-types.d.ts): every
// class name with the names of its fields ("export type x = {" and "export type x$Input = {"
// blocks, merged). TDLib itself ignores field names it does not know, so a misspelt or
// misplaced field only shows up here.
class TdlibSchema {
public:
  // The pinned package's schema, read once.
  static const TdlibSchema &shared();
  static TdlibSchema read(const QString &path);

  bool hasClass(const QString &name) const { return classes_.contains(name); }
  QSet<QString> fields(const QString &className) const { return classes_.value(className); }
  qsizetype classCount() const { return classes_.size(); }

  // What a request (type and fields, with or without "@type") names that the schema lacks,
  // walking every nested object and list: "unknown class x", "x has no field y", and
  // "x.y holds an object without @type" (such an object cannot be checked). "@extra" is
  // TDLib's and is not looked into. Empty when the request fits the schema.
  QStringList problems(const QString &type, const QJsonObject &fields) const;

private:
  void check(const QString &path, const QJsonObject &object, QStringList &problems) const;
  void checkValue(const QString &path, const QJsonValue &value, QStringList &problems) const;

  QHash<QString, QSet<QString>> classes_;
};
