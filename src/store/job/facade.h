#pragma once
// CAMTMT940class: the facade of one conversion job. The job runner and the command
// line make one for their job (the job runner creates a fresh data set through
// it); each file read and each output written takes the facade's job value (Work(),
// with its input file and data set), which the read frame or the write frame hands
// to the reader or writer the format registry names. Readers and writers take
// cancel and progress from the job's context, never from a facade; the MT940 reader
// keeps one for its date helper, the CAMT.053 writer names sGETBIC for the BIC list.
// The balance and the text helpers below are its own; the program reads and writes
// formats only through the format registry's entries.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/outcome.h"
#include "store/job/job_context.h"

class CAMTMT940class {
 public:
  CAMTMT940class() = default;
  // A facade for `given`: its readers and writers take their paths and options
  // from it and from nothing else.
  explicit CAMTMT940class(const tallymar::Job& given);

  // The job value of this facade's readers and writers, with its context (cancel
  // token, progress, texts). A facade made without one takes the job the program
  // state describes when the reader or writer starts (tallymar::ProgramStateJob),
  // with fFile as its input.
  tallymar::Job Work() const;

  std::filesystem::path fFile;      // input file of a reader
  std::filesystem::path fDatabase;  // data-set database a reader writes into

  // ---- method table, in order ----
  void CreateDatabase();  // store
  double dGetSaldo(const std::string& account, const std::string& sequenceNumber, const std::string& date);  // store
  static std::string sGETBIC(const std::string& iban);  // currency: BIC of an account through the BIC list

  // ---- helpers outside the table ----
  // CreateDatabase in a folder that is there: the file when it is missing, and its
  // missing tables, never the folder (an import makes them in the data folder it
  // holds, which a folder made again under its old name would not be).
  void CreateTables();
  static std::string Repeat(const std::string& text, int64_t count);
  static std::string sTabs(int64_t count);
  // The calendar day before a YYYY-MM-DD date. Throws std::invalid_argument for an
  // empty text and for a text that is not such a date.
  static std::string sMinusOnedayDATA(const std::string& date);
  // MT940 reader helpers (readers/mt940).
  std::string sConvDatumMT940(const std::string& date, const std::string& reference);
  std::string sConvAmntMT940(const std::string& amount);
  // OFX writer helper (writers/mt940_ofx).
  static std::string sSpatie(int64_t count);

  // Message of CreateDatabase's failure to create the file ("" when it did not fail);
  // the caller decides how to show it.
  std::string sCreateError;

 private:
  std::optional<tallymar::Job> given_;
};
