// The common query runner and the counter-party drill-downs.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/program/modules.h"

namespace Pelterix {

using tallymar::analyses::bindAll;
using tallymar::analyses::datasetFromRows;
using tallymar::analyses::openDataSet;
using tallymar::analyses::scopeContinuing;
using tallymar::analyses::ScopeSql;
using tallymar::analyses::scopeWhere;

namespace {
using tallymar::analyses::GroupName;
using tallymar::analyses::kRowAmount;
using tallymar::analyses::Sum;
using tallymar::analyses::TextKey;
using tallymar::analyses::TextKeyHash;

const char* lettersOf(int64_t type) {
  switch (type) {
    case kTransactionDetails: return "SDDRCSSSSS";
    case kTotalsPerPartyIBAN: return "SSIRRR";
    case kIBANsWithSeveralNames: return "SI";
    case kNamesWithTheirIBANs: return "SIS";
    case kAmountsOfFirstDigit: return "SI";
    default: return "";
  }
}
// The columns of the transaction list: each one's expression and heading, in the
// order of its column letters.
std::vector<ListColumn> detailsColumns() {
  const char* letters = lettersOf(kTransactionDetails);
  std::vector<ListColumn> columns;
  const std::string amount = "(" + tallymar::analyses::rowSignSql() + " * " + kRowAmount + ")";
  for (const auto& [sql, heading] : std::vector<std::pair<std::string, std::string>>{
           {"StmtIBAN", "StmtIBAN"},
           {"BookgDt", "BookgDt"},
           {"ValDt", "ValDt"},
           {amount, "Amount"},
           {"StmtCcy", "StmtCcy"},
           {"Ustrd", "Ustrd"},
           {"RmtInfRef", "RmtInfRef"},
           {"PartyNm", "PartyNm"},
           {"PartyIBAN", "PartyIBAN"},
           {"AddtlNtryInf", "AddtlNtryInf"}})
    columns.push_back({sql, heading, letters[columns.size()]});
  return columns;
}
// The same columns as the query of the list writes them.
const std::string kDetailsColumns = "SELECT StmtIBAN, BookgDt , ValDt,  (" + tallymar::analyses::rowSignSql() + " * " +
                                    kRowAmount +
                                    ") AS Amount, StmtCcy, Ustrd, RmtInfRef, PartyNm, PartyIBAN, AddtlNtryInf";
const std::string kDetailsSelect = kDetailsColumns + " FROM Transactions";

// The scope clause of the transaction list, narrowed by the condition: the
// scope's values first, then the condition's.
ScopeSql detailsWhere(const Condition& condition, ScopeSql where = scopeWhere()) {
  if (!condition.sql.empty()) {
    where.sql += (where.sql.empty() ? " WHERE " : " AND ") + condition.sql;
    where.values.insert(where.values.end(), condition.params.begin(), condition.params.end());
  }
  return where;
}

// A row's place in the order of "ORDER BY BookgDt ASC": NULL first, then the texts
// byte by byte, rows of one date in the database's order. The first sixteen bytes,
// as two big-endian numbers, decide nearly every comparison.
struct DateKey {
  uint64_t high = 0, low = 0;
  uint32_t row = 0;
  uint32_t length = 0;
  bool isNull = false;
};

// Where the first pass over the transaction list put each row: the rowid it met at
// each position of its pass, and the row's place in booking-date order.
struct Placement {
  std::vector<int64_t> rowids;
  std::vector<uint32_t> place;
};

// Reads rows of the list (its columns followed by the rowid) into their places,
// taking them for the positions begin, begin + 1, ... of the first pass. False when
// a row is not the one the first pass met there.
bool readRowsInto(tallymar::db::Statement& st, const Placement& placement, size_t begin, size_t end, Dataset& ds) {
  const size_t columns = static_cast<size_t>(ds.colcount);
  size_t at = begin;
  while (st.step()) {
    if (at >= end || st.integer(static_cast<int>(columns)) != placement.rowids[at]) return false;
    std::string* cell = &ds.sData[static_cast<size_t>(placement.place[at]) * columns];
    for (size_t c = 0; c < columns; ++c) cell[c].assign(st.textView(static_cast<int>(c)));
    ++at;
  }
  return at == end;
}

// Reads a large list in parallel slices of rowids, each on a connection and read
// transaction of its own. False when any slice could not be read or found other
// rows than the first pass (the data set changed in between).
bool readRowsInParallel(const ScopeSql& where, const Placement& placement, Dataset& ds) {
  const std::filesystem::path file = RIVIruFUNCT::DataSetFile();
  // The slice's rowids are bound after the values of the scope and the condition.
  const std::string sql = kDetailsColumns + ", rowid FROM Transactions" +
                          (where.sql.empty() ? " WHERE" : " WHERE (" + where.sql.substr(7) + ") AND") +
                          " rowid BETWEEN ? AND ?";
  const int firstRowidParam = static_cast<int>(where.values.size()) + 1;
  const size_t rows = placement.rowids.size();
  const size_t slices = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::atomic<bool> ok{true};
  // The slices read on threads of their own, under the caller's cancel token.
  const std::atomic<bool>* cancel = tallymar::analyses::CancelScope::current();
  std::vector<std::thread> threads;
  try {
    for (size_t k = 0; k < slices; ++k) {
      const size_t begin = rows * k / slices, end = rows * (k + 1) / slices;
      if (begin == end) continue;
      threads.emplace_back([&, begin, end] {
        try {
          tallymar::db::Connection db;
          if (!db.open(file, /*create=*/false)) {
            ok = false;
            return;
          }
          db.cancelWith(cancel);
          db.begin();
          struct EndRead {
            tallymar::db::Connection& db;
            ~EndRead() { db.rollback(); }
          } endRead{db};
          auto st = db.prepare(sql);
          bindAll(st, where.values);
          st.bind(firstRowidParam, placement.rowids[begin]);
          st.bind(firstRowidParam + 1, placement.rowids[end - 1]);
          if (!readRowsInto(st, placement, begin, end, ds)) ok = false;
        } catch (const std::exception&) {
          ok = false;
        }
      });
    }
  } catch (const std::system_error&) {
    ok = false;  // no further thread: the slices begun are finished, the list is read whole
  }
  for (auto& t : threads) t.join();
  return ok;
}

// The transaction list in booking-date order. Having the database sort whole rows
// costs more at a million rows than everything else together, so the rows are read
// twice within one read transaction: first only the booking dates, which give each
// row its place, then the whole rows, each written straight into its place. A
// large list is read in parallel slices.
Dataset detailsByBookingDate(tallymar::db::Connection& db, const Condition& condition) {
  const ScopeSql where = detailsWhere(condition);
  db.begin();
  struct EndRead {
    tallymar::db::Connection& db;
    ~EndRead() { db.rollback(); }
  } endRead{db};

  std::vector<DateKey> keys;
  Placement placement;
  std::vector<std::string> longDates;  // by row, only where a date is longer than sixteen bytes
  bool rowidsRise = true;
  {
    // With a condition, Amount is named as well: the condition may use it.
    std::string select = "SELECT rowid, BookgDt";
    if (!condition.sql.empty()) select += ", (" + tallymar::analyses::rowSignSql() + " * " + kRowAmount + ") AS Amount";
    auto st = db.prepare(select + " FROM Transactions" + where.sql);
    bindAll(st, where.values);
    while (st.step()) {
      const int64_t rowid = st.integer(0);
      if (!placement.rowids.empty() && rowid <= placement.rowids.back()) rowidsRise = false;
      placement.rowids.push_back(rowid);
      DateKey k;
      k.row = static_cast<uint32_t>(keys.size());
      k.isNull = st.isNull(1);
      const std::string_view text = st.textView(1);
      k.length = static_cast<uint32_t>(text.size());
      for (size_t i = 0; i < 16 && i < text.size(); ++i)
        (i < 8 ? k.high : k.low) |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (7 - i % 8));
      if (text.size() > 16) {
        longDates.resize(keys.size() + 1);
        longDates.back() = std::string(text);
      }
      keys.push_back(k);
    }
  }
  auto before = [&](const DateKey& a, const DateKey& b) {
    if (a.isNull != b.isNull) return a.isNull;
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.length > 16 && b.length > 16 && longDates[a.row] != longDates[b.row])
      return longDates[a.row] < longDates[b.row];
    if (a.length != b.length) return a.length < b.length;
    return a.row < b.row;
  };
  const size_t rows = keys.size();
  if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
  placement.place.resize(rows);
  for (size_t p = 0; p < rows; ++p) placement.place[keys[p].row] = static_cast<uint32_t>(p);
  keys = {};

