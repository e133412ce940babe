#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "reader_fixture.h"

using namespace tallymar::test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class JsonReaderTest : public ReaderTest {
 protected:
  void readJson(const fs::path& file) { read(tallymar::readers::JsonFormat(), file); }

  // A file of one transaction with the given amount objects.
  fs::path withAmounts(const std::string& amounts) {
    return homeFile("a.json", R"({"BankAccountId":"X","Transactions":[{"TransactionDate":"2024-02-01","RawData":"",)"
                              R"("Owner":null,"CounterParty":null,"Amounts":)" +
                                  amounts + "}]}");
  }
};

}  // namespace

TEST_F(JsonReaderTest, KeysOfTheLayout) {
  tallymar::CurrentJob().phase("START");
  tallymar::CurrentJob().total(17);
  readJson(copyOf(fixture("other/statement.json")));
  ASSERT_FALSE(ErrorModule::bIsError);
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());

  EXPECT_EQ(query("SELECT NTRYcount, Ustrd, BookgDt, NtryRef, RefsEndToEndId, StmtIBAN, StmtCcy, StmtBIC, "
                  "CdtDbtInd, Amt, AmtDtlsAmt, ValDt, PartyNm, PartyIBAN, Details, FileName FROM Transactions "
                  "ORDER BY NTRYcount"),
            (Rows{
                {"1", "Huur januari", "2024-01-02", "T1", "E2E-1", "NL91ABNA0417164300", "EUR", "ABNANL2A", "DBIT",
                 "12.5", "12.5", "2024-01-03", "Woonstichting", "NL20INGB0001234567", "false", "statement.json"},
                // Letters outside ASCII stay; a number or a boolean is stored as its JSON
                // text; a null bank entity leaves no account.
                {"2", "Café Müller", "2024-01-05", "1042", "", "BE68539007547034", "EUR", "", "DBIT", "7.25", "7.25",
                 "2024-01-06", "true", "", "false", "statement.json"},
                // A date with a time is its calendar day; a null value date leaves none.
                {"3", "12.50", "2024-01-08", "", "", "", "", "", "CRDT", "3.0", "3.0", "", "", "", "false",
                 "statement.json"},
                {"4", "", "2024-01-09", "", "", "NL91ABNA0417164300", "", "", "CRDT", "1.0", "1.0", "2024-01-09",
                 "Bakker", "", "false", "statement.json"},
            }));
  // Columns the layout does not fill stay without a value.
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions WHERE Ustrd IS NULL AND StmtId IS NULL AND "
                       "StmtElctrncSeqNb IS NULL AND PartyType IS NULL AND PartyBIC IS NULL AND Nm IS NULL"),
            "1");
  EXPECT_EQ(count("Balansen"), 0);
  EXPECT_EQ(tallymar::CurrentJob().run().sIBANread,
            (std::vector<std::string>{"NL91ABNA0417164300", "BE68539007547034"}));
  EXPECT_EQ(tallymar::CurrentJob().run().iDETAILcount, 4);
  // Phase and total stay as the job set them.
  EXPECT_EQ(tallymar::CurrentJob().phase(), "START");
  EXPECT_EQ(tallymar::CurrentJob().announced(), 17);

  // A second file goes on numbering from the first.
  readJson(homeFile("second.json", R"({"Transactions":[{"TransactionDate":"2024-02-01","RawData":"","Owner":null,)"
                                   R"("Amounts":[{"Value":"2.00","Date":null}],"CounterParty":null}]})"));
  EXPECT_EQ(queryValue("SELECT NTRYcount FROM Transactions WHERE FileName = 'second.json'"), "5");
}

