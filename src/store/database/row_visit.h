#pragma once
// Reading every row of a large scan from inside SQLite: the query selects
// visit_rows(columns...) and the visitor sees each row's values as the arguments
// of that aggregate. A scan of a million rows costs about half of stepping
// through them, because no row crosses the C interface, which takes the
// connection's lock for every step and again for every column read.
#include <exception>
#include <string>
#include <string_view>

#include "store/database/db.h"

namespace tallymar::db {

// The value as text ("" for NULL); valid until the visitor returns.
inline std::string_view valueText(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

// Runs `sql`, which must select visit_rows(...) once over the rows to read (a
// FROM and WHERE of any shape may follow), calling `visit(sqlite3_value** row)`
// for each row in the order SQLite reads them; `bind(Statement&)` binds the
// query's parameters first. An exception thrown by the visitor ends the scan as a
// failed statement: Error with the exception's message.
template <class Visit, class Bind>
void visitRows(Connection& db, std::string_view sql, Visit& visit, Bind&& bind) {
  auto step = [](sqlite3_context* context, int, sqlite3_value** values) {
    try {
      (*static_cast<Visit*>(sqlite3_user_data(context)))(values);
    } catch (const std::exception& e) {
      sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
      sqlite3_result_error(context, "the row visitor failed", -1);
    }
  };
  auto final = [](sqlite3_context* context) { sqlite3_result_null(context); };
  const int registered =
      sqlite3_create_function_v2(db.handle(), "visit_rows", -1, SQLITE_UTF8, &visit, nullptr, step, final, nullptr);
  if (registered != SQLITE_OK) throw Error(sqlite3_errmsg(db.handle()), registered);
  // The function goes again once the statement is finished, so no later query on
  // the connection can reach a visitor that no longer exists.
  struct Unregister {
    sqlite3* handle;
    ~Unregister() {
      sqlite3_create_function_v2(handle, "visit_rows", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  } unregister{db.handle()};
  auto rows = db.prepare(sql);
  bind(rows);
  rows.step();
}

template <class Visit>
void visitRows(Connection& db, std::string_view sql, Visit& visit) {
  visitRows(db, sql, visit, [](Statement&) {});
}

}  // namespace tallymar::db
