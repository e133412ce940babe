#pragma once
// What is program-wide, in the two modules CAMTMT940 (the job hand-over, the cancel
// token of jobs without one of their own, the filter hand-over) and RIVIruFUNCT
// (folders and key, the program's name and version, the language and its texts,
// the export choices, the scope, the update check, the file the program was
// started with), and the operations that need nothing but this state (the data
// set's file, the settings key, the scope's text, the UI texts; modules.cpp). Each
// variable says who writes it and who reads it; docs/STATE.md tables the same, with
// the state kept elsewhere. The modules' operations on the data set and on the
// settings database stand with what they work on: store/dataset/generiek.h (the
// summary), store/dataset/day_statements.h, store/settings/settings.h.
//
// What is not here: a running job's own state, its run's totals (files, rows,
// entries, accounts) and the last write its disk refused are on its context
// (store/job/job_context.h); a reader works in the read state its job hands it
// (store/job/read_state.h); what one window hands the next lives with the windows
// (gui/hand_over.h); an analysis returns its result to its caller.
//
// Values that one thread writes while another reads them are atomics or Shared<>.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/values/shared.h"

namespace CAMTMT940 {

// ---- job hand-over: what the main window hands the job window ----
// The job window's start reads these once (jobs::ProgramStateOrder,
// tallymar::ProgramStateJob) into the job it runs.
// The action, "READ" or "WRITE". Written by the main window (PrepareInteractiveJob);
// read by ProgramStateOrder.
inline tallymar::Shared<std::string> sBANKactie;
// The format code of an export. Written by the main window for "WRITE"; read by
// ProgramStateJob.
inline tallymar::Shared<std::string> sBANKtype;
// The files of an import, or an export's target as the list's one file. Written by
// the main window (emptied again by the desk's drop and open-with commands); read
// by ProgramStateOrder (an import's files), ProgramStateJob (an export's output)
// and sGetTypeBank, which nothing in the program calls.
inline tallymar::Shared<std::vector<std::filesystem::path>> fBankFiles;
// A reader turns "&" and the bytes above 127 into spaces. Written by the main
// window's check box (CBspecialTekens); read by ProgramStateJob.
inline std::atomic<bool> bDeleteSpecial{false};

// ---- the cancel token of jobs without one of their own ----
// The token of every JobContext made without one (the command line's job, the
// context outside a job); the job window's worker gives each job a token of its
// own. Nothing in the program sets it; InitialiseModules clears it, tests set it.
// Read by JobContext::cancelled.
inline std::atomic<bool> bCancel{false};

// ---- filter hand-over: the filter dialog's definition for the query ----
// Written by the filter dialog's model (filters/filter_dialog_model.cpp) when it
// runs or stores its definition; read by the query builder (query::fromHandOver)
// and by the model again when the dialog reopens.
// The conditions, one per position: field, operator, value.
inline std::vector<std::string> filterVELD;
inline std::vector<std::string> filterOPERATOR;
inline std::vector<std::string> filterWAARDE;
// The fields the result shows.
inline std::vector<std::string> filterveldenAAN;
// The query is a pivot table, over these column, row and value fields with this
// aggregate.
inline bool filterDRAAIaan = false;
inline std::string filterDRAAIcolField;
inline std::string filterDRAAIrowField;
inline std::string filterDRAAIvalueField;
inline std::string filterDRAAIbewerkingField;
// The dialog's four pivot choices as list positions; read by the model only.
inline std::vector<int64_t> filterDRAAIproperties;
// The table the dialog queries, as its list position; read by the model only.
inline int64_t filterTABLElistindex = 0;

// ---- the Benford drill-down ----
// The first digit whose amounts the drill-down lists. Written by
// Pelterix::ShowGetalfreqentie; read by the query it runs (Pelterix::AnalyseQuery, type 8).
inline int64_t getal = 0;

}  // namespace CAMTMT940