// A leading "-" is a debit, and the amount is stored without it, as written; an
// amount that is no decimal number, or finer than a cent, refuses the file,
// naming its key.
TEST_F(JsonReaderTest, AmountsAreExactOrRefused) {
  struct Case {
    std::string value;
    std::vector<std::string> expected;  // CdtDbtInd, Amt, AmtDtlsAmt, typeof(Amt); empty when refused
  };
  const std::vector<Case> cases = {
      {R"("-12.50")", {"DBIT", "12.5", "12.5", "real"}},
      {R"("12.50")", {"CRDT", "12.5", "12.5", "real"}},
      {R"("0.00")", {"CRDT", "0.0", "0.0", "real"}},
      {R"("-0.00")", {"DBIT", "0.0", "0.0", "real"}},
      {R"("+7.10")", {"CRDT", "7.1", "7.1", "real"}},
      {R"("5442.09000")", {"CRDT", "5442.09", "5442.09", "real"}},
      {"-3.50", {"DBIT", "3.5", "3.5", "real"}},
      {"123456789012.34", {"CRDT", "123456789012.34", "123456789012.34", "real"}},
      {R"("00000000000000040.50")", {"CRDT", "40.5", "40.5", "real"}},  // leading zeros count for nothing
      {R"("12.50-")", {}},
      {R"("12,50")", {}},
      {R"("1.234,56")", {}},
      {R"("")", {}},
      {R"("--5")", {}},
      {R"("0.001")", {}},
      {"0.001", {}},
      {"1e3", {}},
      {"12345678901234567", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TearDown();
    SetUp();
    readJson(withAmounts(R"([{"Value":)" + c.value + R"(,"Date":"2024-02-01"}])"));
    if (c.expected.empty()) {
      EXPECT_TRUE(errorReportHas("Verkeerd bedrag / wrong amount: Transactions[0].Amounts[0].Value"))
          << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions"), 0);
      continue;
    }
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT CdtDbtInd, Amt, AmtDtlsAmt, typeof(Amt) FROM Transactions"), Rows{c.expected});
  }
}

// A key written twice alike in one object is read: the last occurrence holds what
// the first did, in a transaction and in its raw data, for a value or an object
// or array. Written otherwise it refuses the file (BrokenAndOddElements).
TEST_F(JsonReaderTest, KeysWrittenTwiceAlikeAreRead) {
  const std::string raw = R"("RawData":"{\"endToEndId\":\"E2E\"}")";
  const std::string amounts = R"("Amounts":[{"Value":"-7.25","Date":"2024-02-03"}])";
  const std::string party = R"("CounterParty":{"Name":"Bakker","BankEntity":null})";
  const auto file = [](const std::string& keys) {
    return R"({"Transactions":[{"TransactionDate":"2024-02-02","Owner":null,)" + keys + "}]}";
  };
  const std::string cases[] = {
      file(raw + "," + amounts + "," + amounts + "," + party),
      file(raw + R"(,"Amounts":[{"Value":"-7.25","Value":"-7.25","Date":"2024-02-03"}],)" + party),
      file(R"("TransactionDate":"2024-02-02",)" + raw + "," + amounts + "," + party),
      file(raw + "," + amounts + "," + party + "," + party),
      file(R"("RawData":"{\"endToEndId\":\"E2E\",\"endToEndId\":\"E2E\"}",)" + amounts + "," + party),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TearDown();
    SetUp();
    readJson(homeFile("twice.json", text));
    ASSERT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(query("SELECT BookgDt, ValDt, CdtDbtInd, Amt, PartyNm, RefsEndToEndId FROM Transactions"),
              (Rows{{"2024-02-02", "2024-02-03", "DBIT", "7.25", "Bakker", "E2E"}}));
  }
}

// Elements that cannot be one transaction as the bank meant it: refused whole,
// naming the element; a file without elements holds nothing.
TEST_F(JsonReaderTest, BrokenAndOddElements) {
  const std::string good = R"({"TransactionDate":"2024-02-01","RawData":"","Owner":null,"CounterParty":null,)"
                           R"("Amounts":[{"Value":"4.00","Date":"2024-02-01"}]})";
  // An element with `date` ("" leaves out the key) and `amounts` after a good one.
  const auto file = [&](const std::string& date, const std::string& amounts) {
    const std::string key = date.empty() ? "" : R"("TransactionDate":)" + date + ",";
    return R"({"BankAccountId":"X","Transactions":[)" + good + ",{" + key +
           R"("RawData":"","Owner":null,"CounterParty":null,"Amounts":)" + amounts + "}]}";
  };
  const std::string oneAmount = R"([{"Value":"-7.25","Date":"2024-02-02"}])";
  // An element of an account in `currency`.
  const auto inCurrency = [](const std::string& currency) {
    return R"({"TransactionDate":"2024-02-01","RawData":"","CounterParty":null,"Owner":{"BankEntity":)"
           R"({"AccountIdentification":"NL91ABNA0417164300","Currency":")" + currency +
           R"("}},"Amounts":[{"Value":"4.00","Date":null}]})";
  };
  struct Case {
    std::string label, text, refusal;
  };
  const std::vector<Case> cases = {
      {"two amounts", file(R"("2024-02-02")", R"([{"Value":"5.00","Date":"2024-02-02"},{"Value":"-7.25","Date":"2024-02-02"}])"),
       "Meer dan een bedrag / more than one amount: Transactions[1].Amounts"},
      {"no amount objects", file(R"("2024-02-02")", "[]"), "Transactions[1] zonder bedrag / Transactions[1] without an amount"},
      {"null amounts", file(R"("2024-02-02")", "null"), "Transactions[1] without an amount"},
      {"a null value", file(R"("2024-02-02")", R"([{"Value":null,"Date":"2024-02-02"}])"), "Transactions[1] without an amount"},
      {"no date", file("", oneAmount), "Transactions[1] zonder datum (TransactionDate) / Transactions[1] without a date"},
      {"a null date", file("null", oneAmount), "Transactions[1] without a date"},
      {"a blank date", file(R"(" ")", oneAmount), "Transactions[1] without a date"},
      {"a null element", R"({"Transactions":[)" + good + ",null]}", "Transactions[1] zonder datum en bedrag"},
      {"a 30 February", file(R"("2024-02-30")", oneAmount),
       "Geen datum / not a date: Transactions[1].TransactionDate '2024-02-30'"},
      {"a day first", file(R"("02-01-2024")", oneAmount), "not a date: Transactions[1].TransactionDate '02-01-2024'"},
      {"a value date in month 13", file(R"("2024-02-02")", R"([{"Value":"1.00","Date":"2024-13-02"}])"),
       "not a date: Transactions[1].Amounts[0].Date '2024-13-02'"},
      // A key written twice: which value the bank meant is unknown.
      {"two amount arrays", file(R"("2024-02-02")", oneAmount + R"(,"Amounts":[{"Value":"5.00","Date":null}])"),
       "Dubbele sleutel / duplicate key: Transactions[1].Amounts"},
      {"an amount array again with another value date",
       file(R"("2024-02-02")", oneAmount + R"(,"Amounts":[{"Value":"-7.25","Date":"2024-02-03"}])"),
       "Dubbele sleutel / duplicate key: Transactions[1].Amounts"},
      {"an amount again as text", file(R"("2024-02-02")", oneAmount + R"(,"Amounts":"-7.25")"),
       "Dubbele sleutel / duplicate key: Transactions[1].Amounts"},
      {"two values", file(R"("2024-02-02")", R"([{"Value":"5.00","Value":"-7.25","Date":"2024-02-02"}])"),
       "duplicate key: Transactions[1].Amounts[0].Value"},
      {"two dates", file(R"("2024-02-02","TransactionDate":"2024-02-03")", oneAmount),
       "duplicate key: Transactions[1].TransactionDate"},
      {"two references in the raw data",
       R"({"Transactions":[)" + good + R"(,{"TransactionDate":"2024-02-02","Owner":null,"CounterParty":null,)"
           R"("RawData":"{\"endToEndId\":\"a\",\"endToEndId\":\"b\"}","Amounts":)" + oneAmount + "}]}",
       "duplicate key: Transactions[1].RawData.endToEndId"},
      // A currency is three letters.
      {"four letters", R"({"Transactions":[)" + inCurrency("EURO") + "]}",
       "geen valutacode van drie letters / no currency code of three letters: "
       "Transactions[0].Owner.BankEntity.Currency 'EURO'"},
      {"a digit", R"({"Transactions":[)" + inCurrency("E1R") + "]}",
       "no currency code of three letters: Transactions[0].Owner.BankEntity.Currency 'E1R'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readJson(homeFile("odd.json", c.text));
    EXPECT_TRUE(errorReportHas(c.refusal)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions"), 0);
  }

  TearDown();
  SetUp();
  readJson(homeFile("none.json", R"({"BankAccountId":"X","Transactions":[]})"));
  EXPECT_TRUE(tallymar::CurrentJob().isFinished());
  EXPECT_FALSE(ErrorModule::bIsError);
  EXPECT_EQ(count("Transactions"), 0);
}

