// Amounts kept to their currency's minor unit through every reader and writer: a
// statement of a three-decimal dinar, of the yen (no decimals) and of the euro
// (two), read from each format that names its currency, is stored exactly, written
// as CAMT.053, MT940, OFX, workbook and HTML page with the currency's decimals, and
// read back from the statement formats with the same amounts and balances. A digit
// beyond the currency's unit refuses the file.
#include <gmock/gmock.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "jobs/format_registry.h"
#include "platform/number_locale.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "support/coda_records.h"
#include "support/error_module.h"
#include "support/format_calls.h"
#include "support/test_support.h"
#include "support/xlsx_read.h"
#include "writers/workbook_html/export_support.h"

using namespace tallymar::test;
namespace fs = std::filesystem;

namespace {

// One currency's statement: an opening balance, a credit, a debit booked as two
// details, and the closing balance they come to; `beyond` has one digit more than
// the currency keeps.
struct Unit {
  const char* currency;
  int decimals;
  // The amounts are kept as text, so trailing zeros such as those of "1000.500" reach the source
  // files and the searches in the output as they stand here.
  const char* opening;
  const char* credit;
  const char* debit;
  // The two details add up to `debit`: 1.000 + 0.234 = 1.234 for the dinar.
  const char* detail1;
  const char* detail2;
  const char* closing;
  // It takes the place of the credit, or of the debit in CODA, when a file has to be refused.
  const char* beyond;
};

// Each row must balance, as the closing balance is compared after reading: opening + credit -
// debit, so 1000.500 + 40.125 - 1.234 = 1039.391, and 100000 + 4013 - 1234 = 102779. A changed
// amount needs a new closing balance, and a changed debit needs new details too.
const Unit kUnits[] = {
    {"KWD", 3, "1000.500", "40.125", "1.234", "1.000", "0.234", "1039.391", "1.2345"},
    {"JPY", 0, "100000", "4013", "1234", "1000", "234", "102779", "100.5"},
    {"EUR", 2, "1000.50", "40.12", "1.23", "1.00", "0.23", "1039.39", "1.005"},
};

// An amount as MT940 writes it: a decimal comma, also without decimals ("4013,").
std::string mt940(std::string amount) {
  // Expects at most one point and no thousands separators: "40.125" becomes "40,125".
  const size_t dot = amount.find('.');
  if (dot == std::string::npos) return amount + ",";
  amount[dot] = ',';
  return amount;
}

// ---- source files ----

// Without the account's currency (many banks leave Acct/Ccy out): every amount
// names its own.
std::string camtFile(const Unit& u, const std::string& credit) {
  // Only the credit is passed in; balances, debit and details come from the unit.
  const std::string c = u.currency;
  auto balance = [&](const char* code, const char* amount, const char* day) {
    return std::string("<Bal><Tp><CdOrPrtry><Cd>") + code + "</Cd></CdOrPrtry></Tp><Amt Ccy=\"" + c + "\">" + amount +
           "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>" + day + "</Dt></Dt></Bal>\n";
  };
  // The detail's amount stands in AmtDtls/TxAmt, apart from the amount of its entry, and carries
  // its own currency attribute like the entry's.
  auto detail = [&](const char* reference, const char* amount, const char* text) {
    return std::string("<TxDtls><Refs><EndToEndId>") + reference + "</EndToEndId></Refs><AmtDtls><TxAmt><Amt Ccy=\"" +
           c + "\">" + amount + "</Amt></TxAmt></AmtDtls><RmtInf><Ustrd>" + text + "</Ustrd></RmtInf></TxDtls>\n";
  };
  // Both entries share this bank transaction code.
  const std::string code = "<BkTxCd><Prtry><Cd>NTRF</Cd><Issr>BANK</Issr></Prtry></BkTxCd>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>\n"
         "<GrpHdr><MsgId>M1</MsgId><CreDtTm>2024-01-03T10:00:00</CreDtTm></GrpHdr>\n"
         "<Stmt><Id>S1</Id><ElctrncSeqNb>1</ElctrncSeqNb><CreDtTm>2024-01-03T10:00:00</CreDtTm>\n"
         "<Acct><Id><IBAN>KW81CBKU0000000000001234560101</IBAN></Id></Acct>\n" +
         balance("PRCD", u.opening, "2024-01-01") + balance("CLBD", u.closing, "2024-01-03") +
         "<Ntry><Amt Ccy=\"" + c + "\">" + credit +
         "</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-02</Dt></BookgDt>"
         "<ValDt><Dt>2024-01-02</Dt></ValDt>" + code + "<AddtlNtryInf>Salary January</AddtlNtryInf></Ntry>\n"
         "<Ntry><Amt Ccy=\"" + c + "\">" + u.debit +
         "</Amt><CdtDbtInd>DBIT</CdtDbtInd><Sts>BOOK</Sts><BookgDt><Dt>2024-01-03</Dt></BookgDt>"
         "<ValDt><Dt>2024-01-03</Dt></ValDt>" + code + "<NtryDtls>\n" +
         detail("E2E-1", u.detail1, "Rent") + detail("E2E-2", u.detail2, "Bank fee") +
         "</NtryDtls><AddtlNtryInf>Two payments</AddtlNtryInf></Ntry>\n"
         "</Stmt></BkToCstmrStmt></Document>\n";
}

// A :61: line joins value date, entry date, C or D and amount without separators, as in
// ":61:2401020102C40,125NTRFNONREF". The direction is in the letter, so the debit is written
// without a sign. The currency is named only in the two balance lines, :60F: and :62F:.
std::string mt940File(const Unit& u, const std::string& credit) {
  const std::string c = u.currency;
  return ":20:STMT1\r\n:25:KW81CBKU0000000000001234560101\r\n:28C:1/1\r\n"
         ":60F:C240101" + c + mt940(u.opening) + "\r\n"
         ":61:2401020102C" + mt940(credit) + "NTRFNONREF\r\n"
         ":86:Salary January\r\n"
         ":61:2401030103D" + mt940(u.debit) + "NTRFNONREF//B2401030001\r\n"
         ":86:Two payments\r\n"
         "Rent and bank fee\r\n"
         ":62F:C240103" + c + mt940(u.closing) + "\r\n-\r\n";
}

// OFX has one currency for the statement (CURDEF) and puts the direction in the amount's sign,
// hence the minus before the debit. Only the closing balance is stated; the opening balance the
// test expects has to follow from it and the movements: 1039.391 - 40.125 + 1.234 = 1000.500.
std::string ofxFile(const Unit& u, const std::string& credit) {
  auto transaction = [](const char* type, const std::string& amount, const char* day, const char* id,
                        const char* name) {
    return std::string("<STMTTRN>\n<TRNTYPE>") + type + "\n<DTPOSTED>" + day + "\n<TRNAMT>" + amount +
           "\n<FITID>" + id + "\n<NAME>" + name + "\n</STMTTRN>\n";
  };
  return std::string("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nENCODING:USASCII\nCHARSET:1252\n\n") +
         "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
         "<DTSERVER>20240103100000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS>\n<CURDEF>" +
         u.currency +
         "\n<BANKACCTFROM><BANKID>CBKU<ACCTID>KW81CBKU0000000000001234560101<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
         "<BANKTRANLIST>\n<DTSTART>20240102\n<DTEND>20240103\n" +
         transaction("CREDIT", credit, "20240102", "F1", "Employer") +
         transaction("DEBIT", std::string("-") + u.debit, "20240103", "F2", "Landlord") +
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>" + u.closing +
         "<DTASOF>20240103</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
}

// The fixture statement (one debit) in the unit's currency: the old balance, the
// movement, the new balance and the trailer's debit total carry its amounts.
std::string codaFile(const Unit& u, const std::string& debit) {
  // The fixture's records are addressed by index and column, so it must keep its order: record 1
  // is the old balance, 2 the movement, 7 the new balance and 8 the trailer.
  std::vector<std::string> lines = tallymar::split(readFile(fixture("other/statement.cod")), "\n");
  const std::string opening = coda::amount(u.opening), movement = coda::amount(debit);
  // opening - debit, in the thousandths of the record
  const int64_t closing = std::stoll(opening) - std::stoll(movement);
  // Padded with zeros to the field's 15 digits. For the dinar 1000500 - 1234 = 999266 gives
  // "000000000999266". The padding works only for a result that is not negative, so the opening
  // balance must be at least the debit, as it is for each unit.
  const std::string closingText = std::to_string(closing);
  const std::string closingDigits = std::string(15 - closingText.size(), '0') + closingText;
  // Each replacement has the width of the field it overwrites; a longer or shorter text would
  // shift the columns after it.
  lines[1].replace(39, 3, u.currency).replace(43, 15, opening);
  lines[2].replace(32, 15, movement);
  lines[7].replace(38, 3, u.currency).replace(42, 15, closingDigits);
  lines[8].replace(22, 15, movement);
  return tallymar::join(lines, "\n");
}

// The amount is a signed JSON string rather than a number, so its digits are in the file exactly
// as given. The currency is named per transaction, under the owner's bank, and no balance is
// stated anywhere.
std::string jsonFile(const Unit& u, const std::string& credit) {
  auto transaction = [&](const char* number, const std::string& value, const char* day, const char* text) {
    return std::string("{\"Description\":\"") + text + "\",\"TransactionDate\":\"" + day +
           "\",\"TransactionNumber\":\"" + number + "\",\"RawData\":\"{}\",\"Owner\":{\"BankEntity\":{"
           "\"AccountIdentification\":\"KW81CBKU0000000000001234560101\",\"Currency\":\"" + u.currency +
           "\"}},\"Amounts\":[{\"Value\":\"" + value + "\",\"Date\":\"" + day +
           "\"}],\"CounterParty\":{\"Name\":\"Jansen\",\"BankEntity\":null}}";
  };
  return "{\"BankAccountId\":\"KW81CBKU0000000000001234560101\",\"Transactions\":[" +
         transaction("T1", credit, "2024-01-02", "Salary January") + ",\n" +
         transaction("T2", std::string("-") + u.debit, "2024-01-03", "Two payments") + "]}\n";
}

using Read = std::function<tallymar::Outcome(FormatCalls&)>;
namespace codes = tallymar::jobs::codes;

struct Source {
  const char* name;
  const char* fileName;
  // Builds the file from the unit and the one amount a test varies: the credit, or for CODA the
  // debit, its only movement.
  std::function<std::string(const Unit&, const std::string&)> file;
  // Calls the format's reader on a facade whose file and database `import` has already set.
  Read read;
  bool balances;  // the format states the statement's balances
};

const Source kSources[] = {
    {"CAMT.053", "statement.xml", camtFile, [](FormatCalls& f) { return f.ReadCAMT053(); }, true},
    {"MT940", "statement.sta", mt940File, [](FormatCalls& f) { return f.ReadMT940(false); }, true},
    {"OFX", "statement.ofx", ofxFile, [](FormatCalls& f) { return f.ReadOFX10(); }, true},
    {"CODA", "statement.cod", codaFile, [](FormatCalls& f) { return f.ReadCODA(); }, true},
    {"JSON", "statement.json", jsonFile, [](FormatCalls& f) { return f.ReadJSON(); }, false},
};

// What each source stores: the rows' signed amounts (CODA's statement has the
// debit only, CAMT's debit comes as its two details).
std::vector<std::string> expectedRows(const Source& s, const Unit& u) {
  // The order counts: the test compares this list element by element with the rows in stored
  // order, and takes the first one as the amount to look for in each output. CAMT.053 in dinars
  // gives 40.125, -1.000, -0.234.
  const std::string name = s.name;
  if (name == "CODA") return {std::string("-") + u.debit};
  if (name == "CAMT.053") return {u.credit, std::string("-") + u.detail1, std::string("-") + u.detail2};
  return {u.credit, std::string("-") + u.debit};
}

// The closing balance a source states: the fixture's, or for CODA's one debit the
// opening less the debit.
std::string closingOf(const Source& s, const Unit& u) {
  // One side has to be a std::string; comparing two `const char*` would compare addresses instead
  // of text.
  if (s.name != std::string("CODA")) return u.closing;
  // Dereferenced without a check, as both texts are constants of `kUnits`.
  const auto opening = tallymar::parseDecimalAmount(u.opening), debit = tallymar::parseDecimalAmount(u.debit);
  // The subtraction is done in whole minor units, so no binary rounding enters: 1000500 - 1234 =
  // 999266 becomes "999.266" for the dinar, and 100000 - 1234 = 98766 stays without decimals for
  // the yen.
  return tallymar::minorUnitsText(
      tallymar::signedMinorUnits(*opening, u.decimals) - tallymar::signedMinorUnits(*debit, u.decimals), u.decimals);
}

// ---- the outputs ----

enum class Target { kCamt, kMt940, kOfx, kWorkbook, kHtml };

struct Output {
  Target target;
  const char* name;
  const char* fileName;
  Read readBack;  // nullptr: the format is not read
};

// The statement formats are read back with the same calls as in `kSources`; the workbook and the
// page are checked only as written.
const Output kOutputs[] = {
    {Target::kCamt, "CAMT.053", "out.xml", [](FormatCalls& f) { return f.ReadCAMT053(); }},
    {Target::kMt940, "MT940", "out.sta", [](FormatCalls& f) { return f.ReadMT940(false); }},
    {Target::kOfx, "OFX", "out.ofx", [](FormatCalls& f) { return f.ReadOFX10(); }},
    {Target::kWorkbook, "workbook", "out.xlsx", nullptr},
    {Target::kHtml, "HTML", "out.html", nullptr},
};

// The decimals of every amount in a written text: the digits after the decimal
// mark of each match of `pattern`'s first group (0 for an amount without them).
std::vector<int> decimalsIn(const std::string& text, const std::string& pattern) {
  std::vector<int> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    const std::string amount = (*it)[1];
    // The first mark counts as the decimal mark, so an amount with thousands separators gives a
    // wrong count and fails the check: "1,000.500" would give 7. "40,125" gives 3 and "4013,"
    // gives 0.
    const size_t mark = amount.find_first_of(".,");
    out.push_back(mark == std::string::npos ? 0 : static_cast<int>(amount.size() - mark - 1));
  }
  return out;
}

