// Possible duplicate payments: rows of one direction with the same amount and the
// same counter-party IBAN, with day and description remarks for pairs.
#include <memory>
#include <optional>
#include <string>

#include "analyses/analysis_support.h"
#include "analyses/pelterix.h"
#include "store/dates.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace Pelterix {

namespace {

// One row of the sorted list query.
struct Row {
  int amountKind = SQLITE_NULL;
  double amountValue = 0;
  std::string amountText;
  std::string direction;
  bool ibanIsNull = true;
  std::string iban;
  std::string name;
  std::string bookingDate;
  std::string ustrd;
  std::string reference;

  // Rows of one group: the same chosen amount (by value, as the database compares
  // it) and the same IBAN, a missing IBAN differing from an empty one.
  bool sameGroup(const Row& o) const {
    if (amountKind != o.amountKind || ibanIsNull != o.ibanIsNull || iban != o.iban) return false;
    if (amountKind == SQLITE_INTEGER || amountKind == SQLITE_FLOAT) return amountValue == o.amountValue;
    return amountText == o.amountText;
  }
};

Row readRow(tallymar::db::Statement& st) {
  Row r;
  r.amountKind = st.columnType(0);
  if (r.amountKind == SQLITE_INTEGER) r.amountKind = SQLITE_FLOAT;  // 12 and 12.0 are one amount
  r.amountValue = st.real(0);
  r.amountText = st.text(0);
  r.direction = st.text(1);
  r.ibanIsNull = st.isNull(2);
  r.iban = st.text(2);
  r.name = st.text(3);
  r.bookingDate = st.text(4);
  r.ustrd = st.text(5);
  r.reference = st.text(6);
  return r;
}

struct PairRemarks {
  std::string days, description, reference;
};

// The remarks of a pair, `first` booked no later than `second`; nothing when a
// booking date cannot be read.
std::optional<PairRemarks> remarksOf(const Row& first, const Row& second, int64_t dayLimit,
                                     const DisplayLocale& locale, std::string& unreadable) {
  PairRemarks out;
  const auto d1 = tallymar::parseIsoDate(first.bookingDate, true);
  const auto d2 = tallymar::parseIsoDate(second.bookingDate, true);
  if (!d1 || !d2) {
    unreadable = d1 ? second.bookingDate : first.bookingDate;
    return std::nullopt;
  }
  // Calendar days: a span across a daylight-saving change is still whole days.
  int64_t days = tallymar::daysFromCivil(*d2) - tallymar::daysFromCivil(*d1);
  if (days < 0) days = -days;
  if (days <= dayLimit) out.days = "Double within " + std::to_string(days) + " days";

  auto score = [&](const std::string& a, const std::string& b) {
    return tallymar::analyses::formatUpToTwoDecimals(RIVIruFUNCT::JaroWinkler(a, b) * 100.0, locale);
  };
  if (first.ustrd.empty() && second.ustrd.empty()) {
    out.description = "Ustrd both empty";
    if (!(first.reference.empty() && second.reference.empty()) &&
        RIVIruFUNCT::JaroWinkler(first.reference, second.reference) > 0.5)
      out.reference = "RmtInfRef matchscore: " + score(first.reference, second.reference) + " %";
  } else if (RIVIruFUNCT::JaroWinkler(first.ustrd, second.ustrd) > 0.5) {
    out.description = "Ustrd matchscore: " + score(first.ustrd, second.ustrd) + " %";
  }
  return out;
}

}  // namespace

