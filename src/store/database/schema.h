/*
 * Holds the SQL that creates each table as compile-time text, and the column names of two of them
 * as arrays for code that builds statements by name. The arrays repeat the order of the CREATE
 * statements by hand and nothing checks one against the other, so a changed column must be changed
 * in both. No statement says IF NOT EXISTS: run against a database that has the table, it fails,
 * so the caller first looks for the name, as createMissingTables does.
 */
#pragma once
// The exact table definitions of the data-set and settings databases. Files made by
// other tools and earlier versions rely on these names, types and column orders.
#include <array>
#include <string_view>

namespace tallymar::schema {

// Values bound as text take the column's type: "12.50" is stored in Amt as the number 12.5, while
// "007" in StmtElctrncSeqNb keeps its zeros. No primary key is declared, so rows keep SQLite's
// implicit rowid, by which createStatementOrder finds a row's statement.
inline constexpr std::string_view kCreateTransactions =
    "CREATE TABLE Transactions (MsgId TEXT, CreDtTm TEXT, Nm TEXT, StmtId TEXT, StmtElctrncSeqNb TEXT,  "
    "StmtCreDtTm TEXT, StmtIBAN TEXT, StmtCcy TEXT, StmtBIC TEXT, NTRYcount INTEGER, NtryRef TEXT, Amt REAL, "
    "CdtDbtInd TEXT, BookgDt TEXT, ValDt TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT, AddtlNtryInf TEXT,  "
    "PrtryCd TEXT, PrtryIssr TEXT, RefsMsgId TEXT, RefsAcctSvcrRef TEXT, RefsEndToEndId TEXT, RefsMndtId TEXT, "
    "AmtDtlsAmt REAL, RmtInfRef TEXT, AddtlRmtInf TEXT, PartyType TEXT, PartyNm TEXT, PartyIBAN TEXT, "
    "PartyBIC TEXT, PartyCtry TEXT, PartyAdress TEXT, PartyUltmtNm TEXT, Ustrd TEXT, Details TEXT, "
    "InitgPtyNm TEXT, PmtInfId TEXT, PrtryTp TEXT, PrvtId TEXT, InstdAmt REAL, SrcCcy TEXT, TrgtCcy TEXT, "
    "UnitCcy TEXT, XchgRate REAL, PrtryAmtTp TEXT, BtchPmtInfId TEXT, BtchNbOfTxs INTEGER, BtchTtlAmt REAL,  "
    "BtchCdtDbtInd TEXT, FileName TEXT )";

inline constexpr std::string_view kCreateBalansen =
    "CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId TEXT, "
    "StmtElctrncSeqNb TEXT, FileName TEXT)";

// The same nine columns in the same order as Balansen, so kBalanceColumns fits both; keep the two
// alike.
inline constexpr std::string_view kCreateBalansenTIJD =
    "CREATE TABLE BalansenTIJD (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId TEXT, "
    "StmtElctrncSeqNb TEXT, FileName TEXT)";

// Nothing makes veld unique: a second insert of the same one adds a row.
inline constexpr std::string_view kCreateGeneriek = "CREATE TABLE Generiek (veld TEXT, info TEXT)";

inline constexpr std::string_view kCreateAlgemeen = "CREATE TABLE Algemeen (Tag TEXT,Info TEXT)";
inline constexpr std::string_view kCreateSwap = "CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)";
// JSON is plain TEXT to SQLite, which stores it unchecked.
inline constexpr std::string_view kCreateFilters = "CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)";

// The 52 columns of Transactions, in order.
inline constexpr std::array<std::string_view, 52> kTransactionColumns = {
    "MsgId", "CreDtTm", "Nm", "StmtId", "StmtElctrncSeqNb", "StmtCreDtTm", "StmtIBAN", "StmtCcy", "StmtBIC",
    "NTRYcount", "NtryRef", "Amt", "CdtDbtInd", "BookgDt", "ValDt", "DomnCd", "FmlyCd", "SubFmlyCd",
    "AddtlNtryInf", "PrtryCd", "PrtryIssr", "RefsMsgId", "RefsAcctSvcrRef", "RefsEndToEndId", "RefsMndtId",
    "AmtDtlsAmt", "RmtInfRef", "AddtlRmtInf", "PartyType", "PartyNm", "PartyIBAN", "PartyBIC", "PartyCtry",
    "PartyAdress", "PartyUltmtNm", "Ustrd", "Details", "InitgPtyNm", "PmtInfId", "PrtryTp", "PrvtId", "InstdAmt",
    "SrcCcy", "TrgtCcy", "UnitCcy", "XchgRate", "PrtryAmtTp", "BtchPmtInfId", "BtchNbOfTxs", "BtchTtlAmt",
    "BtchCdtDbtInd", "FileName"};

// The 9 columns of Balansen, in order.
inline constexpr std::array<std::string_view, 9> kBalanceColumns = {
    "StmtIBAN", "Tp", "Amt", "Ccy", "CdtDbtInd", "Dt", "StmtId", "StmtElctrncSeqNb", "FileName"};

}  // namespace tallymar::schema
