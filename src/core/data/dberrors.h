#pragma once

#include <QString>

class QSqlError;

namespace opx {

// The kinds of database failure a practice can do something about.
enum class DbFailure { Other, Busy, ReadOnly, DiskFull, CannotOpen, Damaged, ConnectionLost, Authentication };

// The kind of a failure, from the driver's native code where it has one
// (SQLite's result code, PostgreSQL's SQLSTATE) and else from the text.
DbFailure classifyDbError(const QString& nativeCode, const QString& text);
DbFailure classifyDbError(const QSqlError& error);

// A German text that says what happened and what to do; empty for Other.
QString germanDbMessage(DbFailure failure);
QString germanDbMessage(const QSqlError& error);

}  // namespace opx