// The file is read as a stream, one transaction held at a time: what would grow the
// memory without bound is refused where it is met, and keys around the transactions,
// nested or not, are only followed.
TEST_F(JsonReaderTest, WhatWouldHoldTheMemoryIsRefusedWhereMet) {
  const std::string good = R"({"TransactionDate":"2024-02-01","RawData":"","Owner":null,"CounterParty":null,)"
                           R"("Amounts":[{"Value":"4.00","Date":"2024-02-01"}]})";
  const std::string document = R"({"Transactions":[)" + good + "]}";
  struct Case {
    const char* label;
    std::string text;
    std::string refusal;  // empty: read, one row
  };
  const std::vector<Case> cases = {
      {"keys around the transactions", R"({"Before":{"a":[1,{"b":[true,null]}]},"Transactions":[)" + good +
                                           R"(],"After":[[[]]],"BankAccountId":"X"})",
       ""},
      {"zeros after the document", document + std::string(4096, '\0'),
       "binary content (NUL byte) op byte / at byte " + std::to_string(document.size())},
      {"a zero inside a value", R"({"Transactions":[{"Description":"a)" + std::string(1, '\0') + "b\"}]}",
       "binary content (NUL byte) op byte / at byte 34"},
      {"a value over a MiB", R"({"Transactions":[{"Description":")" + std::string((1 << 20) + 1, 'x') + "\"}]}",
       "waarde te lang / value too long"},
      {"a number over a MiB", R"({"Other":)" + std::string((1 << 20) + 1, '7') + "}", "value too long"},
      {"nesting without end", R"({"Other":)" + std::string(100000, '['), "nested too deep"},
      {"two transaction arrays", R"({"Transactions":[)" + good + R"(],"Transactions":[]})",
       "more than one key: (root).Transactions"},
      {"a blank file", " \r\n\t ", "missing key: (root).Transactions"},
      {"no transactions", R"({"BankAccountId":"X"})", "missing key: (root).Transactions"},
      {"transactions that are no array", R"({"Transactions":{"a":1}})", "Transactions (array)"},
      {"a root that is no object", "[" + good + "]", "(root) (object)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    readJson(homeFile("big.json", c.text));
    if (c.refusal.empty()) {
      EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
      EXPECT_EQ(count("Transactions"), 1);
      continue;
    }
    EXPECT_TRUE(errorReportHas(c.refusal)) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions"), 0);
  }
}

