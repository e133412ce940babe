// The description parsers: each bank's layout read from a small statement file,
// with every column it fills, and the edge cases of each parser on the
// information text alone.
#include <gtest/gtest.h>

#include "mt940_test_support.h"
#include "readers/mt940/mt940_entry.h"

using namespace tallymar::test;
using namespace tallymar::mt940;

namespace {

// The description columns of a parsed entry that hold a value.
Row describedEntry(int dialect, const std::string& info, const std::string& mark = "D",
                   const std::string& supplementaryName = "") {
  // The entry is filled by hand, with no file or data set behind it, so a case depends on nothing
  // but the dialect, the text, the mark and a name that may already be known.
  Entry e;
  e.dialect = dialect;
  e.info = info;
  e.mark = mark;
  // A name from the supplementary line has to be in the row before describe() runs, because the
  // ASN/SNS layout cuts that name out of the text. An empty argument leaves the column unset.
  if (!supplementaryName.empty()) e.row.set(PartyNm, supplementaryName);
  // Works in place: it fills the columns of e.row and may rewrite e.info, which is why both are
  // read back afterwards.
  describe(e);
  Row row;
  // The same index is used for the column's name and, cast to Col, for its value. The enum and
  // kTransactionColumns must therefore keep one order, or values would show up under another
  // column's name.
  for (int c = 0; c < tallymar::rows::tx::kCount; ++c)
    row[std::string(tallymar::schema::kTransactionColumns[c])] = e.row.get(static_cast<Col>(c));
  row["info"] = e.info;  // the text that goes to AddtlNtryInf
  Row out = described(row);
  // The text is reported when parsing changed it. A case that lists no "info" thus also checks
  // that the text came through exactly as given, and one that changes it must say what it became.
  if (e.info != info) out["info"] = e.info;
  return out;
}

// Takes the long way: a statement file is imported into the data set and its rows are read back,
// so gathering the lines and storing the columns are tested along with the parsers. The text cases
// further down call describe() directly instead.
class Mt940Descriptions : public Mt940Test {
 protected:
  // Returns the stored rows even when the import left a message: a fatal assertion cannot stand in
  // a function that returns a value. Callers therefore assert the number of rows before they index
  // them.
  std::vector<Row> import(const std::string& fixtureName) {
    importFile(fixture("mt940/" + fixtureName));
    EXPECT_EQ(errors(), "");
    return transactions();
  }
};

TEST_F(Mt940Descriptions, Ing) {
  auto rows = import("ing.sta");
  ASSERT_EQ(rows.size(), 2u);
  // The fields after CNTP fill account, BIC, name and address by position. The text after USTD
  // runs on across slashes, each turned into a space: "via/web/" is stored as "via web", while
  // AddtlNtryInf below keeps the slashes.
  EXPECT_EQ(described(rows[0]), (Row{{"PrtryCd", "00100"},
                                     {"PrtryIssr", "INGBNL2A"},
                                     {"RefsEndToEndId", "INV-2014-0042"},
                                     {"PartyIBAN", "NL12RABO0123456789"},
                                     {"PartyBIC", "RABONL2U"},
                                     {"PartyNm", "J. JANSEN"},
                                     {"PartyAdress", "AMSTERDAM"},
                                     {"PartyType", "Dbtr"},
                                     {"Ustrd", "Factuur 2014-0042 via web"}}));
  // Covers two columns the first entry leaves empty: PmtInfId and RefsMndtId, which the ING text
  // cases below reach through the codes PREF and MARF.
  EXPECT_EQ(described(rows[1]), (Row{{"PrtryCd", "01028"},
                                     {"PrtryIssr", "INGBNL2A"},
                                     {"PmtInfId", "BATCH-17"},
                                     {"RefsMndtId", "MND-0099"},
                                     {"RefsEndToEndId", "DD-2014-7"},
                                     {"PartyIBAN", "NL86INGB0002445588"},
                                     {"PartyBIC", "INGBNL2A"},
                                     {"PartyNm", "BELASTINGDIENST"},
                                     {"PartyAdress", "APELDOORN"},
                                     {"PartyType", "Cdtr"},
                                     {"Ustrd", "Aanslag 2014"}}));
  // The supplementary line leads the information text, joined to the ":86:" lines.
  EXPECT_EQ(rows[0]["AddtlNtryInf"],
            "/TRCD/00100/:86:/EREF/INV-2014-0042//CNTP/NL12RABO0123456789/RABONL2U/J. JANSEN/AMSTERDAM//REMI/USTD//"
            "Factuur 2014-0042 via/web/");
  EXPECT_EQ(rows[0]["StmtCreDtTm"], "2014-02-20");  // from the ":20:" line in this layout
}

TEST_F(Mt940Descriptions, Rabobank) {
  auto rows = import("rabobank.sta");
  ASSERT_EQ(rows.size(), 2u);
  // The space at the end of Ustrd is put there by the parser, as the text case "/REMI/part one/"
  // shows. Trimming it would change what is stored and fail both entries here.
  EXPECT_EQ(described(rows[0]), (Row{{"PartyIBAN", "NL96RBOS0523149468"},  // the supplementary line
                                     {"PrtryCd", "064"},
                                     {"PrtryIssr", "RABOBANK"},
                                     {"RefsEndToEndId", "E2E-778"},
                                     {"RefsMndtId", "MND-31"},
                                     {"PartyNm", "Energie Direct BV"},
                                     {"PartyType", "Cdtr"},
                                     {"PrvtId", "NL12ZZZ123456780000"},
                                     {"PrtryTp", "CreditorSchemeIdentification"},
                                     {"Ustrd", "Termijn maart "}}));
  // PartyIBAN takes the account as the entry gives it, also when it is a plain account number. The
  // initiating party goes to a column of its own and does not replace the party's name.
  EXPECT_EQ(described(rows[1]), (Row{{"PartyIBAN", "0663616476"},
                                     {"PmtInfId", "BATCH-9"},
                                     {"InitgPtyNm", "Werkgever BV"},
                                     {"PartyNm", "Salarisadministratie BV"},
                                     {"PartyType", "Dbtr"},
                                     {"Ustrd", "Salaris februari "}}));
  EXPECT_EQ(rows[0]["StmtCreDtTm"], "2014-02-20");
}

// One bank, three layouts: the first two entries use slash codes, the next two use labels and the
// last has neither. The dialect alone does not settle how a text is read; its content does.
TEST_F(Mt940Descriptions, AbnAmroSlashCodesLabelsAndPlainText) {
  auto rows = import("abnamro.sta");
  ASSERT_EQ(rows.size(), 5u);
  // PrtryIssr does not come from the text. It follows from the dialect once a transaction type is
  // found, as SlashCodesIssuerByBank checks for each bank.
  EXPECT_EQ(described(rows[0]), (Row{{"PrtryCd", "SEPA Incasso algemeen doorlopend"},
                                     {"PrtryIssr", "ABNANL2A"},
                                     {"PartyNm", "KPN BV"},
                                     {"PartyType", "Cdtr"},
                                     {"PrvtId", "NL12ZZZ301234560000"},
                                     {"PrtryTp", "CreditorSchemeIdentification"},
                                     {"RefsMndtId", "MND-123"},
                                     {"Ustrd", "Factuur 9876 "},
                                     {"PartyIBAN", "NL12ABNA0123456789"},
                                     {"PartyBIC", "ABNANL2A"},
                                     {"RefsEndToEndId", "KPN-9876"}}));
  EXPECT_EQ(described(rows[1]), (Row{{"PrtryCd", "SEPA OVERBOEKING"},
                                     {"PrtryIssr", "ABNANL2A"},
                                     {"PartyIBAN", "123456789"},  // BBAN
                                     {"PartyNm", "J. JANSEN"},
                                     {"PartyType", "Dbtr"},
                                     {"PmtInfId", "BATCH-2"},
                                     {"Ustrd", "Terugbetaling lening "}}));
  // Labels with BIC and KENMERK.
  EXPECT_EQ(described(rows[2]), (Row{{"PartyIBAN", "NL70ABNA0888888888"},
                                     {"PartyBIC", "ABNANL2A"},
                                     {"PartyNm", "NS GROEP INZAKE NSR IDEAL"},
                                     {"PartyType", "Dbtr"},
                                     {"Ustrd", "4851430136 NS E-TICKET"},
                                     {"RefsEndToEndId", "26-01-2014 18:14 0735822580"}}));
  // A direct debit: the collector's labels replace what the transfer labels cut.
  EXPECT_EQ(described(rows[3]), (Row{{"PmtInfId", "NL12ZZZ301234560000"},
                                     {"PartyNm", "ENECO LEVERING"},
                                     {"PartyType", "Cdtr"},
                                     {"RefsMndtId", "1234567"},
                                     {"Ustrd", "TERMIJN 3"},
                                     {"PartyIBAN", "NL48ABNA0123456789"},
                                     {"RefsEndToEndId", "E-33-44"}}));
  // Neither codes nor labels: the text without its tag.
  EXPECT_EQ(described(rows[4]), (Row{{"Ustrd", "BEA   NR:XY1234   20.02.14/12.00 BAKKERIJ ,PAS123"}}));
  // Only the Ustrd copy loses its tag; the information text itself is stored with ":86:" still in
  // front.
  EXPECT_EQ(rows[4]["AddtlNtryInf"], ":86:BEA   NR:XY1234   20.02.14/12.00 BAKKERIJ ,PAS123");
}

TEST_F(Mt940Descriptions, AsnSns) {
  auto rows = import("asn.sta");
  ASSERT_EQ(rows.size(), 1u);
  // The known name is cut from the first line whatever its letter case, and what remains there is
  // the account. The lines after it are joined without a space, hence "sieradenjuni".
  EXPECT_EQ(described(rows[0]), (Row{{"PartyNm", "J. de Vries"},  // the supplementary line
                                     {"PartyIBAN", "NL47INGB0001234567"},
                                     {"Ustrd", "Betaling sieradenjuni 2014"}}));
  EXPECT_EQ(rows[0]["AddtlNtryInf"], ":86:NL47INGB0001234567 j. de vriesBetaling sieradenjuni 2014");
}

TEST_F(Mt940Descriptions, Triodos) {
  auto rows = import("triodos.sta");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["StmtIBAN"], "0390123456");
  // Only the markers 20 to 29 are taken out of the description, so ">31" and what follows it stay
  // at the end of Ustrd. The BIC and IBAN come from lines of their own and are not repeated there.
  EXPECT_EQ(described(rows[0]), (Row{{"PartyBIC", "RABONL2U"},
                                     {"PartyIBAN", "NL12RABO0123456789"},
                                     {"Ustrd", "J. JANSEN AMSTERDAM FACTUUR 2014-12>31039012345"}}));
  EXPECT_EQ(rows[0]["AddtlNtryInf"],
            ":86:000>100555555555>20RABONL2U>21NL12RABO0123456789>22J. JANSEN AMSTERDAM >23FACTUUR 2014-12"
            ">31039012345");
  // A description line that is also the last line is taken once.
  EXPECT_EQ(described(rows[1]), (Row{{"Ustrd", "J. JANSENAMSTERDAM"}}));
  // Without a description line only the markers 20 to 29 go.
  EXPECT_EQ(described(rows[2]), (Row{{"Ustrd", ":86:000>100555555555"}}));
}