// Readers and writers take part of their settings from static members and process-wide values, so
// the fixture sets these before each test and `write` sets the rest before each output.
class MinorUnitRoundTripTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RIVIruFUNCT::bUSEvalDT = false;
    tallymar::exports::setQueryPause(std::chrono::milliseconds(0));
    // The expected texts have a decimal point, so the number format must not depend on the
    // settings of the user running the tests.
    tallymar::platform::setUserNumberLocale(tallymar::platform::cNumberLocale());
  }
  void TearDown() override {
    // The pause is process-wide and would otherwise stay at zero for the tests that run
    // afterwards.
    tallymar::exports::setQueryPause(std::chrono::milliseconds(1000));
    StoreTest::TearDown();
  }

  // A fresh data set in `folder` holding `file`, as a job reads it.
  static tallymar::Outcome import(const fs::path& folder, const fs::path& file, const Read& read) {
    FormatCalls facade;
    facade.fDatabase = FreshDataSetForReading(folder);
    facade.fFile = file;
    // Replaced by the reader's outcome or by the message of a standard exception, so a reader that
    // throws shows up as a failed outcome with its reason and not as an aborted test.
    tallymar::Outcome outcome = tallymar::Outcome::Failed("thrown");
    try {
      outcome = read(facade);
    } catch (const std::exception& e) {
      outcome = tallymar::Outcome::Failed(e.what());
    }
    return outcome;
  }

  static void write(const fs::path& dataFolder, const Output& o, const fs::path& out) {
    // These statics tell the writer which data set to read, with no filter, and which file to
    // produce. They are set on every call because the previous output left its own values behind.
    RIVIruFUNCT::fappDATA = dataFolder;
    RIVIruFUNCT::sMainFilter = std::string();
    CAMTMT940::fBankFiles = std::vector<fs::path>{out};
    tallymar::CurrentJob().unfinished();
    // Errors of an earlier read or write are cleared, so that the check at the end speaks for this
    // output alone.
    ErrorModule::bIsError = false;
    ErrorModule::sErrorData.set({});
    FormatCalls writer;
    switch (o.target) {
      case Target::kCamt: writer.WriteCAMT053(99); break;
      case Target::kMt940: writer.WriteMT940(1); break;
      case Target::kOfx: writer.WriteOFX(); break;
      case Target::kWorkbook:
        // Only the workbook and HTML cases set the type code; it is assigned before the call, in
        // each of them, so that neither runs with the other's code.
        CAMTMT940::sBANKtype = std::string(codes::kWorkbook);
        writer.WriteExcel();
        break;
      case Target::kHtml:
        CAMTMT940::sBANKtype = std::string(codes::kHtml);
        writer.WriteHTML();
        break;
    }
    // A fatal assertion leaves only this helper, so the caller has to test HasFatalFailure()
    // before it looks at the output.
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  }

  // The rows' signed amounts by the data set's amount rule, in stored order.
  static std::vector<double> storedRows(const fs::path& folder) {
    std::vector<double> out;
    // A row flagged as a detail counts with its own amount, any other row with the entry's amount;
    // a debit is made negative. Ordering by rowid makes the list comparable with `expectedRows`.
    for (auto& r : query("SELECT CASE WHEN UPPER(CdtDbtInd)='DBIT' THEN -1 ELSE 1 END * "
                         "CASE WHEN Details='true' THEN AmtDtlsAmt ELSE Amt END FROM Transactions ORDER BY rowid",
                         folder / "data.sqlite"))
      out.push_back(std::stod(r[0]));
    return out;
  }

  // Used after reading back, where the amounts must agree but their order may differ.
  static std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // The first opening and the last closing balance, signed; NaN when there is none.
  static std::pair<double, double> balances(const fs::path& folder) {
    auto signedBalance = [&](const char* sql) {
      auto rows = query(sql, folder / "data.sqlite");
      // NaN equals nothing, not even another NaN, so a missing balance fails the comparison
      // instead of passing unnoticed.
      return rows.empty() ? std::nan("") : std::stod(rows[0][0]);
    };
    // PRCD and OPBD both count as opening balances. The opening is taken from the lowest rowid and
    // the closing from the highest, so that with several balances stored the pair spans them all.
    return {signedBalance("SELECT CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END FROM Balansen WHERE Tp IN "
                          "('PRCD','OPBD') ORDER BY rowid LIMIT 1"),
            signedBalance("SELECT CASE WHEN CdtDbtInd='DBIT' THEN -Amt ELSE Amt END FROM Balansen WHERE Tp='CLBD' "
                          "ORDER BY rowid DESC LIMIT 1")};
  }

  // Every amount of an output has the unit's decimals, and the first row's amount
  // (`first`, signed) is written as it was read.
  static void expectWrittenToTheUnit(const Output& o, const fs::path& out, const Unit& u, const std::string& first,
                                     const std::vector<double>& stored) {
    // `first` must not be empty. Sign and digits are parted because most of the outputs show the
    // direction in another way than with a minus.
    const bool debit = first[0] == '-';
    const std::string magnitude = debit ? first.substr(1) : first;
    if (o.target == Target::kWorkbook) {
      namespace rx = tallymar::test::xlsx;
      const rx::Book book = rx::read(out);
      const rx::Sheet& sheet = book.sheet("Mutaties");
      // Gives "#,##0.000" for the dinar and "#,##0" for the yen.
      const std::string code = u.decimals == 0 ? "#,##0" : "#,##0." + std::string(static_cast<size_t>(u.decimals), '0');
      std::vector<double> detailAmounts;
      // Row 0 holds the headings.
      for (int row = 1; row < sheet.usedRows(); ++row) {
        // The detail column must hold the signed amount of every stored row, in stored order, also
        // for rows without details; the comparison after the loop relies on that.
        if (const rx::Cell* cell = sheet.at(row, 11)) detailAmounts.push_back(cell->number());
        for (int column : {10, 11, 13}) {  // amount, detail amount, running balance
          const rx::Cell* cell = sheet.at(row, column);
          if (!cell || !cell->hasValue) continue;
          const rx::Style& style = book.style(*cell);
          // The euro's format is the built-in number 4, which a workbook refers to by its id
          // without a format code of its own; the other two need a custom code.
          if (u.decimals == 2) EXPECT_EQ(style.numFmtId, 4) << row << "," << column;
          else EXPECT_EQ(style.numFmtCode, code) << row << "," << column;
          // The value itself must end at the minor unit, whatever its format would show: 40.125 *
          // 1000 = 40125 is whole, while a hidden fourth decimal would leave a fraction.
          const double scaled = cell->number() * std::pow(10.0, u.decimals);
          EXPECT_DOUBLE_EQ(scaled, std::round(scaled)) << cell->text;
        }
      }
      EXPECT_EQ(detailAmounts, stored);
      return;
    }
    const std::string text = readFile(out);
    std::vector<int> found;
    std::string firstText;
    switch (o.target) {
      case Target::kCamt:
        // The currency is part of the pattern, so an amount written with another currency is not
        // found.
        found = decimalsIn(text, "<Amt Ccy=\"" + std::string(u.currency) + "\">([0-9.]+)</Amt>");
        firstText = "<Amt Ccy=\"" + std::string(u.currency) + "\">" + magnitude + "</Amt>";
        break;
      case Target::kMt940: {
        // Matches :60F:, :62F:, :64: and :65:, each with direction, date, currency and amount.
        found = decimalsIn(text, ":6[0245]F?:[CD][0-9]{6}[A-Z]{3}([0-9]+,[0-9]*)");  // balances
        // Allows a :61: line with or without entry date, a reversal mark and a letter after the
        // direction.
        const std::vector<int> entries = decimalsIn(text, ":61:[0-9]{6,10}R?[CD][A-Z]?([0-9]+,[0-9]*)");
        // Checked on its own, because the balances alone would already make `found` non-empty.
        EXPECT_THAT(entries, ::testing::Not(::testing::IsEmpty()));
        found.insert(found.end(), entries.begin(), entries.end());
        // The direction letter stands directly before the amount: "C40,125" for the credit,
        // "D1,234" for CODA's debit.
        firstText = (debit ? "D" : "C") + mt940(magnitude);
        break;
      }
      case Target::kOfx:
        found = decimalsIn(text, "<(?:TRNAMT|BALAMT)>-?([0-9.]+)");
        // The sign is kept here, as OFX writes it with the amount: "<TRNAMT>-1.234".
        firstText = "<TRNAMT>" + first;
        break;
      case Target::kHtml:
        // The optional C or D after the amount and the extra cell classes are allowed for, so that
        // such cells are counted too.
        found = decimalsIn(text, "<td class =\"alignR(?: bold| red)?\">-?([0-9][0-9.,]*)(?: [CD])?</td>");
        firstText = ">" + magnitude + "</td>";
        break;
      case Target::kWorkbook: break;
    }
    // `Each` holds for an empty list, so without this line a pattern that matches nothing would
    // pass.
    EXPECT_THAT(found, ::testing::Not(::testing::IsEmpty()));
    EXPECT_THAT(found, ::testing::Each(u.decimals)) << text;
    // Counting decimals does not notice wrong digits; this looks for the first row's amount
    // itself.
    EXPECT_THAT(text, ::testing::HasSubstr(firstText));
  }
};

}  // namespace

