// Possible duplicate payments: rows of one direction with the same stored entry
// amount and the same counter-party IBAN (a missing and an empty one each a value
// of its own), with day and description remarks for pairs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyses/aggregation.h"
#include "analyses/analysis_support.h"
#include "analyses/jaro_winkler.h"
#include "analyses/pelterix.h"
#include "platform/number_text.h"
#include "store/program/modules.h"
#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace Pelterix {

namespace {

// The columns of one row that the list shows or remarks on.
struct Row {
  std::string amountText;
  std::string direction;
  bool ibanIsNull = true;
  std::string iban;
  std::string name;
  bool bookingDateIsNull = true;
  std::string bookingDate;
  std::string ustrd;
  std::string reference;
};

// An amount as the database compares it: NULL before any number, numbers by value
// (12 and 12.0 are one amount, and so are 0.0 and -0.0), texts after them by their
// rank among the texts.
struct AmountKey {
  double value = 0;  // the number, or the text's rank
  uint8_t kind = 0;  // 0 NULL, 1 number, 2 text: the database's order of the kinds

  bool operator==(const AmountKey& o) const { return kind == o.kind && (kind == 0 || value == o.value); }
  bool operator<(const AmountKey& o) const { return kind != o.kind ? kind < o.kind : kind != 0 && value < o.value; }
};

// One row of the first pass in a few bytes: its group (the stored entry amount and
// the IBAN), its own amount (a detail row's is its detail amount), its place in the
// pass and its rowid.
struct GroupRow {
  static constexpr uint32_t kNoName = UINT32_MAX;
  AmountKey entry;  // Amt as stored: what the rows are grouped on
  AmountKey own;    // the row's chosen amount: what its pair is sought by
  int64_t rowid = 0;
  uint32_t iban = 0;  // the IBAN's rank among the IBANs (NULL before any text)
  uint32_t name = kNoName;  // the upper-cased name's number, kNoName for a missing one
  uint32_t position = 0;
  bool ibanIsNull = true;

  bool sameGroup(const GroupRow& o) const { return entry == o.entry && iban == o.iban; }
  // The order of "GROUP BY Amt, PartyIBAN"; within a group the order of the pass.
  bool operator<(const GroupRow& o) const {
    if (!(entry == o.entry)) return entry < o.entry;
    if (iban != o.iban) return iban < o.iban;
    return position < o.position;
  }
};

// What a pair is sought by: a row's own amount and its IBAN as a text.
struct PairKey {
  AmountKey amount;
  uint32_t iban = 0;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  size_t operator()(const PairKey& k) const {
    const double value = k.amount.value == 0 ? 0.0 : k.amount.value;  // -0.0 is 0.0
    return std::hash<double>()(value) * 31 + k.iban * 4 + k.amount.kind;
  }
};

// The rows that carry one pair key: how many, and the first two met.
struct PairRows {
  int64_t count = 0;
  uint32_t firstPosition = 0, secondPosition = 0;
  int64_t firstRow = 0, secondRow = 0;

  void add(const GroupRow& r) {
    ++count;
    if (count == 1 || r.position < firstPosition) {
      secondPosition = firstPosition, secondRow = firstRow;
      firstPosition = r.position, firstRow = r.rowid;
    } else if (count == 2 || r.position < secondPosition) {
      secondPosition = r.position, secondRow = r.rowid;
    }
  }
};

struct Group {
  int64_t shownRow = 0;  // rowid of the first row met, whose amount and name are shown
  int64_t count = 0;
  bool oneName = false;  // every row carries the same name
  int64_t pair = -1;     // for a group of two: its pair key's place in the pairs, else -1
};

// Small numbers for keys, in the order of first sight.
template <class Key, class Hash>
class KeyNumbers {
 public:
  uint32_t of(const Key& key) {
    auto [it, isNew] = numbers_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
    if (isNew) keys_.push_back(key);
    return it->second;
  }
  // The rank of every number's key in the order of the keys.
  std::vector<uint32_t> ranks() const {
    std::vector<uint32_t> order(keys_.size()), rank(keys_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys_[a] < keys_[b]; });
    for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    return rank;
  }

 private:
  std::unordered_map<Key, uint32_t, Hash> numbers_;
  std::vector<Key> keys_;
};

struct PairRemarks {
  std::string days, description, reference;
};