TEST_F(Mt940Descriptions, IngFrance) {
  // Both entries come from one file because the layout is chosen once and carried on: the second
  // would be read differently if the dialect were settled again for each account.
  auto rows = import("ing_france.sta");
  ASSERT_EQ(rows.size(), 2u);
  // Accented letters become one ASCII letter each, so the fixed positions hold.
  EXPECT_EQ(described(rows[0]), (Row{{"PartyIBAN", "FR7612345678901234567890123"},
                                     {"PartyBIC", "SOGEFRPP"},
                                     {"PartyNm", "Societe Generale Paris"},
                                     {"PartyType", "Cdtr"},
                                     {"RefsMndtId", "MANDAT-77"},
                                     {"PrvtId", "FR12ZZZ123456"},
                                     {"PrtryTp", "CreditorSchemeIdentification"},
                                     {"Ustrd", "Facture 2014-02 NOTPROVIDED"}}));
  // The layout holds to the end of the file, also for a later Dutch account.
  EXPECT_EQ(described(rows[1]), (Row{{"Ustrd", "Huur maart"}}));
}

// ---- edge cases of each parser on the information text alone ----

struct TextCase {
  // Picks the parser, and among the banks that share the slash codes also the issuer.
  int dialect;
  const char* info;
  // Decides the party's side where a layout sets one: "C" makes the counter-party the debtor
  // (Dbtr), "D" and "RD" make it the creditor (Cdtr).
  const char* mark;
  // Compared as a whole, so a column that is not listed must be empty, and {} means that the
  // parser filled nothing and left the text alone.
  Row expected;
};

