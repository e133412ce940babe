#include "store/balance_lookup.h"

#include <system_error>

namespace tallymar {

namespace {
std::string key(const std::string& account, const std::string& sequenceNumber) {
  return account + '\x1f' + sequenceNumber;
}
}  // namespace

BalanceLookup::BalanceLookup(const std::filesystem::path& dataSet, bool byValueDate) : byValueDate_(byValueDate) {
  std::error_code ec;
  if (!std::filesystem::exists(dataSet, ec) || !db_.open(dataSet, false)) return;
  available_ = true;
}

namespace {

// The statement's account matched as LIKE 'account%' matches it: a prefix, letter
// case ignored for ASCII letters only.
bool accountPrefix(std::string_view stored, std::string_view account) {
  if (stored.size() < account.size()) return false;
  for (size_t i = 0; i < account.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(stored[i]), b = static_cast<unsigned char>(account[i]);
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; };
    if (a != b && lower(a) != lower(b)) return false;
  }
  return true;
}

// Dates ordered as ORDER BY Dt ASC orders them: NULL first, then by bytes.
bool earlier(bool aNull, const std::string& a, bool bNull, const std::string& b) {
  if (aNull || bNull) return aNull && !bNull;
  return a < b;
}

}  // namespace

std::string OpeningBalanceType(db::Connection& db) {
  auto count = db.prepare("SELECT COUNT(*) FROM Balansen WHERE Tp='PRCD'");
  return (count.step() && count.integer(0) != 0) ? "PRCD" : "OPBD";
}

void BalanceLookup::loadOpenings() {
  openingsLoaded_ = true;
  type_ = OpeningBalanceType(db_);
  auto st = db_.prepare(
      "SELECT StmtIBAN, StmtElctrncSeqNb, Amt, CdtDbtInd, Dt FROM Balansen WHERE Tp=? AND StmtIBAN IS NOT NULL AND "
      "StmtElctrncSeqNb IS NOT NULL");
  st.bind(1, type_);
  // Rows come in stored order, so among equal dates the first stored stays.
  while (st.step()) {
    std::vector<Opening>& forSequence = openings_[st.text(1)];
    const std::string_view account = st.textView(0);
    Opening* slot = nullptr;
    for (Opening& o : forSequence)
      if (o.account == account) slot = &o;
    const bool dateNull = st.isNull(4);
    const std::string date = st.text(4);
    if (slot && !earlier(dateNull, date, slot->dateNull, slot->date)) continue;
    if (!slot) {
      forSequence.emplace_back();
      slot = &forSequence.back();
      slot->account.assign(account);
    }
    slot->dateNull = dateNull;
    slot->date = date;
    slot->amount = st.real(2);
    const std::string_view indicator = st.textView(3);
    if (!indicator.empty() && (indicator[0] == 'D' || indicator[0] == 'd')) slot->amount = -slot->amount;
  }
}

double BalanceLookup::at(const std::string& account, const std::string& sequenceNumber, const std::string& date) {
  if (!available_) return 0;
  if (!openingsLoaded_) loadOpenings();
  auto found = openings_.find(sequenceNumber);
  if (found == openings_.end()) return 0;  // a statement without an opening balance starts from zero
  // Every stored account text the account is a prefix of; the earliest balance wins,
  // the first stored among equals.
  const Opening* best = nullptr;
  for (const Opening& o : found->second)
    if (accountPrefix(o.account, account) && (!best || earlier(o.dateNull, o.date, best->dateNull, best->date)))
      best = &o;
  if (!best) return 0;
  const double amount = best->amount;
  const std::string& rowDate = best->date;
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