  auto st = db.prepare(kDetailsColumns + ", rowid FROM Transactions" + where.sql);
  bindAll(st, where.values);
  Dataset ds;
  const char* letters = lettersOf(kTransactionDetails);
  const int columns = st.columnCount() - 1;
  for (int c = 0; c < columns; ++c) ds.AddHead(st.columnName(c), ColumnTypeFromLetter(letters[c]));
  ds.sData.reserve(rows * static_cast<size_t>(columns));
  tallymar::analyses::preferLargePages(ds.sData.data(), ds.sData.capacity() * sizeof(std::string));
  ds.sData.resize(rows * static_cast<size_t>(columns));
  // Slices by rowid need the rows in rowid order, which a plain pass over the
  // table gives. On this connection the pass meets the same rows in the same order.
  if (!(rowidsRise && rows >= tallymar::analyses::parallelReadFrom && readRowsInParallel(where, placement, ds)) &&
      !readRowsInto(st, placement, 0, rows, ds))
    throw tallymar::Failure("the transactions changed while they were read");
  ds.FinishBulk();
  return ds;
}

// Groups in the order of the database's GROUP BY over their keys.
template <class Key, class Group, class Hash>
std::vector<const std::pair<const Key, Group>*> inKeyOrder(const std::unordered_map<Key, Group, Hash>& groups) {
  std::vector<const std::pair<const Key, Group>*> ordered;
  ordered.reserve(groups.size());
  for (const auto& entry : groups) ordered.push_back(&entry);
  std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return ordered;
}