// Uses non-fatal checks, so one failing case does not hide the rest; the dialect's number and the
// text identify it in the output.
void expectCases(const std::vector<TextCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(describedEntry(c.dialect, c.info, c.mark), c.expected) << c.dialect << ": " << c.info;
}

TEST(Mt940DescriptionTexts, Ing) {
  // Codes match in either letter case but not with a space before them: in "/eref/a/ EREF/b/" the
  // second is no code and "a" stays. A repeated code overwrites the earlier value. A text that
  // breaks off inside a code, as "/MARF/M1/PREF" does, keeps M1 and also puts the whole text in
  // Ustrd. Without any code Ustrd stays empty, unlike with the slash-code banks.
  expectCases({
      {kIng, "/EREF/CNTP/NL12/BIC/NAME/ADDR/", "C", {{"RefsEndToEndId", "CNTP"}}},  // a value is never a code
      {kIng, "/EREF//PREF/P1/", "C", {{"PmtInfId", "P1"}}},  // empty value, then the next code
      {kIng, "/EREF/A//EREF/B/", "C", {{"RefsEndToEndId", "B"}}},
      {kIng, "/eref/a/ EREF/b/", "C", {{"RefsEndToEndId", "a"}}},
      {kIng, "/USTD//one/two/", "C", {{"Ustrd", "one two"}}},
      {kIng, "/USTD//one/two/MARF/M1/", "C", {{"Ustrd", "one two"}, {"RefsMndtId", "M1"}}},
      {kIng, "/USTD//last words ", "C", {{"Ustrd", "last words "}}},
      {kIngOld, "/CNTP/NL12/BIC1/NAME", "D",  // too short: what was set stays, no party type
       {{"PartyIBAN", "NL12"}, {"PartyBIC", "BIC1"}, {"PartyNm", "NAME"}, {"Ustrd", "/CNTP/NL12/BIC1/NAME"}}},
      {kIng, "/MARF/M1/PREF", "C", {{"RefsMndtId", "M1"}, {"Ustrd", "/MARF/M1/PREF"}}},
      {kIng, "no codes at all", "C", {}},
  });
}

