#pragma once
// Whether our own writers wrote a statement file: an import may read our export of
// a statement beside the bank's file of it, and the ledger (ledger.h) then keeps
// the bank's reading of each booking and leaves ours out. Being ours decides
// nothing else, so it must never be taken for what a bank writes too.
//
// No one trait tells it. Banks write running numbers for their references (OFX
// FITIDs from 1, CAMT references of any width, MT940 references of the booking day
// and a counter), and our MT940 and CAMT.053 layouts copy the banks' own headers
// and codes. A file is ours only where every line of it is one that one layout of
// ours writes there, all of it together and over the whole file:
//
//  - OFX: our header and sign-on as we write them (the nine header lines, status 0
//    INFO, the server time to the second, ENG), each statement under TRNUID 1 of the
//    bank "BANK" and a CHECKING account, its lists and balance dated at noon, each
//    transaction of our elements in our order (type by its sign, posted and
//    available on one day, no others), its FITID the running number of the export
//    from 00001 in the order written.
//  - MT940: each layout its own header lines, statement line (dates, mark, amount
//    and the layout's fixed type and reference: ING's booking day and running
//    number, Rabobank's amounts of 15 and codes by direction, SNS's by direction and
//    the counter account), the lines between it and ":86:", the start of ":86:" and
//    the lines that close each statement (ING's balances thrice and its sum of the
//    debits and credits the statement holds, "-", "-}", "-}{5:}", Ctrl-Z).
//  - CAMT.053: one element a line, indented by tabs, of our elements only; each
//    layout's XML declaration and Document element, its message and statement
//    identifications (of the run's time, the statement's ordinal or its account),
//    sequence numbers, statement times equal to the message's, period, account
//    block, the types of its balances in their order, transaction summary (its
//    count the statement's entries), entry references of their width running from 1
//    in the order written, status, bank transaction codes, one detail an entry, the
//    related party's account of type "General", and how the details end.
//
// What each layout writes is the writers' (writers/camt/camt_variants.cpp,
// writers/mt940_ofx/): a change there is a change here, which the round trips of
// every layout through the import test.
//
// The reader of a file hands over what the file says as it reads it, line by line
// (store/job/statement_sink.h); nothing of it is held but the few values a layout
// repeats or counts on, and once no layout can hold any more, the rest is passed
// over at once.
#include <cstdint>
#include <memory>
#include <string_view>

#include "store/statements/ledger.h"

namespace tallymar {

// The layouts our writers write a statement file in (the MT940 and CAMT.053 ones
// by the bank variant that chooses them).
enum class OurLayout : uint8_t {
  None,
  Ofx,
  Mt940Ing,                // variant 1
  Mt940AbnAmro,            // 2
  Mt940Rabobank,           // 3
  Mt940Pofichb,            // 4
  Mt940Sns,                // 5
  Mt940AbnAmroStructured,  // 6
  Mt940Plain,              // every other variant
  CamtIng,                 // 1
  CamtAbnAmro,             // 2
  CamtRabobank,            // 3
  CamtSwiss17,             // 4
  CamtSnsAsn,              // 5
  CamtTriodos,             // 7
  CamtSwiss20,             // 66
  CamtNoBankChosen,        // 99
  CamtGeneral,             // every other variant (6 among them)
};

class OurExports {
 public:
  OurExports();
  ~OurExports();
  OurExports(OurExports&&) noexcept;
  OurExports& operator=(OurExports&&) noexcept;

  // A new file, of the format `writer` writes (Writer::Mt940, Camt or Ofx may be
  // ours; any other never is).
  void begin(Writer writer);
  // Whether a layout of ours may still hold: while none may, what a reader hands
  // over is passed over at once.
  bool open() const { return open_; }
  // The next line of the file, without its line end (a line reader's lines, blank
  // ones left out; an OFX reader's pieces, each a tag with its value, trimmed).
  void line(std::string_view text) {
    if (open_) take(text);
  }
  // The next bytes of the file as read, for a reader that reads blocks: cut into
  // lines here.
  void bytes(std::string_view block) {
    if (open_) cut(block);
  }
  // The file was read whole: the layout that every line of it held to.
  void finish();
  OurLayout layout() const { return layout_; }
  bool ours() const { return layout_ != OurLayout::None; }

 private:
  struct Scan;
  void take(std::string_view text);
  void cut(std::string_view block);

  bool open_ = false;
  OurLayout layout_ = OurLayout::None;
  std::unique_ptr<Scan> scan_;  // the file's, made where it may be ours
};

}  // namespace tallymar
