// The one rule of our exports: a file is ours only where every line of it is one a
// layout of our writers writes there. Each layout's own output (the writers'
// fixtures) is told as that layout; each look-alike a bank writes, and our output
// with one trait of a bank's, is the bank's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "store/statements/our_exports.h"
#include "support/bank_files.h"
#include "support/test_support.h"

using tallymar::OurLayout;
using tallymar::Writer;
using tallymar::test::fixture;
using tallymar::test::readFile;
namespace bank = tallymar::test::bank;

namespace {

// The lines of `text`, as a line reader gives them: without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

// `text` handed over as the format's reader hands it: an MT940 reader's lines but
// the blank ones, an OFX reader's pieces (cut before every tag, trimmed), a CAMT
// reader's bytes in blocks of `block`.
OurLayout layoutOf(Writer writer, const std::string& text, size_t block = 4096) {
  tallymar::OurExports ours;
  ours.begin(writer);
  if (writer == Writer::Camt) {
    for (size_t at = 0; at < text.size(); at += block) ours.bytes(std::string_view(text).substr(at, block));
  } else {
    for (std::string_view line : linesOf(text)) {
      if (writer == Writer::Mt940) {
        if (!tallymar::trimView(line).empty()) ours.line(line);
        continue;
      }
      while (!line.empty()) {
        const size_t next = line.find('<', 1);
        const std::string_view piece = tallymar::trimView(line.substr(0, next));
        if (!piece.empty()) ours.line(piece);
        line = next == std::string_view::npos ? std::string_view() : line.substr(next);
      }
    }
  }
  ours.finish();
  return ours.layout();
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

std::string writerFixture(const std::string& name) { return readFile(fixture("writers/" + name)); }

// A bank's statement of two bookings, each named by the bank as `first` and
// `second` name them: the running numbers banks give their references.
std::vector<bank::Statement> twoBookings(const std::string& number, const std::string& first,
                                         const std::string& second) {
  return {{number,
           10000,
           10700,
           "2024-03-01",
           "2024-03-02",
           {{1000, "2024-03-02", first, "", "SHOP", "card"}, {-300, "2024-03-02", second, "", "SHOP", "card"}}}};
}

struct Case {
  const char* what;
  Writer writer;
  std::function<std::string()> file;
  OurLayout expected;
};

}  // namespace

TEST(OurExports, EachLayoutOfOursIsToldAndEveryLookAlikeIsTheBanks) {
  const auto ofx = [] { return writerFixture("mt940_ofx/export.ofx"); };
  const auto mt940 = [](int layout) { return writerFixture("mt940_ofx/layout" + std::to_string(layout) + ".sta"); };
  const auto camt = [](int variant) { return writerFixture("camt/fixture_variant_" + std::to_string(variant) + ".xml"); };
  const std::vector<Case> cases = {
      // Our writers' own output, each layout as itself.
      {"our OFX", Writer::Ofx, ofx, OurLayout::Ofx},
      {"our MT940, ING", Writer::Mt940, [&] { return mt940(1); }, OurLayout::Mt940Ing},
      {"our MT940, ABN AMRO", Writer::Mt940, [&] { return mt940(2); }, OurLayout::Mt940AbnAmro},
      {"our MT940, Rabobank", Writer::Mt940, [&] { return mt940(3); }, OurLayout::Mt940Rabobank},
      {"our MT940, Pofichb", Writer::Mt940, [&] { return mt940(4); }, OurLayout::Mt940Pofichb},
      {"our MT940, SNS", Writer::Mt940, [&] { return mt940(5); }, OurLayout::Mt940Sns},
      {"our MT940, ABN AMRO structured", Writer::Mt940, [&] { return mt940(6); }, OurLayout::Mt940AbnAmroStructured},
      {"our MT940, no bank's layout", Writer::Mt940, [&] { return mt940(99); }, OurLayout::Mt940Plain},
      {"our CAMT.053, ING", Writer::Camt, [&] { return camt(1); }, OurLayout::CamtIng},
      {"our CAMT.053, ABN AMRO", Writer::Camt, [&] { return camt(2); }, OurLayout::CamtAbnAmro},
      {"our CAMT.053, Rabobank", Writer::Camt, [&] { return camt(3); }, OurLayout::CamtRabobank},
      {"our CAMT.053, SNS/ASN", Writer::Camt, [&] { return camt(5); }, OurLayout::CamtSnsAsn},
      {"our CAMT.053, variant 6 (the general forms)", Writer::Camt, [&] { return camt(6); }, OurLayout::CamtGeneral},
      {"our CAMT.053, no bank chosen", Writer::Camt, [&] { return camt(99); }, OurLayout::CamtNoBankChosen},
      {"our CAMT.053, ABN AMRO, of an account whose last ten characters hold dots", Writer::Camt,
       [&] {
         std::string t = replaced(camt(2), "<MsgId>9007547034.2026-03-05", "<MsgId>121.21.211.2026-03-05");
         t = replaced(t, "<Id>9007547034.2026-03-05", "<Id>121.21.211.2026-03-05");
         return replaced(t, "\t\t\t\t\t<IBAN>BE68539007547034</IBAN>",
                         "\t\t\t\t\t<Othr>\r\n\t\t\t\t\t\t<Id>2121.21.211</Id>\r\n\t\t\t\t\t</Othr>");
       },
       OurLayout::CamtAbnAmro},
      {"our CAMT.053, SNS/ASN, of a data set that names no account", Writer::Camt,
       [&] { return replaced(camt(5), "<MsgId>BE68539007547034.2026-03-05", "<MsgId>.2026-03-05"); },
       OurLayout::CamtSnsAsn},
      {"our CAMT.053 with stored texts over two lines", Writer::Camt,
       [&] {
         return replaced(replaced(camt(1), "<Ustrd>Termijn maart", "<Ustrd>Termijn\r\nmaart"), "<EndToEndId>E2E-A1",
                         "<EndToEndId>E2E\nA1");
       },
       OurLayout::CamtIng},
      // Our output read as another format is not ours.
      {"our OFX as MT940", Writer::Mt940, ofx, OurLayout::None},
      {"our CAMT.053 as CODA", Writer::Coda, [&] { return camt(1); }, OurLayout::None},

      // OFX: FITIDs running from 00001 or 1 and TRNUID 1, as many banks write them,
      // under a bank's sign-on or account, or with what our writer never writes.
      {"OFX, a bank's download under TRNUID 1 with FITIDs from 00001", Writer::Ofx,
       [] { return bank::ofx("NL91ABNA0417164300", twoBookings("1", "00001", "00002"), "2024-03-02"); },
       OurLayout::None},
      {"OFX, a bank's download under TRNUID 1 with FITIDs from 1", Writer::Ofx,
       [] { return bank::ofx("NL91ABNA0417164300", twoBookings("1", "1", "2"), "2024-03-02"); }, OurLayout::None},
      {"OFX, a bank's FI in the sign-on", Writer::Ofx,
       [&] { return replaced(ofx(), "<LANGUAGE>ENG", "<LANGUAGE>ENG\r\n<FI><ORG>ING<FID>0001</FI>"); }, OurLayout::None},
      {"OFX, the server's time with its zone", Writer::Ofx,
       [&] { return replaced(ofx(), "<DTSERVER>20240305090702", "<DTSERVER>20240305090702.000[+1:CET]"); },
       OurLayout::None},
      {"OFX, the bank's own id", Writer::Ofx,
       [&] { return tallymar::replaceAll(ofx(), "<BANKID>BANK", "<BANKID>INGBNL2A"); }, OurLayout::None},
      {"OFX, FITIDs from 1 unpadded", Writer::Ofx,
       [&] { return tallymar::replaceAll(tallymar::replaceAll(ofx(), "<FITID>0000", "<FITID>"), "<FITID>000", "<FITID>"); },
       OurLayout::None},
      {"OFX, FITIDs from 00002 (a download after another)", Writer::Ofx,
       [&] {
         std::string t = ofx();
         for (const char* n : {"4", "3", "2", "1"})
           t = replaced(t, std::string("<FITID>0000") + n, "<FITID>0000" + std::to_string(std::stoi(n) + 1));
         return t;
       },
       OurLayout::None},
      {"OFX, a transaction with a user date", Writer::Ofx,
       [&] { return replaced(ofx(), "<DTAVAIL>20240302120000", "<DTUSER>20240302\r\n<DTAVAIL>20240302120000"); },
       OurLayout::None},
      {"OFX, a debit of a positive amount", Writer::Ofx, [&] { return replaced(ofx(), "<TRNAMT>-12.50", "<TRNAMT>12.50"); },
       OurLayout::None},
      {"OFX, cut before its end", Writer::Ofx, [&] { return replaced(ofx(), "</OFX>", ""); }, OurLayout::None},

      // MT940: ING's header and references of the booking day and a running number.
      {"MT940, ING's own file", Writer::Mt940, [] { return readFile(fixture("mt940/ing.sta")); }, OurLayout::None},
      {"MT940, a bank's references of the booking day and a running number", Writer::Mt940,
       [] { return bank::mt940("NL20INGB0001234567", twoBookings("00001", "24030200000001", "24030200000002")); },
       OurLayout::None},
      {"MT940, ING references with the bank's :86: fields", Writer::Mt940,
       [&] { return tallymar::replaceAll(mt940(1), ":86:/CNTP/", ":86:/EREF/NOTPROVIDED//CNTP/"); }, OurLayout::None},
      {"MT940, ING references with the bank's statement number", Writer::Mt940,
       [&] { return replaced(mt940(1), ":28:00041", ":28C:00041/001"); }, OurLayout::None},
      {"MT940, ING references that do not run", Writer::Mt940,
       [&] { return replaced(mt940(1), "//24030500000003", "//24030500000002"); }, OurLayout::None},
      {"MT940, ING's sum of other counts", Writer::Mt940, [&] { return replaced(mt940(1), ":86:/SUM/1/1/", ":86:/SUM/2/0/"); },
       OurLayout::None},
      {"MT940, ING without its last envelope end", Writer::Mt940,
       [&] { std::string t = mt940(1); return t.substr(0, t.rfind("-}")); }, OurLayout::None},
      {"MT940, ABN AMRO's own file", Writer::Mt940, [] { return readFile(fixture("mt940/abnamro.sta")); },
       OurLayout::None},
      {"MT940, ABN AMRO with another transaction code", Writer::Mt940,
       [&] { return replaced(mt940(2), "N526NONREF", "N544NONREF"); }, OurLayout::None},
      {"MT940, ABN AMRO's two layouts mixed", Writer::Mt940, [&] { return replaced(mt940(2), "N526NONREF", "N654NONREF"); },
       OurLayout::None},
      {"MT940, Rabobank's code of a debit on a credit", Writer::Mt940,
       [&] { return replaced(mt940(3), "N127NONREF", "N035NONREF"); }, OurLayout::None},
      {"MT940, Rabobank's own file", Writer::Mt940, [] { return readFile(fixture("mt940/rabobank.sta")); },
       OurLayout::None},
      {"MT940, SNS's own envelope", Writer::Mt940,
       [&] { return tallymar::replaceAll(mt940(5), "{2:O940SNSBNL2AXXXXN}", "{2:O94000000000000000000000000000000000000000N}"); },
       OurLayout::None},

      // CAMT.053: references of our widths running from 1 in a bank's message, and
      // our output with one element or value of a bank's.
      {"CAMT.053, a bank's references of ABN AMRO's width from 1", Writer::Camt,
       [] {
         return bank::camt(bank::Camt::Statement053, "NL91ABNA0417164300",
                           twoBookings("00001", "0000000000000000001", "0000000000000000002"));
       },
       OurLayout::None},
      {"CAMT.053, ING's widths under a bank's identification", Writer::Camt,
       [&] { return replaced(camt(1), "<MsgId>202603050000000_20260305070809000", "<MsgId>202603050000000_20260305070810000"); },
       OurLayout::None},
      {"CAMT.053, ING's widths with a reversal indicator", Writer::Camt,
       [&] { return replaced(camt(1), "\t\t\t\t<Sts>BOOK</Sts>", "\t\t\t\t<RvslInd>false</RvslInd>\r\n\t\t\t\t<Sts>BOOK</Sts>"); },
       OurLayout::None},
      {"CAMT.053, ABN AMRO's widths with a statement made at another time", Writer::Camt,
       [&] {
         return replaced(camt(2), "<ElctrncSeqNb>000000000000000001</ElctrncSeqNb>\r\n\t\t\t<CreDtTm>2026-03-05T07:08:09",
                         "<ElctrncSeqNb>000000000000000001</ElctrncSeqNb>\r\n\t\t\t<CreDtTm>2026-03-05T06:00:00");
       },
       OurLayout::None},
      {"CAMT.053, ABN AMRO's widths under a message named by more than an account's tail", Writer::Camt,
       [&] { return replaced(camt(2), "<MsgId>9007547034.2026-03-05", "<MsgId>39007547034.2026-03-05"); },
       OurLayout::None},
      {"CAMT.053, Rabobank's references out of their order", Writer::Camt,
       [&] { return replaced(camt(3), "<AcctSvcrRef>000000001:CI000DI", "<AcctSvcrRef>000000002:CI000DI"); },
       OurLayout::None},
      {"CAMT.053, a party's account of a bank's type", Writer::Camt,
       [&] { return replaced(camt(99), "<Prtry>General</Prtry>", "<Prtry>Current</Prtry>"); }, OurLayout::None},
      {"CAMT.053, our elements indented by blanks", Writer::Camt,
       [&] { return tallymar::replaceAll(camt(99), "\t", "  "); }, OurLayout::None},
      {"CAMT.053, a bank's own statement", Writer::Camt, [] { return readFile(fixture("camt/statement.xml")); },
       OurLayout::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.file();
    EXPECT_EQ(layoutOf(c.writer, text), c.expected);
    // The bytes of a CAMT file may be cut anywhere.
    if (c.writer == Writer::Camt) {
      EXPECT_EQ(layoutOf(c.writer, text, 7), c.expected);
    }
  }
}

// A file the layout holds to until its last line is still not ours where one
// line breaks it, however late; once broken, nothing told after mends it.
TEST(OurExports, OneLineOfABanksEndsItForGood) {
  tallymar::OurExports ours;
  ours.begin(Writer::Mt940);
  const std::string text = readFile(fixture("writers/mt940_ofx/layout2.sta"));
  const std::vector<std::string_view> lines = linesOf(text);
  for (size_t i = 0; i + 1 < lines.size(); ++i) ours.line(lines[i]);
  EXPECT_TRUE(ours.open());
  ours.line(":86:a text after the statement's end");
  EXPECT_FALSE(ours.open());
  ours.line(lines.back());
  ours.finish();
  EXPECT_FALSE(ours.ours());
  // A new file begins anew.
  ours.begin(Writer::Mt940);
  for (std::string_view line : lines) ours.line(line);
  ours.finish();
  EXPECT_EQ(ours.layout(), OurLayout::Mt940AbnAmro);
}
