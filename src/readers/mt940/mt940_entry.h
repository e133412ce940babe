#pragma once
// One statement line ":61:" while it is being read: the pending Transactions row
// with the columns the reader fills, the gathered information text and the
// debit/credit mark, and the description parsers that split the information text
// into columns by the layout of the bank.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/dataset/row_writer.h"

namespace tallymar::mt940 {

// Bank layouts recognised from the first lines of a file.
enum Dialect : int {
  kGeneric = 0,
  kAbnAmro = 1,
  kIng = 2,
  kCena = 3,  // read exactly like the generic layout
  kRabobank = 4,
  kIngOld = 5,
  kKnab = 6,
  kMollie = 7,
  kVanLanschot = 8,
  kAsnSns = 9,
  kTriodos = 10,
  kBunq = 11,
  kIngFrance = 12,  // kIngOld with an account in France
};

// The Transactions columns the reader writes, by their place in the table.
enum Col : int {
  NTRYcount = rows::tx::NTRYcount,
  StmtId = rows::tx::StmtId,
  StmtElctrncSeqNb = rows::tx::StmtElctrncSeqNb,
  StmtIBAN = rows::tx::StmtIBAN,
  StmtCcy = rows::tx::StmtCcy,
  StmtCreDtTm = rows::tx::StmtCreDtTm,
  Details = rows::tx::Details,
  BookgDt = rows::tx::BookgDt,
  ValDt = rows::tx::ValDt,
  CdtDbtInd = rows::tx::CdtDbtInd,
  Amt = rows::tx::Amt,
  PartyIBAN = rows::tx::PartyIBAN,
  PartyBIC = rows::tx::PartyBIC,
  PartyNm = rows::tx::PartyNm,
  PartyAdress = rows::tx::PartyAdress,
  PartyType = rows::tx::PartyType,
  PmtInfId = rows::tx::PmtInfId,
  RefsMndtId = rows::tx::RefsMndtId,
  RefsEndToEndId = rows::tx::RefsEndToEndId,
  PrtryCd = rows::tx::PrtryCd,
  PrtryIssr = rows::tx::PrtryIssr,
  InitgPtyNm = rows::tx::InitgPtyNm,
  PrvtId = rows::tx::PrvtId,
  PrtryTp = rows::tx::PrtryTp,
  Ustrd = rows::tx::Ustrd,
  AddtlNtryInf = rows::tx::AddtlNtryInf,
};

// The Transactions row of the entry being read. Columns are set by name as texts,
// each set replacing the earlier value. A column never set reads back as the
// empty text and is stored as NULL.
class PendingRow {
 public:
  // Unsets the columns set since the last clear. Those of `again`, which every
  // entry sets anew before it is stored, keep their text while unset, so that a
  // value of the same size (a day, an account, a statement number) is copied over
  // it; get() reads them as empty all the same.
  void clear(uint64_t again = 0) {
    for (uint64_t left = set_ & ~again; left != 0; left &= left - 1) row_.unset(std::countr_zero(left));
    for (uint64_t left = set_ & again; left != 0; left &= left - 1) row_.isSet[std::countr_zero(left)] = false;
    set_ = 0;
  }
  [[gnu::always_inline]] void set(Col c, std::string_view value) {
    row_.putInPlace(c, value);
    set_ |= uint64_t{1} << c;
  }
  // Sets a column every entry of a statement sets to the same value (its account,
  // its number): one that holds the value already is left as it is. Such a column
  // stays set when the row is cleared; it is never set any other way.
  [[gnu::always_inline]] void keep(Col c, std::string_view value) {
    const std::string& text = row_.text[c];
    if (row_.isSet[c] && text.size() == value.size() && rows::sameBytes(text.data(), value.data(), value.size()))
      return;
    set(c, value);
    set_ &= ~(uint64_t{1} << c);
  }
  // The references of the statement line, which no column holds (rows::PendingRow):
  // set anew by every entry ("" for none), each copied over the one before where
  // it is of its size, as most are.
  void setLineReferences(std::string_view references) {
    rows::TransactionRow::copyText(row_.lineReferences, references);
  }
  // Appends to the column's value (set when it was not).
  void append(Col c, std::string_view value) {
    if (row_.isSet[c]) row_.text[c].append(value.data(), value.size());
    else set(c, value);
  }
  const std::string& get(Col c) const { return row_.isSet[c] ? row_.text[c] : empty_; }
  bool isSet(Col c) const { return row_.isSet[c]; }
  // The row as it is stored.
  const rows::TransactionRow& columns() const { return row_; }

 private:
  static_assert(rows::tx::kCount <= 64, "one bit a column");
  rows::TransactionRow row_;
  uint64_t set_ = 0;  // the columns set since the last clear, one bit each
  std::string empty_;
};

// Raised by a description parser that reads past the end of its element list.
struct ParseFailure {};

struct Entry {
  int dialect = kGeneric;
  std::string info;  // the information text
  std::string mark;  // "C", "D", "RC", "RD", "EC", "ED" as read
  PendingRow row;
  // Set by the slash-code and label parsers when they recognised the text.
  bool descriptionFound = false;

  // Scratch list of elements, reused from entry to entry.
  std::vector<std::string_view> elements;
  // Element `i`; a parser that reads past the end fails.
  std::string_view at(size_t i) const {
    if (i >= elements.size()) throw ParseFailure{};
    return elements[i];
  }
  // "Dbtr" for a credit or an expected credit, "Cdtr" for every other mark.
  void setPartyType();
};

// The description step: the parser chosen by the dialect runs under a guard; a
// parser that fails leaves the columns it set so far and puts the whole
// information text into Ustrd. Dialects without a parser, and the slash-code
// dialects when neither slash codes nor labels were found, keep the text itself.
void describe(Entry& entry);

// The parsers, one per bank layout (describe() chooses and guards them).
void parseIng(Entry& entry);         // dialects 2 and 5
void parseRabobank(Entry& entry);    // dialect 4
void parseSlashCodes(Entry& entry);  // dialects 1, 6, 7, 8, 11
void parseLabels(Entry& entry);      // dialects 1, 6, 7, 8, 11 without slash codes
void parseAsnSns(Entry& entry);      // dialect 9
void parseTriodos(Entry& entry);     // dialect 10
void parseIngFrance(Entry& entry);   // dialect 12

}  // namespace tallymar::mt940