// The remarks of a pair, `first` booked no later than `second`; nothing when a
// booking date cannot be read. A pair of which a row has no booking date at all
// (notifications carry none) gets no day remark, but its other remarks.
std::optional<PairRemarks> remarksOf(const Row& first, const Row& second, int64_t dayLimit, const DisplayLocale& locale,
                                     std::string& unreadable) {
  PairRemarks out;
  if (!first.bookingDate.empty() && !second.bookingDate.empty()) {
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
  }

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

NotedList DSdubbeleTransacties(const std::string& direction, int64_t dayLimit, const DisplayLocale& locale) {
  using tallymar::analyses::TextKey;
  Dataset ds;
  tallymar::db::Connection db;
  if (!tallymar::analyses::openDataSet(db)) return NotedList(std::move(ds), RIVIruFUNCT::Tekst(367));
  ds.AddHead("amnt", kAmount);
  ds.AddHead("CdtDbtInd", kCode);
  ds.AddHead("PartyIBAN", kText);
  ds.AddHead("PartyNm", kText);
  ds.AddHead("CountDouble", kWholeNumber);
  ds.AddHead("Remark1", kText);
  ds.AddHead("Remark2", kText);
  ds.AddHead("Remark3", kText);
  const Dataset headOnly = ds;
  const std::string amount = tallymar::analyses::kRowAmount;

  // Two passes in one read transaction. The first reads each row's entry amount,
  // own amount, IBAN, name and rowid into a compact record; sorting the records
  // brings each group together (no row is compared with all others). A group of
  // two is remarked on as a pair only where exactly two rows carry the amount it
  // shows and its IBAN (its pair, counted in one more look at the records). The
  // rowids of the rows shown and of the pairs lead the second pass to the rows it
  // reads.
  std::vector<Group> listed;
  std::vector<PairRows> pairs;
  std::string unreadable;
  bool failed = false;
  try {
    db.begin();
    struct EndRead {
      tallymar::db::Connection& db;
      ~EndRead() { db.rollback(); }
    } endRead{db};
    {
      const auto scope = tallymar::analyses::scopeContinuing("WHERE ", " AND ");
      // The rows of the direction by the rule of the balances, whatever form it is stored in.
      auto st = db.prepare("SELECT rowid, Amt, " + amount + ", PartyIBAN, UPPER(PartyNm) FROM Transactions WHERE " +
                           tallymar::analyses::isDebitSql() + " = ?" + scope.sql);
      st.bind(1, int64_t{tallymar::isDebit(direction) ? 1 : 0});
      tallymar::analyses::bindAll(st, scope.values, 2);
      KeyNumbers<TextKey, tallymar::analyses::TextKeyHash> texts, ibans;
      KeyNumbers<std::string, std::hash<std::string>> names;
      std::vector<GroupRow> rows;
      TextKey text;
      std::string name;
      auto readAmount = [&](int column, AmountKey& key) {
        switch (st.columnType(column)) {
          case SQLITE_NULL: break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            key.kind = 1;
            key.value = st.real(column);
            break;
          default:
            key.kind = 2;
            text.read(st, column);
            key.value = texts.of(text);
            break;
        }
      };
      while (st.step()) {
        GroupRow r;
        r.position = static_cast<uint32_t>(rows.size());
        r.rowid = st.integer(0);
        readAmount(1, r.entry);
        readAmount(2, r.own);
        text.read(st, 3);
        r.iban = ibans.of(text);
        r.ibanIsNull = text.isNull;
        if (!st.isNull(4)) r.name = names.of(name.assign(st.textView(4)));
        rows.push_back(r);
      }
      const std::vector<uint32_t> textRank = texts.ranks(), ibanRank = ibans.ranks();
      for (GroupRow& r : rows) {
        r.iban = ibanRank[r.iban];
        for (AmountKey* key : {&r.entry, &r.own})
          if (key->kind == 2) key->value = textRank[static_cast<uint32_t>(key->value)];
      }
      std::sort(rows.begin(), rows.end());
      // A pair is sought by the IBAN as a text, which rows without any IBAN never
      // match, and by the amount shown, which a missing amount never matches.
      std::unordered_map<PairKey, size_t, PairKeyHash> pairOf;
      for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        bool oneName = rows[i].name != GroupRow::kNoName;
        while (end < rows.size() && rows[end].sameGroup(rows[i])) {
          oneName = oneName && rows[end].name == rows[i].name;
          ++end;
        }
        if (end - i > 1) {
          Group g{rows[i].rowid, static_cast<int64_t>(end - i), oneName, -1};
          if (g.count == 2 && !rows[i].ibanIsNull && rows[i].own.kind != 0) {
            const auto [at, isNew] = pairOf.try_emplace(PairKey{rows[i].own, rows[i].iban}, pairs.size());
            if (isNew) pairs.emplace_back();
            g.pair = static_cast<int64_t>(at->second);
          }
          listed.push_back(g);
        }
        i = end;
      }
      if (!pairOf.empty()) {
        for (const GroupRow& r : rows) {
          if (r.ibanIsNull || r.own.kind == 0) continue;
          const auto at = pairOf.find(PairKey{r.own, r.iban});
          if (at != pairOf.end()) pairs[at->second].add(r);
        }
      }
    }

    auto byRowid = db.prepare("SELECT " + amount +
                              ", CdtDbtInd, PartyIBAN, Upper(PartyNm), BookgDt, Ustrd, RmtInfRef FROM Transactions "
                              "WHERE rowid = ?");
    auto readRow = [&](int64_t rowid) {
      Row r;
      byRowid.bind(1, rowid);
      if (byRowid.step()) {
        r.amountText = byRowid.exactText(0);  // the drill-down binds it back
        r.direction = byRowid.text(1);
        r.ibanIsNull = byRowid.isNull(2);
        r.iban = byRowid.text(2);
        r.name = byRowid.text(3);
        r.bookingDateIsNull = byRowid.isNull(4);
        r.bookingDate = byRowid.text(4);
        r.ustrd = byRowid.text(5);
        r.reference = byRowid.text(6);
      }
      byRowid.reset();
      return r;
    };
    int64_t row = 0;
    for (const Group& g : listed) {
      const Row shown = readRow(g.shownRow);
      ++row;
      ds.AddCell(shown.amountText, row, 1);
      ds.AddCell(shown.direction, row, 2);
      ds.AddCell(shown.iban, row, 3);
      // The group of rows without an account gathers every payee of the amount paid
      // without one: it shows a name only where its rows share one.
      if (!shown.iban.empty() || g.oneName) ds.AddCell(shown.name, row, 4);
      ds.AddCell(std::to_string(g.count), row, 5);
      // Two rows of one entry's details share its amount but may each carry another
      // of their own: the group is then listed without remarks.
      if (g.pair < 0 || pairs[static_cast<size_t>(g.pair)].count != 2) continue;
      const PairRows& pair = pairs[static_cast<size_t>(g.pair)];
      const Row first = pair.firstRow == g.shownRow ? shown : readRow(pair.firstRow);
      const Row second = pair.secondRow == g.shownRow ? shown : readRow(pair.secondRow);
      // The earlier booking date first (NULL before any text); equal dates in the
      // order the rows were met.
      const bool swap = second.bookingDateIsNull != first.bookingDateIsNull ? second.bookingDateIsNull
                                                                            : second.bookingDate < first.bookingDate;
      const auto remarks = swap ? remarksOf(second, first, dayLimit, locale, unreadable)
                                : remarksOf(first, second, dayLimit, locale, unreadable);
      if (!remarks) {
        failed = true;
        break;
      }
      if (!remarks->days.empty()) ds.AddCell(remarks->days, row, 6);
      if (!remarks->description.empty()) ds.AddCell(remarks->description, row, 7);
      if (!remarks->reference.empty()) ds.AddCell(remarks->reference, row, 8);
    }
    // Every row written has its eight cells, also when its last remarks are empty.
    ds.sData.resize(static_cast<size_t>(row * ds.colcount));
    ds.FinishBulk();
  } catch (const tallymar::Failure& e) {
    return NotedList(headOnly, tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(451), e.what()));
  }
  if (failed) return NotedList(headOnly, tallymar::analyses::failureNote(RIVIruFUNCT::Tekst(452), unreadable));
  return NotedList(std::move(ds), RIVIruFUNCT::Tekst(367));
}

ResultList ShowDoubles(const std::string& amount, const std::string& direction, const std::string& iban,
                       const std::string&) {
  Condition condition;
  const std::string debit = tallymar::analyses::isDebitSql() + " = ";
  const std::string& rowAmount = tallymar::analyses::kRowAmount;
  condition.sql = rowAmount + " = ? AND " + debit + "?";
  // The chosen amount has no affinity, so a stored number compares equal only to a number.
  if (auto number = tallymar::parseDouble(amount))
    condition.params.emplace_back(*number);
  else
    condition.params.emplace_back(amount);
  // The group's rows are those of its direction by the rule of the balances.
  const int64_t isDebit = tallymar::isDebit(direction) ? 1 : 0;
  condition.params.emplace_back(isDebit);
  std::string shown = rowAmount + " = " + amount + " AND " + debit + std::to_string(isDebit);
  return tallymar::analyses::showGroupRows(std::move(condition), std::move(shown), iban);
}

}  // namespace Pelterix
