#pragma once
// The program-wide state of the two modules CAMTMT940 (the job hand-over, the
// run's totals, the filter hand-over) and RIVIruFUNCT (paths,
// settings in force, texts, scope, window hand-over), and their operations.
//
// Values that one thread writes while another reads them are atomics or Shared<>.
// A running job's own state is in its context (store/job_context.h). A reader works in the read state its job hands it
// (store/read_state.h); iNTRYcount, iDETAILcount and sIBANread are the run's
// totals, which take a file's counts once it has been read whole.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/dataset.h"
#include "store/db.h"
#include "store/shared.h"

namespace CAMTMT940 {

// ---- job hand-over ----
// What the main window hands the job window (action, files, format code, data set,
// its own frame); the job window's start reads it once. A running job's phase,
// progress, file counter, done flag and messages are its own (store/job_context.h).
inline tallymar::Shared<std::string> sBANKactie;   // RunAction: "READ" or "WRITE"
inline tallymar::Shared<std::string> sBANKtype;    // FormatCode of an export
inline tallymar::Shared<std::vector<std::filesystem::path>> fBankFiles;
inline tallymar::Shared<std::filesystem::path> fDATAdb;
inline std::atomic<int64_t> iBANKSCRxtop{0};
inline std::atomic<int64_t> iBANKSCRytop{0};
inline std::atomic<int64_t> iBANKSCRwidth{0};
inline std::atomic<int64_t> iBANKSCRheight{0};
// ---- the run's totals, which the summary reads ----
inline std::atomic<int64_t> iFileCount{0};
inline std::atomic<int64_t> iDETAILcount{0};
inline std::atomic<int64_t> iStoreDetailCount{0};
// The reader messages of the job that just ended, handed to the window that shows
// them; a running job keeps its messages in its own context (store/job_context.h).
inline tallymar::Shared<std::string> sERROR;
// The cancel token of every job context not given one of its own (the command
// line's job, the spare context outside a job). The job window's worker gives each
// job a token of its own, which its cancel sets; readers and writers ask their
// job's context (store/job_context.h), not this flag.
inline std::atomic<bool> bCancel{false};

// ---- reader state ----
inline std::atomic<bool> bDeleteSpecial{false};
inline std::vector<std::string> sDROP;
inline std::vector<int64_t> iDROP;
inline int64_t iXMLfase = 0;
inline std::string sXMLtag;
inline int64_t iNTRYcount = 0;
inline std::vector<std::string> sIBANread;

// ---- filter hand-over ----
inline std::vector<std::string> filterVELD;
inline std::vector<std::string> filterOPERATOR;
inline std::vector<std::string> filterWAARDE;
inline std::vector<std::string> filterveldenAAN;
inline bool filterDRAAIaan = false;
inline std::string filterDRAAIcolField;
inline std::string filterDRAAIrowField;
inline std::string filterDRAAIvalueField;
inline std::string filterDRAAIbewerkingField;
inline std::vector<int64_t> filterDRAAIproperties;
inline int64_t filterTABLElistindex = 0;
inline bool filterBamt2saldo = false;
inline int64_t getal = 0;

// ---- operations on the data-set summary (Generiek of data.sqlite) ----
void SetBANKalgemeen(const std::string& key, const std::string& value);
std::string sGetBANKalgemeen(const std::string& key);
// The same from the data set `dataSet` ("" when it is missing).
std::string sGetBANKalgemeen(const std::filesystem::path& dataSet, const std::string& key);
bool bBestaatKOLOM(const std::string& table, const std::string& column);
void UPDATEbankDB();
// Why `file` cannot be a data set (it is no SQLite database, or it lacks the
// Transactions or the Balansen table), in one sentence of the user's language.
// Empty when it is one of ours (a copy made by an older version, lacking some
// Transactions columns, is one).
std::string DataSetFileProblem(const std::filesystem::path& file);
// Writes the data-set summary of the run into Generiek. `fileType` is what the
// format of the run's last file is called there ("" when it was no statement file);
// an `accountless` format's rows belong to no account, so the summary names the
// format in place of the accounts.
void GeneriekeData(const std::string& fileType, bool accountless);
// What a renumbering into day statements did.
struct DayStatementsDone {
  int64_t entries = 0;      // rows renumbered
  int64_t accounts = 0;     // accounts with day statements
  int64_t days = 0;         // day statements made
  int64_t balanceOnly = 0;  // of them, days with balances only
  int64_t onOtherDate = 0;  // rows without a value date, standing on their booking (or creation) date
};
// Renumbers the data set into day statements. Does nothing without a data set;
// throws when the data set cannot be read or changed (tallymar::Failure,
// tallymar::db::Error), leaving it as it was.
DayStatementsDone mUPDATE_StmtElctrncSeqNb();
// The closing message of a renumbering, in the language in force.
std::string DayStatementsMessage(const DayStatementsDone& done);
// The next statement number, zero-padded to `width` (counts up for type "A").
std::string sAFSCHRNR(int64_t width);
// The same on a connection to main.sqlite that the caller keeps open (an export
// numbering many statements keys the settings database once, not once per
// statement). A connection that is not open reads the counter as 0 and stores nothing.
std::string sAFSCHRNR(int64_t width, tallymar::db::Connection& settings);

// Appends an account to sIBANread unless it is listed already (in any letter case).
void NoteAccount(const std::string& account);

}  // namespace CAMTMT940