// Totals per counter-account: the result of the type-2 query, grouped here after one
// pass in which the database works out each row's terms. A missing and an empty
// account are two groups, as GROUP BY PartyIBAN makes them; every group counts all
// its rows.
Dataset totalsPerPartyIBAN(tallymar::db::Connection& db) {
  const std::string amount = kRowAmount;
  const ScopeSql scope = scopeWhere();
  const std::string debit = tallymar::analyses::isDebitSql();
  auto st = db.prepare("SELECT PartyIBAN, UPPER(PartyNm), CASE WHEN " + debit + " THEN 0 ELSE " + amount +
                       " END, CASE WHEN " + debit + " THEN " + amount + " ELSE 0 END, " +
                       tallymar::analyses::rowSignSql() + " * " + amount + " FROM Transactions" + scope.sql);
  bindAll(st, scope.values);
  struct Group {
    GroupName name;
    int64_t lines = 0;
    Sum cashIn, cashOut, saldo;
  };
  std::unordered_map<TextKey, Group, TextKeyHash> groups;
  TextKey key;
  while (st.step()) {
    key.read(st, 0);
    Group& g = groups[key];
    g.name.add(st, 1);
    ++g.lines;
    g.cashIn.add(st, 2);
    g.cashOut.add(st, 3);
    g.saldo.add(st, 4);
  }
  Dataset ds;
  const char* letters = lettersOf(kTotalsPerPartyIBAN);
  int column = 0;
  for (const char* head : {"PartyIBAN", "PartyNm", "LineCount", "CashIN", "CashOUT", "Saldo"})
    ds.AddHead(head, ColumnTypeFromLetter(letters[column++]));
  for (const auto* entry : inKeyOrder(groups)) {
    const auto& [iban, g] = *entry;
    ds.AppendCell(iban.text);
    ds.AppendCell(g.name.shown(!iban.text.empty()));
    ds.AppendCell(std::to_string(g.lines));
    ds.AppendCell(g.cashIn.text(""));
    ds.AppendCell(g.cashOut.text(""));
    ds.AppendCell(g.saldo.text(""));
  }
  ds.FinishBulk();
  return ds;
}