TEST(Mt940DescriptionTexts, Rabobank) {
  // After BENM or ORDP the name is taken by position, the third field: "/ORDP/Name/A/B/" gives
  // "B". INIT does look for NAME, so "/INIT//X/" sets nothing and reading goes on at EREF. PrtryTp
  // is filled only if the party is already known as creditor when CSID comes, so neither CSID case
  // here expects it.
  expectCases({
      {kRabobank, "/CSID/X1/BENM//NAME/Shop/", "D",  // no creditor type yet when CSID comes
       {{"PrvtId", "X1"}, {"PartyNm", "Shop"}, {"PartyType", "Cdtr"}}},
      {kRabobank, "/BENM//NAME/Shop/CSID/X1/", "C", {{"PrvtId", "X1"}, {"PartyNm", "Shop"}, {"PartyType", "Dbtr"}}},
      {kRabobank, "/ORDP/Name/A/B/", "C", {{"PartyNm", "B"}, {"PartyType", "Dbtr"}}},
      {kRabobank, "/INIT//X/EREF/E1/", "C", {{"RefsEndToEndId", "E1"}}},
      {kRabobank, "/REMI/part one/part two/", "C", {{"Ustrd", "part one "}}},
      {kRabobank, "/EREF/E1/REMI", "C", {{"RefsEndToEndId", "E1"}, {"Ustrd", "/EREF/E1/REMI"}}},
      {kRabobank, "/INIT//NAME", "C", {{"Ustrd", "/INIT//NAME"}}},
  });
}