// Each currency of an account is a statement of its own: in one file the rows of
// an account in a second currency take that currency as their statement's
// identification, and an account that comes to hold a currency beside one it
// holds (in the data set, its transactions before its balances, in any letter
// case, or earlier in the file) is named in the import's messages. Nothing is
// refused for it; another account's currency, or a row without one, binds nothing.
TEST_F(JsonReaderTest, EachCurrencyOfAnAccountIsAStatementOfItsOwn) {
  const auto numberedTexts = [] {
    UseNumberedTexts();
    std::vector<std::string> texts = *RIVIruFUNCT::sTeksten.get();
    texts[442] = "T442 XXX YYY ZZZ VVV";
    RIVIruFUNCT::sTeksten.set(std::move(texts));
  };
  const std::string account = "NL91ABNA0417164300";
  const std::string iban = "\"" + account + "\"";
  // A file of one transaction per (owner, currency): the owner a JSON text, or null.
  const auto file = [&](const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<std::string> elements;
    for (const auto& [owner, currency] : rows)
      elements.push_back(R"({"TransactionDate":"2024-02-01","RawData":"","CounterParty":null,)"
                         R"("Owner":{"BankEntity":{"AccountIdentification":)" +
                         owner + R"(,"Currency":")" + currency + R"("}},"Amounts":[{"Value":"4.00","Date":null}]})");
    return homeFile("later.json", R"({"Transactions":[)" + tallymar::join(elements, ",") + "]}");
  };
  const auto transaction = [&](const std::string& iban, const std::string& currency) {
    std::map<std::string, std::string> row{{"FileName", "earlier.sta"}, {"Amt", "1"}};
    if (!iban.empty()) row["StmtIBAN"] = iban;
    if (!currency.empty()) row["StmtCcy"] = currency;
    addTransaction(row);
  };
  const auto balance = [&](const std::string& currency) {
    addBalance({{"FileName", "earlier.sta"}, {"StmtIBAN", account}, {"Tp", "CLBD"}, {"Ccy", currency}});
  };
  struct Case {
    std::string label;
    std::function<void()> stored;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> statementIds;  // of the file's rows, in order
    std::string said;                       // the import's messages
  };
  const std::vector<Case> cases = {
      {"the same currency in another case", [&] { transaction(account, "eur "); }, {{iban, "EUR"}}, {""}, ""},
      {"another currency than the data set holds", [&] { transaction(account, "eur "); }, {{iban, "GBP"}}, {""},
       "T442 " + account + " GBP EUR later.json"},
      {"a balance only", [&] { balance("USD"); }, {{iban, "EUR"}}, {""}, "T442 " + account + " EUR USD later.json"},
      {"several held, transactions first", [&] { balance("USD"); transaction(account, "EUR"); }, {{iban, "GBP"}},
       {""}, "T442 " + account + " GBP EUR, USD later.json"},
      {"a stored row without a currency", [&] { transaction(account, ""); }, {{iban, "GBP"}}, {""}, ""},
      {"another account", [&] { transaction("BE68539007547034", "GBP"); }, {{iban, "EUR"}}, {""}, ""},
      {"rows without an account", [&] { transaction("", "GBP"); }, {{"null", "EUR"}}, {""},
       "T442 T383 EUR GBP later.json"},
      {"two currencies in the file", [] {}, {{iban, "EUR"}, {iban, "GBP"}, {iban, "EUR"}, {iban, "gbp"}},
       {"", "GBP", "", "GBP"}, "T442 " + account + " GBP EUR GBP (later.json)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    numberedTexts();
    c.stored();
    const int64_t before = count("Transactions");
    tallymar::CurrentJob().keepNotes(0);
    readJson(file(c.rows));
    EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
    EXPECT_EQ(count("Transactions"), before + static_cast<int64_t>(c.rows.size()));
    std::vector<std::vector<std::string>> ids;
    for (const std::string& id : c.statementIds) ids.push_back({id});
    EXPECT_EQ(query("SELECT IFNULL(StmtId, '') FROM Transactions WHERE FileName='later.json' ORDER BY rowid"), ids);
    EXPECT_EQ(tallymar::CurrentJob().messages(), c.said);
  }
}

// A currency in small letters is the same currency: kept in capitals, it joins the
// rows of its account that write it in capitals.
TEST_F(JsonReaderTest, ACurrencyIsKeptInCapitals) {
  const auto element = [](const char* currency, const char* amount) {
    return std::string(R"({"TransactionDate":"2024-02-01","RawData":"","CounterParty":null,"Owner":{"BankEntity":)"
                       R"({"AccountIdentification":"NL91ABNA0417164300","Currency":")") +
           currency + R"("}},"Amounts":[{"Value":")" + amount + R"(","Date":null}]})";
  };
  readJson(homeFile("small.json", R"({"Transactions":[)" + element("eur", "1.00") + "," + element(" EUR ", "2.00") + "]}"));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT StmtCcy, Amt FROM Transactions ORDER BY rowid"), (Rows{{"EUR", "1.0"}, {"EUR", "2.0"}}));
}