// Counter-party IBANs used with more than one name (upper-cased; a missing name is
// no name): the result of the type-4 query, a missing and an empty IBAN each a
// value of its own.
Dataset ibansWithSeveralNames(tallymar::db::Connection& db) {
  const ScopeSql scope = scopeWhere();
  auto st = db.prepare("SELECT PartyIBAN, upper(PartyNM) FROM Transactions" + scope.sql);
  bindAll(st, scope.values);
  std::unordered_map<TextKey, std::unordered_set<std::string>, TextKeyHash> groups;
  TextKey key;
  while (st.step()) {
    key.read(st, 0);
    auto& names = groups[key];
    if (!st.isNull(1)) names.emplace(st.textView(1));
  }
  Dataset ds;
  ds.AddHead("PartyIBAN", kText);
  ds.AddHead("countPartyNM", kWholeNumber);
  for (const auto* entry : inKeyOrder(groups)) {
    if (entry->second.size() < 2) continue;
    ds.AppendCell(entry->first.text);
    ds.AppendCell(std::to_string(entry->second.size()));
  }
  ds.FinishBulk();
  return ds;
}

// Counter-party names (upper-cased; a missing name is a name of its own, shown
// empty) with the number and the list of their distinct IBANs (a missing IBAN is
// none, an empty one is one; the list in the order the IBANs are met), the largest
// number first and names of one number in the order of the grouping: the result of
// the type-5 query.
Dataset namesWithTheirIBANs(tallymar::db::Connection& db) {
  const ScopeSql scope = scopeWhere();
  auto st = db.prepare("SELECT UPPER(PartyNM), PartyIBAN FROM Transactions" + scope.sql);
  bindAll(st, scope.values);
  struct Group {
    std::vector<std::string> ibans;
    std::unordered_set<std::string> seen;
  };
  std::unordered_map<TextKey, Group, TextKeyHash> groups;
  TextKey key;
  while (st.step()) {
    key.read(st, 0);
    Group& g = groups[key];
    if (st.isNull(1)) continue;
    const std::string_view iban = st.textView(1);
    if (g.seen.emplace(iban).second) g.ibans.emplace_back(iban);
  }
  auto ordered = inKeyOrder(groups);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->second.ibans.size() > b->second.ibans.size(); });
  Dataset ds;
  ds.AddHead("PartyNM", kText);
  ds.AddHead("countIBAN", kWholeNumber);
  ds.AddHead("IBANlijst", kText);
  for (const auto* entry : ordered) {
    ds.AppendCell(entry->first.text);
    ds.AppendCell(std::to_string(entry->second.ibans.size()));
    std::string list;
    for (const std::string& iban : entry->second.ibans) {
      if (&iban != &entry->second.ibans.front()) list += ',';
      list += iban;
    }
    ds.AppendCell(std::move(list));
  }
  ds.FinishBulk();
  return ds;
}

}  // namespace