TEST(Mt940DescriptionTexts, SlashCodesIssuerByBank) {
  const std::pair<int, const char*> banks[] = {
      {kAbnAmro, "ABNANL2A"}, {kKnab, "KNAB"}, {kMollie, "MOLLIE"}, {kVanLanschot, "FVLBNL22A"}, {kBunq, ""}};
  for (const auto& [dialect, issuer] : banks) {
    Row expected{{"PrtryCd", "SEPA OVERBOEKING"}};
    // A bank without an issuer must have no key at all here: describedEntry leaves out empty
    // columns, so an empty value in the expected row would not match.
    if (*issuer) expected["PrtryIssr"] = issuer;
    EXPECT_EQ(describedEntry(dialect, "/TRTP/SEPA OVERBOEKING/", "C"), expected) << dialect;
  }
}

TEST(Mt940DescriptionTexts, SlashCodes) {
  // A field right after a code is its value, even if it spells a code: "/NAME/IBAN/" names a party
  // "IBAN". Codes are not trimmed, so " BIC " is passed over, and a later BBAN overwrites the IBAN
  // in the same column. When no code is known, only the first ":86:" is removed, wherever it
  // stands: "X:86:Y:86:Z" becomes "XY:86:Z".
  expectCases({
      {kAbnAmro, "/NAME/IBAN/", "D", {{"PartyNm", "IBAN"}, {"PartyType", "Cdtr"}}},
      {kKnab, "/iban/NL1/ BIC /B/", "C", {{"PartyIBAN", "NL1"}}},
      {kMollie, "/IBAN/NL1/BBAN/123/", "C", {{"PartyIBAN", "123"}}},
      {kBunq, "/EREF//NAME/N/", "C", {{"PartyNm", "N"}, {"PartyType", "Dbtr"}}},
      {kAbnAmro, "/CSID/C1/NAME/N/", "D", {{"PrvtId", "C1"}, {"PartyNm", "N"}, {"PartyType", "Cdtr"}}},
      {kAbnAmro, "/NAME/N/CSID/C1/", "C", {{"PrvtId", "C1"}, {"PartyNm", "N"}, {"PartyType", "Dbtr"}}},
      {kVanLanschot, "/NAME/N/EREF", "D", {{"PartyNm", "N"}, {"PartyType", "Cdtr"}, {"Ustrd", "/NAME/N/EREF"}}},
      // no code and no labels: the text without its first tag
      {kMollie, "X:86:Y:86:Z", "C", {{"Ustrd", "XY:86:Z"}}},
      {kAbnAmro, ":86:/ABC/DEF", "C", {{"Ustrd", "/ABC/DEF"}}},
      {kAbnAmro, "", "C", {}},
  });
}

