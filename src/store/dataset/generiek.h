#pragma once
// The data-set summary (the Generiek table of data.sqlite): reading and writing its
// fields, and telling a data set of ours from another file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/database/db.h"
#include "store/dataset/run_totals.h"

namespace CAMTMT940 {

void SetBANKalgemeen(const std::string& key, const std::string& value);
std::string sGetBANKalgemeen(const std::string& key);
// The same from the data set `dataSet` ("" when it is missing).
std::string sGetBANKalgemeen(const std::filesystem::path& dataSet, const std::string& key);
// The same through `dataSet`, a connection open on the data set ("" when it has no
// summary); another database error throws tallymar::db::Error.
std::string sGetBANKalgemeen(tallymar::db::Connection& dataSet, const std::string& key);
bool bBestaatKOLOM(const std::string& table, const std::string& column);
void UPDATEbankDB();
// Why `file` cannot be a data set (it is no SQLite database, or it lacks the
// Transactions or the Balansen table), in one sentence of the user's language.
// Empty when it is one of ours (a copy made by an older version, lacking some
// Transactions columns, is one).
std::string DataSetFileProblem(const std::filesystem::path& file);
// Writes the data-set summary of `run` into Generiek: its files, rows and accounts,
// with what the stored rows add up to. `fileType` is what the format of the run's
// last file is called there ("" when it was no statement file); an `accountless`
// format's rows belong to no account, so the summary names the format in place of
// the accounts.
void GeneriekeData(const std::string& fileType, bool accountless, const tallymar::RunTotals& run);
}  // namespace CAMTMT940