TEST_F(MinorUnitRoundTripTest, EachCurrencyKeepsItsDecimalsThroughEveryReaderAndWriter) {
  for (const Unit& u : kUnits) {
    for (const Source& s : kSources) {
      SCOPED_TRACE(std::string(u.currency) + " from " + s.name);
      TempDir source;
      // The folder holds the source file, the data set made from it and all the outputs written
      // from that data set.
      const fs::path file = source / s.fileName;
      writeFile(file, s.file(u, s.name == std::string("CODA") ? u.debit : u.credit));
      const tallymar::Outcome read = import(source.path(), file, s.read);
      ASSERT_TRUE(read.done()) << read.message;

      // Stored exactly.
      std::vector<double> expected;
      for (const std::string& amount : expectedRows(s, u)) expected.push_back(std::stod(amount));
      const std::vector<double> stored = storedRows(source.path());
      // Compared without tolerance: both sides come from decimal text, so the same amount gives
      // the same double and a rounded one does not.
      EXPECT_EQ(stored, expected);
      const auto [opening, closing] = balances(source.path());
      if (s.balances) {
        EXPECT_EQ(opening, std::stod(u.opening));
        EXPECT_EQ(closing, std::stod(closingOf(s, u)));
      }

      for (const Output& o : kOutputs) {
        SCOPED_TRACE(std::string("written as ") + o.name);
        const fs::path out = source / o.fileName;
        write(source.path(), o, out);
        // Stops here when `write` failed, since there may be no output to examine.
        if (::testing::Test::HasFatalFailure()) return;
        expectWrittenToTheUnit(o, out, u, expectedRows(s, u).front(), stored);
        // Checks against the schema that amounts with three decimals or none are still valid
        // CAMT.053.
        if (o.target == Target::kCamt && u.decimals != 2) {
          std::string messages;
          EXPECT_TRUE(xmlValidates(out, schemaFile("camt.053.001.02.xsd"), &messages)) << messages;
        }
        if (!o.readBack) continue;
        // Reading back gets a data set in a folder of its own, as the first one is still needed
        // for the outputs that follow.
        TempDir again;
        const tallymar::Outcome back = import(again.path(), out, o.readBack);
        ASSERT_TRUE(back.done()) << back.message;
        // The details have to survive as well: a CAMT.053 source has three rows, and each format
        // read back must return the same three amounts.
        EXPECT_EQ(sorted(storedRows(again.path())), sorted(stored));
        if (s.balances) {
          const auto [openingBack, closingBack] = balances(again.path());
          // Compared with what the first reading stored, not with the unit's texts, so this also
          // holds for CODA with its different closing balance.
          EXPECT_EQ(openingBack, opening);
          EXPECT_EQ(closingBack, closing);
        }
      }
    }
  }
}

TEST_F(MinorUnitRoundTripTest, ADigitBeyondTheCurrencysUnitRefusesTheFile) {
  for (const Unit& u : kUnits) {
    for (const Source& s : kSources) {
      // CODA states three decimals: only a currency with fewer can be given one too many.
      if (s.name == std::string("CODA") && u.decimals >= 3) continue;
      // For CODA the yen's 100.5 and the euro's 1.005 remain; both fit the record's thousandths
      // and are wrong only for their currency.
      SCOPED_TRACE(std::string(u.currency) + " " + u.beyond + " in " + s.name);
      TempDir source;
      const fs::path file = source / s.fileName;
      writeFile(file, s.file(u, u.beyond));
      const tallymar::Outcome read = import(source.path(), file, s.read);
      EXPECT_TRUE(read.failed());
      // Nothing may be stored, not even the valid debit that stands beside the bad credit in the
      // other formats.
      EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions", source / "data.sqlite"), "0");
    }
  }
}