TEST(Mt940DescriptionTexts, Labels) {
  // Labels match in either letter case and their values are trimmed. Each text read this way has
  // IBAN:, NAAM: and OMSCHRIJVING:; the one without NAAM: falls to the generic rule. A label with
  // nothing after it, like the closing KENMERK:, leaves its column empty.
  expectCases({
      {kAbnAmro, "iban:  NL1  Bic: B1 naam: N omschrijving: O kenmerk:  K ", "D",
       {{"PartyIBAN", "NL1"}, {"PartyBIC", "B1"}, {"PartyNm", "N"}, {"PartyType", "Cdtr"}, {"Ustrd", "O"},
        {"RefsEndToEndId", "K"}}},
      {kKnab, "IBAN: NL1 BIC: B1 NAAM: N OMSCHRIJVING: O tot het einde", "C",
       {{"PartyIBAN", "NL1"}, {"PartyBIC", "B1"}, {"PartyNm", "N"}, {"PartyType", "Dbtr"},
        {"Ustrd", "O tot het einde"}}},
      {kBunq, "IBAN: NL1 NAAM: N OMSCHRIJVING: O", "RD",
       {{"PartyIBAN", "NL1"}, {"PartyNm", "N"}, {"PartyType", "Cdtr"}, {"Ustrd", "O"}}},
      {kAbnAmro, "IBAN: NL1 NAAM: N OMSCHRIJVING: O KENMERK:", "C",
       {{"PartyIBAN", "NL1"}, {"PartyNm", "N"}, {"PartyType", "Dbtr"}, {"Ustrd", "O"}}},
      // no layout fits: the generic rule
      {kAbnAmro, ":86:IBAN: NL1 OMSCHRIJVING: O", "C", {{"Ustrd", "IBAN: NL1 OMSCHRIJVING: O"}}},
      // a value ends at the next label, whatever the order: a direct debit has BIC:
      // between IBAN: and KENMERK:
      {kAbnAmro,
       "INCASSANT: NL12ZZZ345 NAAM: Energie BV MACHTIGING: M-77 OMSCHRIJVING: Termijn mei "
       "IBAN: NL33BANK0123456789 BIC: ABNANL2A KENMERK: E2E-1",
       "D",
       {{"PmtInfId", "NL12ZZZ345"}, {"PartyNm", "Energie BV"}, {"PartyType", "Cdtr"}, {"RefsMndtId", "M-77"},
        {"Ustrd", "Termijn mei"}, {"PartyIBAN", "NL33BANK0123456789"}, {"PartyBIC", "ABNANL2A"},
        {"RefsEndToEndId", "E2E-1"}}},
      {kKnab, "NAAM: N IBAN: NL1 OMSCHRIJVING: O BIC: B1", "C",
       {{"PartyIBAN", "NL1"}, {"PartyBIC", "B1"}, {"PartyNm", "N"}, {"PartyType", "Dbtr"}, {"Ustrd", "O"}}},
  });
}

// A bar marks where each line of the entry begins. The parser needs these marks to tell the
// account line from the description, and takes them out of the text that is stored, so every
// non-empty case here expects a changed "info".
TEST(Mt940DescriptionTexts, AsnSns) {
  // name removed whatever its letter case; lines trimmed and joined directly
  EXPECT_EQ(describedEntry(kAsnSns, "|:86:NL1 JANSEN|  regel een |regel twee", "D", "Jansen"),
            (Row{{"PartyNm", "Jansen"}, {"PartyIBAN", "NL1"}, {"Ustrd", "regel eenregel twee"},
                 {"info", ":86:NL1 JANSEN  regel een regel twee"}}));
  // With no name known beforehand nothing can be cut, so the whole first line becomes the account.
  // The second line is blank after trimming and leaves Ustrd unset.
  EXPECT_EQ(describedEntry(kAsnSns, "|:86:NL1 Jansen Utrecht|   ", "D"),
            (Row{{"PartyIBAN", "NL1 Jansen Utrecht"}, {"info", ":86:NL1 Jansen Utrecht   "}}));
  // two ":86:" lines: the first lost its tag when gathered, the second keeps it
  EXPECT_EQ(describedEntry(kAsnSns, "|NL1|:86:tekst", "D"),
            (Row{{"PartyIBAN", "NL1"}, {"Ustrd", ":86:tekst"}, {"info", "NL1:86:tekst"}}));
  EXPECT_EQ(describedEntry(kAsnSns, "", "D"), (Row{}));
}

