// The data-set summary in Generiek and the upgrade of older data sets.
#include <system_error>

#include "store/db.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace fs = std::filesystem;
using tallymar::db::Connection;

namespace {

bool openDataSet(Connection& db) {
  std::error_code ec;
  fs::path file = RIVIruFUNCT::DataSetFile();
  if (!fs::exists(file, ec)) return false;
  return db.open(file, /*create=*/false);
}

}  // namespace

namespace CAMTMT940 {

void SetBANKalgemeen(const std::string& key, const std::string& value) {
  Connection db;
  if (!openDataSet(db)) return;
  try {
    auto del = db.prepare("DELETE FROM Generiek WHERE veld = ?");
    del.bind(1, key).run();
    auto ins = db.prepare("INSERT INTO Generiek (veld, info) VALUES (?, ?)");
    ins.bind(1, key).bind(2, value).run();
  } catch (const tallymar::db::Error&) {
    // A summary value that cannot be written is left as it was.
  }
}

std::string sGetBANKalgemeen(const std::string& key) {
  Connection db;
  if (!openDataSet(db)) return "";
  try {
    auto st = db.prepare("SELECT info FROM Generiek WHERE veld = ?");
    st.bind(1, key);
    if (!st.step()) return "";
    std::string value = st.text(0);
    if (st.step()) return "";  // a key with several rows has no single value
    return value;
  } catch (const tallymar::db::Error&) {
    return "";
  }
}

bool bBestaatKOLOM(const std::string& table, const std::string& column) {
  Connection db;
  if (!openDataSet(db)) return false;
  for (const std::string& name : db.columns(table))
    if (tallymar::textEqualsIgnoreCase(name, column)) return true;
  return false;
}

void UPDATEbankDB() {
  struct Group {
    const char* testColumn;
    std::vector<const char*> statements;
  };
  static const Group kGroups[] = {
      {"InstdAmt",
       {"ALTER TABLE Transactions ADD COLUMN InstdAmt REAL;", "ALTER TABLE Transactions ADD COLUMN SrcCcy TEXT;",
        "ALTER TABLE Transactions ADD COLUMN TrgtCcy TEXT;", "ALTER TABLE Transactions ADD COLUMN UnitCcy TEXT;",
        "ALTER TABLE Transactions ADD COLUMN XchgRate REAL;", "ALTER TABLE Transactions ADD COLUMN PrtryAmtTp TEXT;"}},
      {"BtchPmtInfId",
       {"ALTER TABLE Transactions ADD COLUMN BtchPmtInfId TEXT;",
        "ALTER TABLE Transactions ADD COLUMN BtchNbOfTxs INTEGER;",
        "ALTER TABLE Transactions ADD COLUMN BtchTtlAmt REAL;",
        "ALTER TABLE Transactions ADD COLUMN BtchCdtDbtInd TEXT;"}},
      {"RmtInfRef",
       {"ALTER TABLE Transactions ADD COLUMN RmtInfRef TEXT;",
        "ALTER TABLE Transactions ADD COLUMN AddtlRmtInf TEXT;"}},
  };
  try {
    Connection db;
    if (!openDataSet(db)) return;
    for (const Group& g : kGroups) {
      if (bBestaatKOLOM("Transactions", g.testColumn)) continue;
      db.execute("BEGIN TRANSACTION");
      for (const char* sql : g.statements) db.execute(sql);
      db.execute("COMMIT");
    }
  } catch (const std::exception&) {
    // The status-line refresh that asked for the upgrade goes on regardless.
  }
}

// One account written in two letter cases (nl91abna... and NL91ABNA...) is one
// account: the summary lists it once, as first met.
void NoteAccount(const std::string& account) {
  for (const std::string& known : sIBANread)
    if (tallymar::textEqualsIgnoreCase(known, account)) return;
  sIBANread.push_back(account);
}

void GeneriekeData() {
  SetBANKalgemeen("FileCount", std::to_string(iFileCount.load()));

  std::string accounts = tallymar::join(sIBANread, " | ");
  const std::string type = sBANKtype.get();
  if (type == "50") accounts = "PAIN001";
  if (type == "51") accounts = "PAIN008";
  SetBANKalgemeen("IBAN", accounts);
  SetBANKalgemeen("transactions", std::to_string(iDETAILcount.load()));
  SetBANKalgemeen("Type", "B");
  std::string fileType;
  if (type == "10") fileType = "CAMT52/53";
  else if (type == "11") fileType = "OFX";
  else if (type == "20") fileType = "MT940";
  else if (type == "21") fileType = "MT942";
  else if (type == "30") fileType = "CODA";
  else if (type == "40") fileType = "JSON";
  else if (type == "50") fileType = "PAIN001";
  else if (type == "51") fileType = "PAIN008";
  // Any other code (the run's last entry was not a statement file) leaves the kind empty.
  SetBANKalgemeen("FileType", fileType);
  SetBANKalgemeen("Progversion", RIVIruFUNCT::sProgvers);

  Connection db;
  if (!openDataSet(db)) return;
  // Each result row is read completely before the keys are written through their
  // own connections, so no open read blocks those writes.
  std::string crdtCount, dbitCount;
  double crdtAmount = 0, dbitAmount = 0;
  {
    auto st = db.prepare(
        "SELECT SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END)) AS CRDTcount,  SUM((CASE WHEN "
        "CdtDbtInd='CRDT' THEN 0 ELSE 1 END)) AS DBITcount,  SUM((CASE WHEN CdtDbtInd='CRDT' THEN 1 ELSE 0 END) * "
        "(CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS CRDTamt,  SUM((CASE WHEN CdtDbtInd='CRDT' THEN "
        "0 ELSE 1 END) * (CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END)) AS DBITamt FROM Transactions");
    if (st.step()) {
      crdtCount = st.text(0);
      dbitCount = st.text(1);
      crdtAmount = st.real(2);
      dbitAmount = st.real(3);
    }
  }
  SetBANKalgemeen("transactionsCdt", crdtCount);
  SetBANKalgemeen("transactionsDbt", dbitCount);
  SetBANKalgemeen("TOTamtCdt", tallymar::formatFixed(crdtAmount, 2));
  SetBANKalgemeen("TOTamtDbt", tallymar::formatFixed(dbitAmount, 2));

  std::string maxDate, minDate;
  {
    auto st = db.prepare("SELECT MAX(BookgDt) AS MAXdate, MIN(BookgDt) AS MINdate FROM Transactions");
    if (st.step()) {
      maxDate = st.text(0);
      minDate = st.text(1);
    }
  }
  SetBANKalgemeen("StartDate", minDate);
  SetBANKalgemeen("EndDate", maxDate);

  std::string currency;
  {
    auto st = db.prepare("SELECT StmtCcy FROM Transactions GROUP by StmtCcy");
    if (st.step()) currency = st.text(0);
  }
  SetBANKalgemeen("Currency", currency);
}

}  // namespace CAMTMT940