namespace RIVIruFUNCT {

// ---- folders and the settings key ----
// Written once by the start-up (OpenSettingsDatabase); tests point them elsewhere.
// The key main.sqlite is opened with (SettingsKey()); read by ConnectSettings.
inline std::string sALGkey;
// The data folder, which holds the data set (DataSetFile()), the settings and the
// snapshots. Read by store (DataSetFile, the database's sync choice), jobs (the
// outputs an export may not write) and writers (the ODS work files).
inline std::filesystem::path fappDATA;
// The settings database, main.sqlite in the data folder. Read by store
// (ConnectSettings), jobs (an export may not write it) and snapshots.
inline std::filesystem::path DBfolderALG;
// The folder of the snapshots (the data folder). Read by snapshots.
inline std::filesystem::path fSWAPfolder;

// ---- the program ----
// Its version and name. Written by the start-up (app); the version is read by the
// settings' version steps, the summary (Progversion), the update check, the error
// report and the windows' captions; the name by the error report and the windows.
inline std::string sProgvers;
inline std::string sProgname;

// ---- the language and its texts ----
// The language in force ("NL", "EN", "DE", "FR"). Written by the settings' start
// (OpenSettingsDatabase, from Taal), the start-up (a language it can use) and the
// main window's language button (Taalkeuze); read by the windows (captions,
// calendar, chart) and the start-up.
inline std::string sTaal;
// The UI texts of the language in force (501 of them, numbered 0 to 500). Written
// by LoadTexts, which publishes a new table, so a job reading texts while the
// language changes is never hurt; read through Tekst() by every layer.
inline tallymar::Published<std::vector<std::string>> sTeksten{std::vector<std::string>(501)};

// ---- the export choices in force ----
// Each is read once into the job that starts (tallymar::ProgramStateJob) and by the
// windows and commands named.
// The bank variant of the CAMT.053 and MT940 exports. Written by the start-up (the
// setting CAMT053EXPORT) and the main window's choice (also through the desk's
// question); read by ProgramStateJob, the start-up's answer, the main window and
// the desk.
inline std::atomic<int64_t> iBankSELECTED{99};
// Exports and balances go by value date, not booking date. Written by the start-up
// (the setting DATETYPEEXPORT) and the main window; read by ProgramStateJob, the
// start-up's answer and the chart's balance series.
inline std::atomic<bool> bUSEvalDT{true};
// Rows per workbook part. Nothing changes it; read by ProgramStateJob and the task
// window's grid export.
inline std::atomic<int64_t> ISplitSET{500000};
// A grid saves as ODS instead of XLSX. Nothing sets it; read by the result grid and
// the task window's grid export.
inline std::atomic<bool> bODS{false};

// ---- the update check ----
// The program is up to date, and the check has ended. Written by the main window
// (cleared when it starts the check) and the update window; read by the main window.
inline std::atomic<bool> bUpdate{false};
inline std::atomic<bool> bUpdateklaar{false};
// The announcement of a newer version. Written by the update check (support);
// read by the update window.
inline tallymar::Shared<std::string> sUpdate;

// ---- the scope: the accounts and period in force ----
// The scope as SQL conditions, accounts "|" dates. Written by the scope layer
// (applyScope, resetScopeInForce); read by the row scope of the exports, analyses and
// chart (store/dataset/row_scope.h), sGetFilter and the main window's caption.
inline tallymar::Shared<std::string> sMainFilter;
// The accounts of the data set with their ticks ("1|account"), as the scope dialog
// lists them. Written by the shell when a data set opens (app) and the scope
// dialog; read by the scope dialog.
inline std::vector<std::string> sFILTERoptionsIBAN;
// The scope dialog's period: "true|from|to" or "false||". Written by the scope
// layer; read by the scope dialog.
inline std::string sFilteroptionDATE = "false||";
// The period the scope dialog shows. Written by the shell when a data set opens
// (the summary's first and last date) and by the scope layer; read by the scope
// dialog.
inline std::string sStartDATE;
inline std::string sEndDATE;
// The currency of the data set. Written by the shell when a data set opens, and by
// the currency conversion (its target, or the source again when it failed); read by
// the conversion dialog and the filter's value picker.
inline std::string sValuta;

// ---- the file the program was started with ----
// Written by the program's start (main) and the desk's open-with command; read and
// cleared by the desk once the main window shows.
inline bool bOpenAppWithFile = false;
inline std::filesystem::path fOpenAppdirect;

// "data.sqlite" in fappDATA.
std::filesystem::path DataSetFile();

// The settings key: $TALLYMAR_SETTINGS_KEY, else the built-in value.
std::string SettingsKey();
// The scope condition as the account and period dialog writes it: accounts and
// dates between single quotes, a quote inside doubled.
std::string MakeMainFilter(const std::vector<std::string>& tickedAccounts, bool allTicked, bool dateRange,
                           const std::string& from, const std::string& to);

// Loads the UI texts of `language` ("NL", "EN", "DE", "FR") from Language.db in the
// resources folder into sTeksten, overwriting only the numbers the file delivers;
// false, with sTeksten unchanged, when the file, the language or the table is missing.
bool LoadTexts(const std::string& language);
// The same load, answering in English why the texts could not be read and from
// which file, or "" when they were.
std::string LoadTextsTelling(const std::string& language);
// Text `number` of sTeksten ("" when out of range), as a copy: safe on any thread
// while another loads a language.
std::string Tekst(int64_t number);
// Text `number` in `language` ("NL", "EN", "DE", "FR"), read from Language.db
// whatever language is in force; Tekst(number) where the file cannot give it.
std::string TekstIn(const std::string& language, int64_t number);

}  // namespace RIVIruFUNCT
