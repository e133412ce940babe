/*
 * Decides whether two readings of bank statements stand for one statement, by small predicates
 * over their balances, days and digests. The key functions digest the fields a rule depends on, so
 * that candidates can be found by key before the rules compare them. judge then asks the rules in
 * a fixed order, where an earlier match hides the later rules. FilesAlike is the one piece of
 * state kept between comparisons: weigh records file pairs from verdicts, and that knowledge comes
 * back to judge as filesAlike. A quiet day in doubt can wait for it until quietDayAtTheEnd.
 */
#include "store/statements/readings.h"

#include <algorithm>

#include "store/statements/statements.h"
#include "store/values/dates.h"

namespace tallymar {

// Slashes and blanks are stripped from both ends before the placeholders are compared, so
// "/nonref/" is no reference, while "N123" passes the list and is one. A text of blanks and
// slashes alone strips to nothing and is none either.
bool isReference(std::string_view text) {
  // Asked of every entry an import stores: most references start with neither a
  // blank, a slash nor an N, and are done with at their first character.
  if (text.empty()) return false;
  const char c = text.front();
  if (c != ' ' && c != '/' && c != 'N' && c != 'n') return true;
  while (!text.empty() && (text.front() == ' ' || text.front() == '/')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.remove_suffix(1);
  if (text.empty()) return false;
  if (text.front() != 'N' && text.front() != 'n') return true;
  for (std::string_view none : {"NOTPROVIDED", "NOT PROVIDED", "NONREF", "NONE", "NOREF", "NOTAVAILABLE", "NA"})
    if (platform::equalsAsciiIgnoreCase(text, none)) return false;
  return true;
}

// The calendar handles month and year starts: "2024-03-01" gives "2024-02-29".
std::string dayBefore(std::string_view day) {
  const std::optional<CivilDate> date = parseIsoDate(day);
  return date ? formatIsoDate(addDays(*date, -1)) : std::string();
}

bool datedAsOurWriters(std::string_view openingDay, std::string_view closingDay, std::string_view firstDay,
                       std::string_view lastDay) {
  // The length checks must come first: digits below reads positions 8 and 9 without testing the
  // size.
  if (firstDay.empty() || closingDay != lastDay || openingDay.size() != 10 || firstDay.size() != 10) return false;
  // Within a month the day before differs in its last two digits alone (asked for
  // every statement an import reads); across a month's start the calendar decides.
  auto digits = [](std::string_view day) {
    // The -1 for a non-digit cannot match by accident: as an opening day it gives 0 after the
    // addition, and the first day is above 1 on that path.
    return day[8] >= '0' && day[8] <= '9' && day[9] >= '0' && day[9] <= '9' ? (day[8] - '0') * 10 + (day[9] - '0')
                                                                             : -1;
  };
  // Opening 2024-03-14 with first day 2024-03-15 passes as 14 + 1 = 15. A first day of 01 has no
  // day before it in its month and goes on to the calendar.
  if (openingDay.substr(0, 8) == firstDay.substr(0, 8) && digits(firstDay) > 1)
    return digits(openingDay) + 1 == digits(firstDay);
  // A first day that is no calendar day gives an empty text here, which cannot equal an opening
  // day of ten characters.
  return openingDay == dayBefore(firstDay);
}

bool datedAsOurOfx(std::string_view openingDay, std::string_view closingDay, std::string_view firstDay,
                   std::string_view lastDay) {
  // Without the test for an empty first day, a statement with no days at all would match, since
  // empty texts are equal.
  return !firstDay.empty() && openingDay == firstDay && closingDay == lastDay;
}

std::optional<int64_t> openingOf(const StatementReading& r) {
  // Works on copies, as completeBalances fills in its arguments; the reading keeps the balances as
  // written. With closing 1500 and movements 500 the opening comes out as 1000.
  std::optional<int64_t> opening = r.opening, closing = r.closing;
  completeBalances(opening, closing, r.movements);
  return opening;
}

std::optional<int64_t> closingOf(const StatementReading& r) {
  std::optional<int64_t> opening = r.opening, closing = r.closing;
  completeBalances(opening, closing, r.movements);
  return closing;
}

bool sameAccount(const StatementReading& a, const StatementReading& b) {
  // An unnamed currency matches any other, so this relation does not carry over: EUR matches ""
  // and "" matches USD, yet EUR does not match USD. Do not group readings by it as if it did.
  return a.account == b.account && (a.currency == b.currency || a.currency.empty() || b.currency.empty());
}

bool sameReferencesRead(const StatementReading& a, const StatementReading& b) {
  return a.referencesRead == b.referencesRead || a.referencesRead == TextDigest{} || b.referencesRead == TextDigest{};
}

bool otherReferencesRead(const StatementReading& a, const StatementReading& b) {
  // True only where both carry references, because sameReferencesRead already accepts a side that
  // has none.
  return sameAccount(a, b) && a.content == b.content && !sameReferencesRead(a, b);
}

bool couldFollow(const StatementReading& before, const StatementReading& next) {
  // A balance that stays unknown on either side means no. A statement from 1000 to 1200 cannot be
  // followed by its own copy, which opens at 1000; a quiet one from 1000 to 1000 can.
  const std::optional<int64_t> closes = closingOf(before), opens = openingOf(next);
  return closes && opens && *closes == *opens;
}

bool isRepeat(const StatementReading& a, const StatementReading& b) {
  return sameAccount(a, b) && a.number == b.number && a.id == b.id && a.content == b.content &&
         sameReferencesRead(a, b);
}

bool isCopy(const StatementReading& a, const StatementReading& b) {
  // The last condition makes this exclude isRepeat: the same comparison, but with the number or
  // the identification different.
  return sameAccount(a, b) && a.content == b.content && sameReferencesRead(a, b) &&
         (a.number != b.number || a.id != b.id);
}

bool sameBankEntries(const StatementReading& a, const StatementReading& b) {
  // Both must have rows, since two statements without any would have equal digests of nothing.
  // Balances are left out of the comparison on purpose of the rule: a later balance day does not
  // matter.
  return sameAccount(a, b) && a.hasRows() && b.hasRows() && a.bankReferenced && b.bankReferenced &&
         a.entries == b.entries && a.booked == b.booked && sameReferencesRead(a, b);
}

bool booksTheSame(const StatementReading& a, const StatementReading& b) {
  // Both need a balance because two unknown openings compare equal and would pass as agreement.
  if (!sameAccount(a, b) || !a.balanced() || !b.balanced() || openingOf(a) != openingOf(b)) return false;
  // One format may write an entry's details as entries of their own: either way of
  // counting of the one may be the other's.
  return a.booked == b.booked || a.booked == b.bookedByEntry || a.bookedByEntry == b.booked ||
         a.bookedByEntry == b.bookedByEntry || (a.hasRows() && (a.booked == b.bookedByValue || a.bookedByValue == b.booked));
}

bool datedAlike(const StatementReading& a, const StatementReading& b) {
  return (a.openingDay == b.openingDay && a.closingDay == b.closingDay) || a.datedAsOurExport ||
         b.datedAsOurExport;
}

bool datedByTheBankInstead(const StatementReading& earlier, const StatementReading& later) {
  return earlier.datedAsOurExport && !later.datedAsOurExport &&
         (earlier.openingDay != later.openingDay || earlier.closingDay != later.closingDay);
}

bool isVersion(const StatementReading& a, const StatementReading& b) {
  // Uses the opening balances as written, not those openingOf derives. As the openings are equal,
  // one can follow the other only where a statement closes at the amount it opened with.
  return sameAccount(a, b) && a.number == b.number && a.opening && b.opening && *a.opening == *b.opening &&
         dayOf(a) == dayOf(b) && (a.content != b.content || !sameReferencesRead(a, b)) && !couldFollow(a, b) &&
         !couldFollow(b, a);
}

bool covers(const StatementReading& statement, const StatementReading& report) {
  // Days written YYYY-MM-DD sort as text in calendar order. A report without a first day is not
  // covered, as the empty text sorts before the statement's.
  return sameAccount(statement, report) && !statement.firstDay.empty() && statement.firstDay <= report.firstDay &&
         report.lastDay <= statement.lastDay;
}

bool quietDayAgain(const StatementReading& earlier, const StatementReading& later, bool filesAlike) {
  return filesAlike && !later.hasRows() && earlier.file != later.file && booksTheSame(earlier, later) &&
         earlier.openingDay == later.openingDay && earlier.closingDay == later.closingDay;
}

bool standsInTheChain(const StatementReading& leftOut, const StatementReading& kept, const StatementReading& z,
                      bool afterKept, bool afterLeftOut) {
  // An unknown day on either side does not speak against the order; only a known close after a
  // known day does.
  auto after = [&z](const StatementReading& next) {
    if (!sameAccount(z, next) || !couldFollow(z, next)) return false;
    const std::string_view closes = dayOf(z), day = dayOf(next);
    return closes.empty() || day.empty() || closes <= day;
  };
  // The pairing is crossed: what stands after one is tested as coming before the other. With kept
  // 100 to 80, z 80 to 100 and leftOut 100 to 80, leftOut opens where z closes, so it is a payment
  // made again.
  return (afterKept && after(leftOut)) || (afterLeftOut && after(kept));
}

bool sameQuietStatement(const StatementReading& earlier, const StatementReading& later) {
  // The equal number does here what filesAlike does in quietDayAgain. The identification is not
  // compared.
  return sameAccount(earlier, later) && earlier.file != later.file && earlier.balanced() && later.balanced() &&
         !earlier.hasRows() && !later.hasRows() && earlier.number == later.number &&
         earlier.openingDay == later.openingDay && earlier.closingDay == later.closingDay &&
         openingOf(earlier) == openingOf(later) && closingOf(earlier) == closingOf(later);
}

bool unbalancedCopyRepeats(const StatementReading& earlier, const StatementReading& later) {
  return earlier.file == later.file && later.references;
}

bool quietDaysOfOneFile(const StatementReading& earlier, const StatementReading& later) {
  return !earlier.hasRows() && !later.hasRows() && earlier.file == later.file;
}

bool writtenApart(const StatementReading& earlier, const StatementReading& later) { return earlier.file != later.file; }

Verdict judge(const StatementReading& earlier, const StatementReading& later, bool filesAlike) {
  if (!sameAccount(earlier, later)) return Verdict::Distinct;
  // Full agreement is settled first, before any rule that may answer with a doubt.
  if (isRepeat(earlier, later) || sameBankEntries(earlier, later)) return Verdict::Repeat;
  if (quietDayAgain(earlier, later, filesAlike) || sameQuietStatement(earlier, later)) return Verdict::SameElsewhere;
  if (isCopy(earlier, later)) {
    // Without balances couldFollow has nothing to compare and would answer no, which would read as
    // Repeat below; such copies are therefore decided here.
    if (!later.balanced()) {
      if (!later.hasRows()) return Verdict::Distinct;
      return unbalancedCopyRepeats(earlier, later) ? Verdict::Repeat : Verdict::Doubt;
    }
    // A copy of 1000 to 1200 opens at 1000, not 1200, so it is a repeat. A copy of 500 to 500
    // might be the next statement, and is kept either way.
    if (!couldFollow(earlier, later)) return Verdict::Repeat;
    return quietDaysOfOneFile(earlier, later) ? Verdict::Distinct : Verdict::Doubt;
  }
  // Must precede booksTheSame: these statements have equal sums and could otherwise be left out as
  // SameElsewhere.
  if (otherReferencesRead(earlier, later)) return Verdict::Distinct;
  if (writtenApart(earlier, later) && booksTheSame(earlier, later)) {
    if (couldFollow(earlier, later)) return Verdict::Doubt;
    if (!datedAlike(earlier, later)) return Verdict::Doubt;
    return datedByTheBankInstead(earlier, later) ? Verdict::BankInstead : Verdict::SameElsewhere;
  }
  return Verdict::Distinct;
}

void FilesAlike::weigh(const StatementReading& earlier, const StatementReading& later, Verdict verdict) {
  // Only a find with entries counts as evidence; a quiet day must not prove the files alike and
  // then be judged by that proof.
  if (verdict != Verdict::Distinct && verdict != Verdict::Doubt && earlier.file != later.file && later.hasRows())
    pairs_.insert({earlier.file, later.file});
}

void FilesAlike::forget(uint32_t file) {
  // Removes only pairs where the file is the later one, so it has to be called before another file
  // is weighed against this one.
  std::erase_if(pairs_, [file](const std::pair<uint32_t, uint32_t>& p) { return p.second == file; });
}

bool quietDayWaits(const StatementReading& earlier, const StatementReading& later, Verdict verdict, bool filesAlike) {
  // Asks quietDayAgain as if the files were alike, to learn whether that knowledge alone is
  // lacking.
  return verdict == Verdict::Doubt && !filesAlike && quietDayAgain(earlier, later, true);
}

Verdict quietDayAtTheEnd(bool filesAlike) { return filesAlike ? Verdict::SameElsewhere : Verdict::Doubt; }

Fuller fullerOf(const EntryKeys& earlier, const EntryKeys& later) {
  auto holdsAllOf = [](const EntryKeys& fuller, const EntryKeys& other) {
    // std::includes needs both lists sorted and counts duplicates: {A, A, B} holds {A, B} and
    // more. The strict size test makes equal lists come out as Neither.
    return other.size() < fuller.size() && std::includes(fuller.begin(), fuller.end(), other.begin(), other.end());
  };
  if (holdsAllOf(later, earlier)) return Fuller::Later;
  if (holdsAllOf(earlier, later)) return Fuller::Earlier;
  return Fuller::Neither;
}

std::string debitsThatAddUp(const WrittenBalances& s) {
  if (!s.opening || !s.closing || addsUp(*s.opening, s.movements, *s.closing)) return {};
  // The order sets the result, as the first flip that adds up is returned; both together come
  // last.
  const bool flips[][2] = {{true, false}, {false, true}, {true, true}};
  for (const auto& [opening, closing] : flips) {
    // A direction the file wrote itself is never turned.
    if ((opening && !s.openingAssumed) || (closing && !s.closingAssumed)) continue;
    // Opening 500, movements 700 and closing 200 do not add up, but -500 + 700 = 200 does, so the
    // opening's type is returned.
    if (!addsUp(opening ? -*s.opening : *s.opening, s.movements, closing ? -*s.closing : *s.closing)) continue;
    if (!opening) return std::string(s.closingType);
    return closing ? std::string(s.openingType) + ", " + std::string(s.closingType) : std::string(s.openingType);
  }
  return {};
}

int64_t dayKey(std::string_view day) {
  // A text of ten characters that is no day falls through to the digest, as does one of another
  // length. That number only tells texts apart; it has no day order.
  if (day.size() == 10)
    if (const std::optional<int32_t> number = dayNumber(day)) return *number;
  return static_cast<int64_t>(TextDigest::of(day).a);
}

// Goes by the written closing balance: a reading with only an opening uses its last day, even
// where closingOf can work out a closing.
std::string_view dayOf(const StatementReading& r) { return r.closing ? r.closingDay : r.lastDay; }

std::string_view entriesDayOf(const StatementReading& r) { return r.lastEntryDay.empty() ? dayOf(r) : r.lastEntryDay; }

TextDigest contentKey(const RowsDigest& entries, const RowsDigest& balances) {
  return Digester()
      .digest(entries.digest.done())
      .number(static_cast<uint64_t>(entries.rows))
      .digest(balances.digest.done())
      .number(static_cast<uint64_t>(balances.rows))
      .done();
}

TextDigest repeatKey(const StatementReading& r) {
  Digester key;
  // The currency stays out of the key because sameAccount lets an unnamed one match a named one;
  // isRepeat still compares it.
  key.text(r.account).text(r.number).text(r.id).digest(r.content);
  // Readings whose references only one carries are found by the other keys.
  if (r.referencesRead != TextDigest{}) key.digest(r.referencesRead);
  return key.done();
}


namespace {
std::optional<TextDigest> sameKeyOn(const StatementReading& r, std::string_view day, const BookedSums& booked) {
  // Without this, readings of one account and day that hold nothing would all share a key.
  if (!r.balanced() && booked.rows == 0) return std::nullopt;
  const std::optional<int64_t> opening = openingOf(r);
  // The 1 or 0 before the amount keeps an unknown opening apart from an opening of zero.
  return Digester()
      .text(r.account)
      .text(r.currency)
      .text(day)
      .number(opening ? 1 : 0)
      .number(static_cast<uint64_t>(opening.value_or(0)))
      .number(booked.a)
      .number(booked.b)
      .number(static_cast<uint64_t>(booked.rows))
      .done();
}

}  // namespace

std::optional<TextDigest> sameKey(const StatementReading& r, const BookedSums& booked) {
  return sameKeyOn(r, entriesDayOf(r), booked);
}

std::optional<TextDigest> valueDayKey(const StatementReading& r) {
  if (!r.hasRows() || r.bookedByValue == r.booked || r.lastValueDay.empty()) return std::nullopt;
  return sameKeyOn(r, r.lastValueDay, r.bookedByValue);
}

std::optional<TextDigest> reportKey(const StatementReading& r) {
  // A reading without a first day still gets a key here, but isReportOfTheDay refuses it.
  if (r.balanced() || !r.hasRows() || !r.bankReferenced) return std::nullopt;
  return Digester().text("report").text(r.account).text(r.currency).text(r.firstDay).done();
}

bool isReportOfTheDay(const StatementReading& earlier, const StatementReading& later) {
  return sameAccount(earlier, later) && !earlier.balanced() && !later.balanced() && earlier.bankReferenced &&
         later.bankReferenced && !earlier.firstDay.empty() && earlier.firstDay == later.firstDay;
}

std::optional<TextDigest> versionKey(const StatementReading& r) {
  // Only a written opening gives a key, in step with isVersion, which asks for the same.
  if (!r.opening) return std::nullopt;
  return Digester().text(r.account).text(r.currency).text(r.number).text(dayOf(r)).number(static_cast<uint64_t>(*r.opening)).done();
}

}  // namespace tallymar
