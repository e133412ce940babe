#include "store/balance_lookup.h"

#include <system_error>

#include "store/modules.h"

namespace tallymar {

namespace {
std::string key(const std::string& account, const std::string& sequenceNumber) {
  return account + '\x1f' + sequenceNumber;
}
}  // namespace

BalanceLookup::BalanceLookup() {
  const auto file = RIVIruFUNCT::DataSetFile();
  std::error_code ec;
  byValueDate_ = RIVIruFUNCT::bUSEvalDT;
  if (!std::filesystem::exists(file, ec) || !db_.open(file, false)) return;
  available_ = true;
  auto count = db_.prepare("SELECT COUNT(*) FROM Balansen WHERE Tp='PRCD'");
  type_ = (count.step() && count.integer(0) != 0) ? "PRCD" : "OPBD";
  opening_ = db_.prepare(
      "SELECT Amt, CdtDbtInd, Dt FROM Balansen WHERE StmtIBAN LIKE ? ESCAPE '\\' AND StmtElctrncSeqNb=? AND Tp=? "
      "ORDER BY Dt ASC");
}

double BalanceLookup::at(const std::string& account, const std::string& sequenceNumber, const std::string& date) {
  if (!available_) return 0;
  opening_.reset();
  opening_.bind(1, db::escapeLike(account) + "%").bind(2, sequenceNumber).bind(3, type_);
  if (!opening_.step()) return 0;  // a statement without an opening balance starts from zero
  double amount = opening_.real(0);
  const std::string indicator = opening_.text(1);
  if (!indicator.empty() && (indicator[0] == 'D' || indicator[0] == 'd')) amount = -amount;
  const std::string rowDate = opening_.text(2);
  opening_.reset();
  if (rowDate.empty() || rowDate == date) return amount;
  if (rowDate > date) return amount - movementsBetween(account, sequenceNumber, date, rowDate);
  return amount + movementsBetween(account, sequenceNumber, rowDate, date);
}

void BalanceLookup::loadMovements() {
  movementsLoaded_ = true;
  const std::string column = byValueDate_ ? "ValDt" : "BookgDt";
  // One plain pass; summing in a map is cheaper than letting SQLite sort to group.
  auto st = db_.prepare("SELECT StmtIBAN, StmtElctrncSeqNb, " + column +
                        ", Details, CdtDbtInd, Amt, AmtDtlsAmt FROM Transactions WHERE StmtIBAN IS NOT NULL AND "
                        "StmtElctrncSeqNb IS NOT NULL AND " +
                        column + " IS NOT NULL");
  std::string k;
  while (st.step()) {
    k.assign(st.textView(0));
    k += '\x1f';
    k.append(st.textView(1));
    // The amount rule of the balance: the detail amount for a detail row, positive
    // only for exactly 'CRDT' (both compared as the database compares text).
    const bool detail = st.textView(3) == "true";
    const int amountColumn = detail ? 6 : 5;
    const double amount = st.isNull(amountColumn) ? 0.0 : st.real(amountColumn);
    movements_[k][st.text(2)] += st.textView(4) == "CRDT" ? amount : -amount;
  }
}

double BalanceLookup::movementsBetween(const std::string& account, const std::string& sequenceNumber,
                                       const std::string& from, const std::string& to) {
  if (!movementsLoaded_) loadMovements();
  auto found = movements_.find(key(account, sequenceNumber));
  if (found == movements_.end()) return 0;
  const auto& days = found->second;
  double sum = 0;
  for (auto it = days.lower_bound(from); it != days.end() && it->first < to; ++it) sum += it->second;
  return sum;
}

}  // namespace tallymar