Query AnalyseQuery(int64_t type, const Condition& condition) {
  const std::string rowAmount = kRowAmount;
  ScopeSql scopeSql;
  try {
    scopeSql = scopeWhere();
  } catch (const tallymar::Failure&) {
    return Query();  // an unreadable scope leaves nothing to run
  }
  const std::string& scope = scopeSql.sql;
  Query q;
  switch (type) {
    case kTransactionDetails: {
      ScopeSql where = detailsWhere(condition, scopeSql);
      q.sql = kDetailsSelect + where.sql + " ORDER BY BookgDt ASC";
      q.params = std::move(where.values);
      break;
    }
    case kTotalsPerPartyIBAN:
      // Every row counts in LineCount, also one without an account.
      q.sql = "SELECT PartyIBAN, " + std::string(tallymar::analyses::kGroupNameSql) +
              " AS PartyNm, COUNT(*) AS LineCount, SUM(CASE WHEN " + tallymar::analyses::isDebitSql() +
              " THEN 0 ELSE " + rowAmount + " END) AS CashIN, SUM(CASE WHEN " + tallymar::analyses::isDebitSql() +
              " THEN " + rowAmount + " ELSE 0 END) AS CashOUT, SUM(" + tallymar::analyses::rowSignSql() + " * " +
              rowAmount + ") AS Saldo FROM Transactions " + scope + " GROUP BY PartyIBAN";
      q.params = scopeSql.values;
      break;
    case kIBANsWithSeveralNames:
      q.sql = "SELECT PartyIBAN, count (DISTINCT upper(PartyNM)) as countPartyNM FROM Transactions" + scope +
              " GROUP BY PartyIBAN HAVING countPartyNM>1";
      q.params = scopeSql.values;
      break;
    case kNamesWithTheirIBANs:
      q.sql =
          "SELECT UPPER(PartyNM) AS PartyNM, COUNT(DISTINCT PartyIBAN) AS countIBAN, GROUP_CONCAT(DISTINCT "
          "PartyIBAN) AS IBANlijst FROM Transactions " +
          scope + " GROUP BY UPPER(PartyNM) ORDER BY countIBAN DESC";
      q.params = scopeSql.values;
      break;
    case kAmountsOfFirstDigit: {
      // The digit is the first character of the unsigned amount in cents written as text.
      const ScopeSql continuing = scopeContinuing("WHERE", "AND", scopeSql);
      q.sql = "SELECT " + rowAmount + " as amnt, COUNT(" + rowAmount +
              ") AS LinesCount FROM Transactions WHERE "
              "(substr(CAST(ABS(" +
              rowAmount + " * 100) AS TEXT),1,1)=?) " + continuing.sql + " GROUP BY amnt ORDER BY LinesCount DESC";
      // The digit's placeholder comes before the scope's.
      q.params.emplace_back(std::to_string(CAMTMT940::getal));
      q.params.insert(q.params.end(), continuing.values.begin(), continuing.values.end());
      break;
    }
    default: break;
  }
  return q;
}

Dataset DSanalyse(int64_t type, const Condition& condition) {
  const Query q = AnalyseQuery(type, condition);
  if (q.sql.empty()) return Dataset();
  tallymar::db::Connection db;
  if (!openDataSet(db)) return Dataset();
  try {
    // The same results as the queries of AnalyseQuery, read in one plain pass.
    if (type == kTransactionDetails) return detailsByBookingDate(db, condition);
    if (type == kTotalsPerPartyIBAN) return totalsPerPartyIBAN(db);
    if (type == kIBANsWithSeveralNames) return ibansWithSeveralNames(db);
    if (type == kNamesWithTheirIBANs) return namesWithTheirIBANs(db);
    auto st = db.prepare(q.sql);
    bindAll(st, q.params);
    return datasetFromRows(st, lettersOf(type));
  } catch (const tallymar::Failure&) {
    return Dataset();
  }
}

ListParts TransactionListParts(const Condition& condition) {
  ListParts parts;
  parts.columns = detailsColumns();
  ScopeSql where = detailsWhere(condition);
  parts.where = std::move(where.sql);
  parts.params = std::move(where.values);
  parts.orderBy = "BookgDt";
  return parts;
}

ResultList ShowIBAN(const std::string& iban) {
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(347) + " IBAN #" + iban, kTransactionDetails,
                                      {"PartyIBAN = ?", {iban}});
}

ResultList ShowNM(const std::string& name) {
  // Lists hand over names as stored (mixed case) as well as upper-cased, so both
  // sides are upper-cased by the same function.
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(347) + " PartyNM #" + name, kTransactionDetails,
                                      {"UPPER(PartyNM) = UPPER(?)", {name}});
}

}  // namespace Pelterix

namespace tallymar::analyses {

Pelterix::ResultList showList(std::string title, int64_t type, const Pelterix::Condition& condition) {
  Pelterix::ResultList result;
  result.sWindowName = std::move(title);
  result.query = Pelterix::AnalyseQuery(type, condition);
  result.Dshare = std::make_shared<Dataset>(Pelterix::DSanalyse(type, condition));
  return result;
}

}  // namespace tallymar::analyses