Dataset DSdubbeleTransacties(const std::string& direction, int64_t dayLimit, const DisplayLocale& locale) {
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) {
    RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(367);
    return ds;
  }
  ds.AddHead("amnt", kAmount);
  ds.AddHead("CdtDbtInd", kCode);
  ds.AddHead("PartyIBAN", kText);
  ds.AddHead("PartyNm", kText);
  ds.AddHead("CountDouble", kWholeNumber);
  ds.AddHead("Remark1", kText);
  ds.AddHead("Remark2", kText);
  ds.AddHead("Remark3", kText);
  const Dataset headOnly = ds;

  // One pass over the rows sorted by group and booking date: each group is a run of
  // consecutive rows, so no row is compared with more than its neighbour.
  const std::string sql =
      "SELECT (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) as amnt, CdtDbtInd, PartyIBAN, "
      "Upper(PartyNm) as PartyNm, BookgDt, Ustrd, RmtInfRef FROM Transactions WHERE CdtDbtInd = ?" +
      tallymar::analyses::scopeContinuing("WHERE ", " AND ") + " ORDER BY amnt, PartyIBAN, BookgDt";
  int64_t row = 0;
  std::string unreadable;
  bool failed = false;
  try {
    auto st = db.prepare(sql);
    st.bind(1, direction);
    std::optional<Row> first, second;
    int64_t count = 0;
    auto finishGroup = [&]() {
      if (count < 2) return true;
      ++row;
      ds.AddCell(first->amountText, row, 1);
      ds.AddCell(first->direction, row, 2);
      ds.AddCell(first->iban, row, 3);
      ds.AddCell(first->name, row, 4);
      ds.AddCell(std::to_string(count), row, 5);
      // Rows without any IBAN are listed but not remarked: nothing ties them to one
      // counter-party.
      if (count != 2 || first->ibanIsNull) return true;
      auto remarks = remarksOf(*first, *second, dayLimit, locale, unreadable);
      if (!remarks) return false;
      if (!remarks->days.empty()) ds.AddCell(remarks->days, row, 6);
      if (!remarks->description.empty()) ds.AddCell(remarks->description, row, 7);
      if (!remarks->reference.empty()) ds.AddCell(remarks->reference, row, 8);
      return true;
    };
    while (!failed && st.step()) {
      Row r = readRow(st);
      if (count > 0 && r.sameGroup(*first)) {
        if (++count == 2) second = std::move(r);
        continue;
      }
      failed = !finishGroup();
      first = std::move(r);
      second.reset();
      count = 1;
    }
    if (!failed) failed = !finishGroup();
  } catch (const tallymar::db::Error& e) {
    RIVIruFUNCT::sExtraInfo = tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), e.what());
    return headOnly;
  }
  if (failed) {
    RIVIruFUNCT::sExtraInfo = tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(452), unreadable);
    return headOnly;
  }
  // Every row written has its eight cells, also when its last remarks are empty.
  ds.sData.resize(static_cast<size_t>(row * ds.colcount));
  ds.FinishBulk();
  RIVIruFUNCT::sExtraInfo = RIVIruFUNCT::Tekst(367);
  return ds;
}

ResultList ShowDoubles(const std::string& amount, const std::string& direction, const std::string& iban,
                       const std::string&) {
  Condition condition;
  condition.sql = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) = ? AND CdtDbtInd = ?";
  // The chosen amount has no affinity, so a stored number compares equal only to a number.
  if (auto number = tallymar::parseDouble(amount))
    condition.params.emplace_back(*number);
  else
    condition.params.emplace_back(amount);
  condition.params.emplace_back(direction);
  std::string shown = "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END) = " + amount + " AND CdtDbtInd = '" +
                      direction;
  if (!iban.empty()) {
    condition.sql += " AND PartyIBAN = ?";
    condition.params.emplace_back(iban);
    shown += "' AND PartyIBAN = '" + iban + "'";
  } else {
    condition.sql += " AND (PartyIBAN IS NULL OR PartyIBAN = '')";
    shown += "' AND (PartyIBAN IS NULL OR PartyIBAN = '')";
  }
  // The title shows the condition with its values in place.
  return tallymar::analyses::showList(RIVIruFUNCT::Tekst(361) + " " + shown, kTransactionDetails, condition);
}

}  // namespace Pelterix