TEST(Mt940DescriptionTexts, Triodos) {
  // Ten characters over the limit of 100, which makes the cut visible: PartyIBAN holds 100 of
  // them, while Ustrd, built from the same last line, holds all 110.
  const std::string longIban = ">21" + std::string(110, 'X');
  // TextCase keeps a bare pointer, and the joined string behind c_str() lives until the end of
  // this statement. The cases must therefore be built inside the call; in a vector declared
  // beforehand that pointer would dangle.
  expectCases({
      // BIC and IBAN lines as they stand, at most 100 characters
      {kTriodos, ("|>20BIC   |" + longIban).c_str(), "C",
       {{"PartyBIC", "BIC   "}, {"PartyIBAN", std::string(100, 'X')}, {"Ustrd", std::string(110, 'X')},
        {"info", ">20BIC   " + longIban}}},
      // a ">20" line with another subfield is a description line
      {kTriodos, "|:86:x|>20BIC>21IBAN|>31y", "C", {{"Ustrd", "BICIBAN>31y"}, {"info", ":86:x>20BIC>21IBAN>31y"}}},
      // ">2" and a letter: the markers from 2 on go
      {kTriodos, "|>2Aname>05x>22y", "C", {{"Ustrd", ">2Anamexy"}, {"info", ">2Aname>05x>22y"}}},
      // later ">2" lines join the description, other lines are left out
      {kTriodos, "|>22a>23b|>30skip|free|>20LATE|>24end", "C",
       {{"Ustrd", "ab>20LATEend"}, {"info", ">22a>23b>30skipfree>20LATE>24end"}}},
      {kTriodos, "|:86:ABC >25 X", "C", {{"Ustrd", ":86:ABC  X"}, {"info", ":86:ABC >25 X"}}},
      {kTriodos, "", "C", {}},
  });
}

TEST(Mt940DescriptionTexts, IngFrance) {
  // A field is known by how it begins, so "mardi gras" is read as MAR with the value "gras". Other
  // fields are appended to Ustrd with a space before each: FOO, empty, BAR, empty give " FOO  BAR
  // ". A new RI: starts Ustrd afresh, dropping "a" and "x". REMI uses up four fields and takes the
  // third as the text unless it is empty: "1/2/text/4" gives "text", "1/2//4" leaves "keep". With
  // fewer than that left, the whole text goes to Ustrd.
  expectCases({
      {kIngFrance, ":86:/CIS: C1/BE:NL12", "D",  // no creditor type yet when CIS comes
       {{"PrvtId", "C1"}, {"PartyIBAN", "NL12"}, {"PartyType", "Cdtr"}}},
      {kIngFrance, ":86:/mardi gras/cisco FR99/", "C", {{"RefsMndtId", "gras"}, {"PrvtId", "FR99"}, {"Ustrd", " "}}},
      {kIngFrance, ":86:/FOO//BAR/", "C", {{"Ustrd", " FOO  BAR "}}},
      {kIngFrance, ":86:/RI:a/x/RI: b /y", "C", {{"Ustrd", "b y"}}},
      {kIngFrance, ":86:/RI:keep/REMI/1/2//4/after", "C", {{"Ustrd", "keep after"}}},
      {kIngFrance, ":86:/REMI/1/2/text/4/after", "C", {{"Ustrd", "text after"}}},
      {kIngFrance, ":86:/MAR: M1/REMI/a/b", "C", {{"RefsMndtId", "M1"}, {"Ustrd", ":86:/MAR: M1/REMI/a/b"}}},
      {kIngFrance, "REMI: not first/x", "C", {{"Ustrd", " x"}}},  // the first field is passed over
      {kIngFrance, ":86:no fields", "C", {}},
  });
}

}  // namespace
