#pragma once

#include <QString>

namespace TelegramStartupPolicy {

// Whether TDLib already keeps a database in folder ("td.binlog", else "db.sqlite"; any kind of
// entry). Only existence is tested; the folder is neither created nor listed.
bool hasDatabase(const QString &folder);

} // namespace TelegramStartupPolicy