namespace RIVIruFUNCT {

inline std::string sALGkey;
inline std::filesystem::path fappDATA;
inline std::filesystem::path DBfolderALG;
inline std::filesystem::path fSWAPfolder;
inline std::string sProgvers;
inline std::string sProgname;
inline std::string sCommandLine;
inline std::string sTaal;
// The UI texts of the language in force (501 of them, numbered 0 to 500); a text load publishes a
// new table, so a job reading texts while the language changes is never hurt.
inline tallymar::Published<std::vector<std::string>> sTeksten{std::vector<std::string>(501)};
inline std::atomic<int64_t> iBankSELECTED{99};
inline std::atomic<bool> bUSEvalDT{true};
inline std::atomic<int64_t> ISplitSET{500000};
inline std::atomic<bool> bODS{false};
inline std::atomic<bool> bUpdate{false};
inline std::atomic<bool> bUpdateklaar{false};
inline tallymar::Shared<std::string> sUpdate;
inline tallymar::Shared<std::string> sMainFilter;
inline std::vector<std::string> sFILTERoptionsIBAN;
inline std::string sFilteroptionDATE = "false||";
inline std::string sStartDATE;
inline std::string sEndDATE;
inline std::string sValuta;
inline bool bECBkoers = false;
inline double dExchangeRate = 0;
inline std::shared_ptr<Dataset> Dshare;
inline std::shared_ptr<Dataset> DsInput;
inline std::string sWindowName;
inline std::string sInstruct;
inline std::string sExtraInfo;
inline std::string sSHARE;
inline std::string sVALUE;
inline std::filesystem::path Fshare;
inline std::atomic<int64_t> iTaskprogressBar{0};
inline bool bOpenAppWithFile = false;
inline std::filesystem::path fOpenAppdirect;

// "data.sqlite" in fappDATA.
std::filesystem::path DataSetFile();

// Settings database ("main.sqlite").
enum class SettingsOpenResult { Ok, CreateFailed, ConnectFailed };
struct SettingsOpenOutcome {
  SettingsOpenResult result = SettingsOpenResult::Ok;
  std::string message;  // "Fout met aanmaken database. Fout : " + engine message on CreateFailed
};
// Start-up: key, folders, creation, table check, version step, Progversion, Taal.
SettingsOpenOutcome OpenSettingsDatabase();
// Connects to main.sqlite with the settings key; false when it cannot.
bool ConnectSettings(tallymar::db::Connection& connection);
std::string sGetALGEMEEN(const std::string& tag);
void SetALGEMEEN(const std::string& tag, const std::string& value);
// The same on an open connection to main.sqlite (see ConnectSettings).
std::string sGetALGEMEEN(tallymar::db::Connection& settings, const std::string& tag);
void SetALGEMEEN(tallymar::db::Connection& settings, const std::string& tag, const std::string& value);
void Updatebegeleider(std::string storedVersion);
// The versions the stepper passed through in its last run (for tests and the debug log).
std::vector<std::string> LastVersionSteps();

// The settings key: $TALLYMAR_SETTINGS_KEY, else the built-in value.
std::string SettingsKey();
// The page key the encryption library derives from `passphrase` for the existing
// database `file` (from the salt at the file's start), as raw key text "x'<hex>'"
// that keys a connection without deriving again; worked out once per file, salt
// and passphrase in a run. Empty when the file has no salt to read.
std::string DerivedSettingsKey(const std::filesystem::path& file, const std::string& passphrase);

// Scope filter fragment by kind (1 WHERE clause, 2 accounts, 3 date term).
std::string sGetFilter(int64_t kind);
// The scope condition as the account and period dialog writes it: accounts and
// dates between single quotes, a quote inside doubled.
std::string MakeMainFilter(const std::vector<std::string>& tickedAccounts, bool allTicked, bool dateRange,
                           const std::string& from, const std::string& to);

// Loads the UI texts of `language` ("NL", "EN", "DE", "FR") from Language.db in the
// resources folder into sTeksten, overwriting only the numbers the file delivers;
// false, with sTeksten unchanged, when the file, the language or the table is missing.
bool LoadTexts(const std::string& language);
// Text `number` of sTeksten ("" when out of range), as a copy: safe on any thread
// while another loads a language.
std::string Tekst(int64_t number);

// Gives every property of both modules its initial value.
void InitialiseModules();

}  // namespace RIVIruFUNCT