// One letter, one text: a letter written as UTF-8, as a "\\u" escape or as a
// Windows-1252 byte is stored as the same letter, also where a chunk of the file
// ends inside it.
TEST_F(JsonReaderTest, ALetterIsTheSameHoweverItIsWritten) {
  const auto element = [](const std::string& description) {
    return R"({"Description":")" + description +
           R"(","TransactionDate":"2024-02-01","RawData":"","Owner":null,"CounterParty":null,)"
           R"("Amounts":[{"Value":"1.00","Date":null}]})";
  };
  // The raw name put where its "é" is cut by the end of the reader's first chunk
  // (64 KiB): padding in front of it moves it there.
  const size_t chunk = 64 * 1024;
  const std::string head = R"({"Padding":")", middle = R"(","Transactions":[{"Description":"Caf)";
  const std::string padding(chunk - 1 - head.size() - middle.size(), 'p');
  std::string text = head + padding + R"(","Transactions":[)" + element("Caf\xC3\xA9 M\xC3\xBCller") + "," +
                     element("Caf\\u00e9 M\\u00fcller") + "," + element("Caf\xE9 M\xFCller") + "]}";
  ASSERT_EQ(text.find("\xC3\xA9"), chunk - 1) << "the first chunk ends inside the letter";
  readJson(homeFile("letters.json", text));
  EXPECT_FALSE(ErrorModule::bIsError) << tallymar::join(ErrorModule::Rows(), "\n");
  EXPECT_EQ(query("SELECT DISTINCT Ustrd FROM Transactions"), (Rows{{"Café Müller"}}));
  EXPECT_EQ(count("Transactions"), 3);
}
