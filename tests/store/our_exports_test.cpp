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
  // The lines are views into `text`, not copies, so the string behind them must stay alive and
  // unchanged as long as they are used. layoutOf reads them while its caller's string still
  // stands, and the second test keeps its text in a local for this reason, since it goes through
  // the same lines twice.
  std::vector<std::string_view> lines;
  // An empty text gives no lines at all. A text that ends in a line end gives no blank line behind
  // it, since nothing is left once that line end is taken off. A blank line in the middle does
  // come out, as an empty view, and whoever reads the lines decides what to do with it.
  while (!text.empty()) {
    // Either character ends a line, so a lone carriage return and a lone line feed count as well
    // as the pair of them.
    const size_t end = text.find_first_of("\r\n");
    // On a last line without a line end, `end` is npos and substr gives all that is left. The
    // cases that cut a file in the middle of a line count on this: the torn line is still handed
    // over.
    lines.push_back(text.substr(0, end));
    // This must come before the next statement: with `end` at npos there is no line end to step
    // over, and taking a substr from npos would throw std::out_of_range.
    if (end == std::string_view::npos) break;
    // A carriage return with a line feed behind it is taken off as one line end. Taken as two,
    // "a\r\nb" would give "a", a blank line and "b" instead of "a" and "b". With "a\r\n\r\nb" the
    // result is "a", one blank line and "b". At the last character of the text substr gives one
    // character, which can't equal the pair, so one is taken off.
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

// `text` handed over as the format's reader hands it: an MT940 reader's lines but
// the blank ones, an OFX reader's pieces (cut before every tag, trimmed), a CAMT
// reader's bytes in blocks of `block`.
OurLayout layoutOf(Writer writer, const std::string& text, size_t block = 4096) {
  // Each call makes its own object, so no case can pass or fail by what an earlier file left
  // behind. That one object can take several files in turn is tested separately, in the second
  // test.
  tallymar::OurExports ours;
  // The writer named here is the format the text is read as, which need not be the format it was
  // written in: some cases hand over our OFX as MT940 and our CAMT.053 as CODA, and expect None.
  ours.begin(writer);
  // A CAMT file goes over as raw bytes, because its tabs, its line ends and the depth of each
  // element are part of what is judged. Cut into trimmed pieces as OFX is, the cases with blanks
  // for tabs or an element one tab too deep would look just like our own output.
  if (writer == Writer::Camt) {
    // The last block is shorter where the length is no multiple of `block`, since substr stops at
    // the end of the text: 10000 bytes in blocks of 4096 go over as 4096, 4096 and 1808. `block`
    // must be above zero, or `at` would never move on. The view is made before the substr, so no
    // block is copied.
    for (size_t at = 0; at < text.size(); at += block) ours.bytes(std::string_view(text).substr(at, block));
  } else {
    // What isn't CAMT comes here. That includes Writer::Coda, which isn't Mt940 either and so
    // takes the way of the OFX pieces.
    for (std::string_view line : linesOf(text)) {
      if (writer == Writer::Mt940) {
        // Trimming only decides whether the line is blank; the line itself goes over untrimmed,
        // with whatever blanks stand at its ends. A case that changes blanks inside or around an
        // MT940 line therefore reaches the code under test as it was written.
        if (!tallymar::trimView(line).empty()) ours.line(line);
        continue;
      }
      // One line may hold several tags, and one turn of this loop takes one piece off its front.
      // Each turn takes at least one character, so it comes to an end on any text.
      while (!line.empty()) {
        // The search starts at 1 to pass over the tag the piece itself begins with; from 0 it
        // would find that one again, and the line would never get shorter. The line
        // "<FI><ORG>ING<FID>0001</FI>" becomes "<FI>", "<ORG>ING", "<FID>0001" and "</FI>". On a
        // line of one character the search begins at its end and gives npos.
        const size_t next = line.find('<', 1);
        // On an indented line the first piece is just the blanks before the tag: with twelve
        // blanks before "<DTAVAIL>", `next` is 12 and the piece trims to nothing. The check below
        // drops it, and the tag follows as the next piece, without its indent. Indentation in an
        // OFX text thus has no say in the outcome.
        const std::string_view piece = tallymar::trimView(line.substr(0, next));
        if (!piece.empty()) ours.line(piece);
        // Without another tag the rest becomes an empty view, which ends the loop. Otherwise the
        // rest begins at the "<" just found, so the next piece starts with its own tag.
        line = next == std::string_view::npos ? std::string_view() : line.substr(next);
      }
    }
  }
  // The end has to be told before the layout is asked for. A file cut before its end may hold
  // nothing but lines of ours, and that it stops too early shows only once no more is to come. The
  // cases without "</OFX>", without the last "-}" or cut before "</BkToCstmrStmt>" rest on this.
  ours.finish();
  return ours.layout();
}

// Changes the first place where `what` stands and no other, so a file of several statements or
// transactions keeps the rest as our writer wrote it. To hit a later place, `what` has to carry
// enough of its surroundings to be found there first. The text is taken by value, so the caller's
// own stays as it was.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
  const size_t at = text.find(what);
  // A text that isn't in the fixture fails the test here. This matters most for the cases that
  // expect a layout of ours: an unchanged fixture would be told as that layout too, and the case
  // would pass without having tested its change. It is an EXPECT because GoogleTest's fatal ASSERT
  // macros can't be used in a function that returns a value. The missing text is printed along.
  EXPECT_NE(at, std::string::npos) << what;
  // EXPECT_NE goes on after a failure, and replace at npos would throw std::out_of_range, so the
  // text then goes back unchanged.
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// The fixtures under "writers/" hold what our writers put out, so a writer whose output changes
// needs its fixture changed with it, and with that the search texts in the table below that no
// longer stand in it.
std::string writerFixture(const std::string& name) { return readFile(fixture("writers/" + name)); }

// A bank's statement of two bookings, each named by the bank as `first` and
// `second` name them: the running numbers banks give their references.
std::vector<bank::Statement> twoBookings(const std::string& number, const std::string& first,
                                         const std::string& second) {
  // The figures fit together, so nothing but the form of the file can give it away: 10000 and the
  // bookings of 1000 and -300 make 10700. Both bookings are of 2024-03-02, which the MT940 case
  // needs: its references 24030200000001 and 24030200000002 are that day as 240302 with a running
  // number of eight digits behind it.
  return {{number,
           10000,
           10700,
           "2024-03-01",
           "2024-03-02",
           {{1000, "2024-03-02", first, "", "SHOP", "card"}, {-300, "2024-03-02", second, "", "SHOP", "card"}}}};
}

// One row of the table: a text, the format it is read as, and the layout it must be told as. The
// rows are filled in by position, so the order of the fields matters to every one of them.
struct Case {
  // Names the case in the trace, and so is the one thing that tells a reader which of the many
  // rows failed. It is a plain pointer, which holds because the rows are given string literals.
  const char* what;
  // Picks how layoutOf hands the text over and what OurExports is told to expect. It also decides
  // whether the case is run a second time in small blocks, which is done for CAMT.
  Writer writer;
  // A function rather than a finished text, so that the fixture is read and changed inside the
  // loop, under the trace of its case. Made while the table is built, a search text missing from a
  // fixture would fail without saying which case it belongs to.
  std::function<std::string()> file;
  // None stands for a file that is the bank's. The rows that expect another value are our writers'
  // own output, or that output changed in a way our writers can also write.
  OurLayout expected;
};

}  // namespace

// Runs one table of texts through layoutOf. The rows come in two kinds: output of ours, which must
// be told as exactly its own layout and not just as ours, and texts with something in them our
// writers don't write, which must give None. Most of the second kind are a fixture with a single
// change, so that a row that fails points to the one check that let the change through. When a
// check is added or loosened, a row with just that trait belongs here.
TEST(OurExports, EachLayoutOfOursIsToldAndEveryLookAlikeIsTheBanks) {
  // The OFX rows lean on a few habits of this fixture: the server's time is fourteen digits,
  // 20240305090702 for 09:07:02 on 5 March 2024; a transaction is posted and available at 120000
  // on one and the same day; a DEBIT has a negative amount; and the FITIDs run from 00001 in five
  // digits. The rows break these one at a time.
  const auto ofx = [] { return writerFixture("mt940_ofx/export.ofx"); };
  // The numbers stand for the layouts as the first rows pair them: 1 ING, 2 ABN AMRO, 3 Rabobank,
  // 4 Pofichb, 5 SNS, 6 ABN AMRO structured and 99 no bank's. The same statement number looks
  // different in each: 41 is ":28:00041" under 1, ":28:00041/1" under 2 and ":28C:041" under 3. A
  // search text made for one layout will therefore often not be found in another.
  const auto mt940 = [](int layout) { return writerFixture("mt940_ofx/layout" + std::to_string(layout) + ".sta"); };
  // The variants are paired with layouts by the first CAMT rows: 1 ING, 2 ABN AMRO, 3 Rabobank, 4
  // Swiss SPS 1.7, 5 SNS/ASN, 6 the general forms, 7 Triodos, 66 Swiss SPS 2.0 and 99 no bank
  // chosen. These numbers are not those of the MT940 layouts: 4 and 6 mean something else there.
  const auto camt = [](int variant) {
    return writerFixture("camt/fixture_variant_" + std::to_string(variant) + ".xml");
  };
  // Our file with `what` (where it first stands) made `with`: one trait of a bank's.
  const auto ofxWith = [&](std::string what, std::string with) { return [=] { return replaced(ofx(), what, with); }; };
  // Many MT940 rows break a tie between two lines, not the form of one. ING's reference
  // 24030100000001 is the entry day 240301 and the number 00000001, and that number runs on over
  // the days up to 24030500000003, so giving the third a 2 again is a fault in a reference that
  // looks perfectly good by itself. In the same way 00042 made 00044 leaves a well-formed number
  // that no longer follows 00041.
  const auto mt940With = [&](int layout, std::string what, std::string with) {
    // The inner function copies what it uses. `layout`, `what` and `with` are parameters of the
    // outer one and are gone once it returns, long before the loop calls the file's function; held
    // by reference they would dangle.
    return [=] { return replaced(mt940(layout), what, with); };
  };
  // Many CAMT rows set a name against the time it is made from. With the message made at
  // 2026-03-05T07:08:09, ING's message is 202603050000000_20260305070809000 and a Swiss one
  // 20260305070809 with nine zeros behind it, while Triodos' stops at the minute, 202603050708 and
  // a 0. Moving one digit of the name leaves its form as it was but parts it from the message's
  // time.
  const auto camtWith = [&](int variant, std::string what, std::string with) {
    // The search text has to match the fixture to the byte, tabs and "\r\n" included. A row that
    // takes out a whole element therefore takes its indent and its line end as well, so that no
    // blank line stays behind to break the file for another reason than the one being tested.
    return [=] { return replaced(camt(variant), what, with); };
  };
  // Our file with an empty element `e` of ours behind the last line of `lines` (where
  // they first stand), beside that line's element: where our writer never writes it.
  const auto camtBeside = [&](int variant, std::string lines, std::string e) {
    // Copies `variant`, `lines` and `e` for the same reason as the helpers above: the function
    // runs long after the parameters are gone.
    return [=] {
      std::string t = camt(variant);
      const size_t at = t.find(lines);
      // As in `replaced`, a text missing from the fixture fails here by name. The next line then
      // gives back the file unchanged, because the positions worked out below make no sense from
      // npos.
      EXPECT_NE(at, std::string::npos) << lines;
      if (at == std::string::npos) return t;
      // Both searches start at the last character of `lines`, so that they find the bounds of its
      // last line, not of its first. `lines` may begin in the middle of a line, as "Générale</Nm>"
      // does, or run over several. For "<Fmly>" followed by "<Cd>ICDT</Cd>", `begin` is the start
      // of the line with the code, seven tabs deep, so the new element lands inside the family and
      // not beside it.
      const size_t begin = t.rfind('\n', at + lines.size() - 1) + 1, end = t.find("\r\n", at + lines.size() - 1);
      // Takes over the indent of the line it is put behind, so that the depth is right and nothing
      // but the place of the element is wrong. Behind the account's IBAN, which stands five tabs
      // deep, the new element is five tabs deep too.
      const std::string tabs = t.substr(begin, t.find_first_not_of('\t', begin) - begin);
      // Goes in before the line end found above, which then closes the new element's last line,
      // and every line before and after it stays whole. The opening and the closing tag each get a
      // line of their own, the form our files give to elements that hold others.
      return t.insert(end, "\r\n" + tabs + "<" + e + ">\r\n" + tabs + "</" + e + ">");
    };
  };
  // Our SNS/ASN layout of an account of 31 characters, whose message and first
  // statement it names by the account and the day cut to 35 characters.
  const auto snsOfALongIban = [&] {
    // The account has 31 characters, so with its dot 32, and only three of the day's ten fit in
    // 35: "2026-03-05" is cut to "202". This changes the name of the message and that of the
    // statement together, since both are the same text in the fixture. What is left to check of
    // the day is those three digits, which the row with "203" shows must still be checked.
    const std::string t =
        tallymar::replaceAll(camt(5), "BE68539007547034.2026-03-05", "MT84MALT011000012345MTLCAST001S.202");
    // The statement's own account has to change along with the names above; otherwise the file
    // would fail for a statement named by another account. The "<" at the end of both texts keeps
    // the closing tag where it was.
    return replaced(t, "<IBAN>BE68539007547034<", "<IBAN>MT84MALT011000012345MTLCAST001S<");
  };
  // The rows go from our own output, through our output read as another format, to the look-alikes
  // of OFX, MT940 and CAMT.053. Numbers too wide to count with come in each part: the FITID
  // 18446744073709551617 is 2^64 + 1, which would wrap round to 1 in 64 unsigned bits and so pass
  // for the first of a run. The functions in the rows refer to the helpers above, so the table
  // must not outlive this test.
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
      {"our MT940, ING, of a statement counter of eighteen digits", Writer::Mt940,
       [&] {
         // The counter becomes 1000000000000000 with 41, 42 or 43 behind it, eighteen digits in
         // all. That still fits a signed number of 64 bits, whose largest value has nineteen. The
         // rows further down with nineteen nines and with twenty digits lie on the other side of
         // that bound and expect None.
         std::string t = mt940(1);
         // All three statements are renumbered, not just the first, because the numbers have to
         // follow each other. With 41 alone changed, 42 would come behind a number of eighteen
         // digits and the file would be the bank's. The order of the replacements doesn't matter
         // here, as no new number contains a text still to be searched for.
         for (const char* n : {"41", "42", "43"})
           t = replaced(t, std::string(":28:000") + n, std::string(":28:1000000000000000") + n);
         return t;
       },
       OurLayout::Mt940Ing},
      {"our MT940, ING, of statement numbers past 99999", Writer::Mt940,
       [&] {
         // Five digits is the least width of the number, not its only one: 41 is written 00041,
         // 99999 fills the width, and 100000 goes past it without any zeros. The row with ":28:41"
         // shows the other side, a number that lacks its zeros.
         std::string t = mt940(1);
         // The first pair spells out its type so that the other two can be bare braces in the same
         // list. The three numbers cross from five digits to six between the first statement and
         // the second, and must still be seen as running on by one.
         for (const auto& [from, to] : {std::pair{"41", "99999"}, {"42", "100000"}, {"43", "100001"}})
           t = replaced(t, std::string(":28:000") + from, std::string(":28:") + to);
         return t;
       },
       OurLayout::Mt940Ing},
      {"our MT940, ING, of sums below zero (of amounts stored signed)", Writer::Mt940,
       mt940With(1, ":86:/SUM/1/1/100,25/1234,50/", ":86:/SUM/1/1/-100,25/-1234,50/"), OurLayout::Mt940Ing},
      {"our CAMT.053, ING", Writer::Camt, [&] { return camt(1); }, OurLayout::CamtIng},
      {"our CAMT.053, ABN AMRO", Writer::Camt, [&] { return camt(2); }, OurLayout::CamtAbnAmro},
      {"our CAMT.053, Rabobank", Writer::Camt, [&] { return camt(3); }, OurLayout::CamtRabobank},
      {"our CAMT.053, SNS/ASN", Writer::Camt, [&] { return camt(5); }, OurLayout::CamtSnsAsn},
      {"our CAMT.053, variant 6 (the general forms)", Writer::Camt, [&] { return camt(6); }, OurLayout::CamtGeneral},
      {"our CAMT.053, no bank chosen", Writer::Camt, [&] { return camt(99); }, OurLayout::CamtNoBankChosen},
      {"our CAMT.053, ABN AMRO, of an account whose last ten characters hold dots", Writer::Camt,
       [&] {
         // The account 2121.21.211 has eleven characters, and its last ten are 121.21.211, with
         // dots of their own. The name then reads 121.21.211.2026-03-05, in which the dot before
         // the day is the third. Taking the name apart at its first dot would leave 121 as the
         // account and lose a file of ours.
         std::string t = replaced(camt(2), "<MsgId>9007547034.2026-03-05", "<MsgId>121.21.211.2026-03-05");
         // The statement's name is changed in a step of its own. "<Id>" with its bracket doesn't
         // occur within "<MsgId>", so this finds the statement's and not the message's.
         t = replaced(t, "<Id>9007547034.2026-03-05", "<Id>121.21.211.2026-03-05");
         // An account that isn't an IBAN stands in an Othr element with an Id one tab deeper,
         // three lines where the IBAN took one. The search text carries its tabs so that the new
         // lines replace the whole indent and set their own. The row further down with 2121.21.212
         // is this one with the last digit changed, and is the bank's.
         return replaced(t, "\t\t\t\t\t<IBAN>BE68539007547034</IBAN>",
                         "\t\t\t\t\t<Othr>\r\n\t\t\t\t\t\t<Id>2121.21.211</Id>\r\n\t\t\t\t\t</Othr>");
       },
       OurLayout::CamtAbnAmro},
      {"our CAMT.053, SNS/ASN, of an IBAN of 31 characters", Writer::Camt, snsOfALongIban, OurLayout::CamtSnsAsn},
      {"our CAMT.053, SNS/ASN, of a data set that names no account", Writer::Camt,
       [&] { return replaced(camt(5), "<MsgId>BE68539007547034.2026-03-05", "<MsgId>.2026-03-05"); },
       OurLayout::CamtSnsAsn},
      {"our CAMT.053, Swiss (SPS 1.7)", Writer::Camt, [&] { return camt(4); }, OurLayout::CamtSwiss17},
      {"our CAMT.053, Triodos", Writer::Camt, [&] { return camt(7); }, OurLayout::CamtTriodos},
      {"our CAMT.053, Swiss (SPS 2.0)", Writer::Camt, [&] { return camt(66); }, OurLayout::CamtSwiss20},
      {"our CAMT.053, ABN AMRO, of a data set that names no account", Writer::Camt,
       camtWith(2, "<MsgId>9007547034.2026-03-05", "<MsgId>.2026-03-05"), OurLayout::CamtAbnAmro},
      {"our CAMT.053, no bank chosen, of an entry without a direction", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">100.00</Amt>\r\n\t\t\t\t<CdtDbtInd>CRDT</CdtDbtInd>",
                "<Amt Ccy=\"EUR\">100.00</Amt>\r\n\t\t\t\t<CdtDbtInd></CdtDbtInd>"),
       OurLayout::CamtNoBankChosen},
      {"our CAMT.053, ING, written west of Greenwich", Writer::Camt,
       [&] { return tallymar::replaceAll(camt(1), "+01:00</CreDtTm>", "-05:00</CreDtTm>"); }, OurLayout::CamtIng},
      // The writer cuts a stored identification to 35 characters, one "&amp;" among them.
      {"our CAMT.053, the general forms, of stored identifications of 35 characters", Writer::Camt,
       [&] {
         // "A&amp;B" stands for the three stored characters A&B, which with 32 ones make the 35
         // that the cut allows. In the file the same name takes 39 characters, so a width counted
         // before the escape is undone would turn away a file our writer does write.
         const std::string t = replaced(camt(6), "<MsgId>MSG-2024-001", "<MsgId>A&amp;B" + std::string(32, '1'));
         // The statement's name is brought to the same bound as the message's: B&C and 32 twos are
         // 35 characters stored and 39 in the file. The "<" closes the search text so that only an
         // Id of exactly B-2 matches.
         return replaced(t, "<Id>B-2<", "<Id>B&amp;C" + std::string(32, '2') + "<");
       },
       OurLayout::CamtGeneral},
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
         // The transactions still run on by one, in five digits with their zeros, so only the
         // start is off. Our writer numbers a file from 00001, while a bank that goes on from an
         // earlier download may start anywhere.
         std::string t = ofx();
         // The highest number has to go first. `replaced` takes the first match, so going upwards
         // 00001 would become 00002, then be found again as the first 00002 and made 00003, and
         // end as 00005 in front of 00002, 00003 and 00004. Going down, each new number has just
         // been freed by the step before. The file would be refused either way, but for numbers
         // out of order instead of for their start.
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
      {"OFX, cut inside its last tag", Writer::Ofx, ofxWith("</OFX>", "</OF"), OurLayout::None},
      {"OFX, the server's time as a day alone", Writer::Ofx, ofxWith("<DTSERVER>20240305090702", "<DTSERVER>20240305"),
       OurLayout::None},
      {"OFX, the server's time with a letter", Writer::Ofx,
       ofxWith("<DTSERVER>20240305090702", "<DTSERVER>2024030509070Z"), OurLayout::None},
      {"OFX, a list's start of a two-digit year", Writer::Ofx, ofxWith("<DTSTART>20240301120000", "<DTSTART>240301120000"),
       OurLayout::None},
      {"OFX, a transaction posted at midnight", Writer::Ofx,
       ofxWith("<DTPOSTED>20240302120000\r\n            <DTAVAIL>20240302120000",
               "<DTPOSTED>20240302000000\r\n            <DTAVAIL>20240302000000"),
       OurLayout::None},
      {"OFX, a transaction available the day after it was posted", Writer::Ofx,
       ofxWith("<DTAVAIL>20240302120000", "<DTAVAIL>20240303120000"), OurLayout::None},
      {"OFX, a deposit of the bank's own type", Writer::Ofx, ofxWith("<TRNTYPE>CREDIT", "<TRNTYPE>DEP"), OurLayout::None},
      {"OFX, an amount with a decimal comma", Writer::Ofx, ofxWith("<TRNAMT>-12.50", "<TRNAMT>-12,50"), OurLayout::None},
      {"OFX, an amount with a point and no decimals", Writer::Ofx, ofxWith("<TRNAMT>-12.50", "<TRNAMT>-12."),
       OurLayout::None},
      {"OFX, an amount without the digits before its point", Writer::Ofx, ofxWith("<TRNAMT>-12.50", "<TRNAMT>-.50"),
       OurLayout::None},
      {"OFX, FITIDs of six digits from 000001", Writer::Ofx,
       [&] { return tallymar::replaceAll(ofx(), "<FITID>0000", "<FITID>00000"); }, OurLayout::None},
      {"OFX, a FITID of twenty digits", Writer::Ofx, ofxWith("<FITID>00001", "<FITID>18446744073709551617"),
       OurLayout::None},
      {"OFX, a transaction with a check number", Writer::Ofx,
       ofxWith("<FITID>00001", "<FITID>00001\r\n<CHECKNUM>17"), OurLayout::None},
      {"OFX, a transaction of a check number and no name", Writer::Ofx, ofxWith("<NAME>Bank", "<CHECKNUM>17"),
       OurLayout::None},
      {"OFX, a memo before the name", Writer::Ofx,
       ofxWith("<NAME>A&amp;B &lt;Co&gt;\r\n            <MEMO>NL02RABO0123456789 Factuur 17",
               "<MEMO>NL02RABO0123456789 Factuur 17\r\n<NAME>A&amp;B &lt;Co&gt;"),
       OurLayout::None},
      {"OFX, a transaction with two memos", Writer::Ofx,
       ofxWith("<MEMO>NL02RABO0123456789 Factuur 17", "<MEMO>NL02RABO0123456789\r\n<MEMO>Factuur 17"), OurLayout::None},
      {"OFX, a transaction list closed by another tag", Writer::Ofx, ofxWith("</BANKTRANLIST>", "</INVTRANLIST>"),
       OurLayout::None},
      {"OFX, the bank's messages closed by another tag", Writer::Ofx,
       ofxWith("</BANKMSGSRSV1>", "</CREDITCARDMSGSRSV1>"), OurLayout::None},
      {"OFX, the server's time with a colon among its digits", Writer::Ofx,
       ofxWith("<DTSERVER>20240305090702", "<DTSERVER>2024030509:702"), OurLayout::None},
      {"OFX, the server's time beginning with a letter", Writer::Ofx,
       ofxWith("<DTSERVER>20240305090702", "<DTSERVER>X0240305090702"), OurLayout::None},
      {"OFX, a FITID of other characters than digits", Writer::Ofx, ofxWith("<FITID>00001", "<FITID>000/;"),
       OurLayout::None},
      {"OFX, a FITID of nineteen digits", Writer::Ofx, ofxWith("<FITID>00001", "<FITID>9999999999999999999"),
       OurLayout::None},
      {"OFX, a second OFX behind ours", Writer::Ofx, [&] { return ofx() + ofx(); }, OurLayout::None},
      {"OFX, a transaction with the bank's own id before its type", Writer::Ofx,
       ofxWith("<TRNTYPE>DEBIT", "<SRVRTID>17\r\n<TRNTYPE>DEBIT"), OurLayout::None},
      {"OFX, a transaction with a user date before its posting", Writer::Ofx,
       ofxWith("<DTPOSTED>20240302120000", "<DTUSER>20240302\r\n<DTPOSTED>20240302120000"), OurLayout::None},
      {"OFX, a transaction with a user date before its amount", Writer::Ofx,
       ofxWith("<TRNAMT>-12.50", "<DTUSER>20240302\r\n<TRNAMT>-12.50"), OurLayout::None},
      {"OFX, a debit's amount written twice, first without its sign", Writer::Ofx,
       ofxWith("<TRNAMT>-12.50", "<TRNAMT>12.50\r\n<TRNAMT>-12.50"), OurLayout::None},
      // Tags as our writer never writes them: in lower case, or not closed.
      {"OFX, an availability's tag in lower case", Writer::Ofx,
       ofxWith("<DTAVAIL>20240302120000", "<dtavail>20240302120000"), OurLayout::None},
      {"OFX, a FITID's tag in lower case", Writer::Ofx, ofxWith("<FITID>00001", "<fitid>00001"), OurLayout::None},
      {"OFX, an availability's tag not closed", Writer::Ofx,
       ofxWith("<DTAVAIL>20240302120000", "<DTAVAIL 20240302120000"), OurLayout::None},
      {"OFX, a FITID's tag not closed", Writer::Ofx, ofxWith("<FITID>00001", "<FITID 00001"), OurLayout::None},
      {"OFX, a name's tag not closed", Writer::Ofx, ofxWith("<NAME>A&amp;B", "<NAME A&amp;B"), OurLayout::None},
      {"OFX, a memo's tag not closed", Writer::Ofx, ofxWith("<MEMO>NL02RABO", "<MEMO NL02RABO"), OurLayout::None},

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
      {"MT940, ING's header under a running reference", Writer::Mt940,
       mt940With(1, ":20:P240305000000001", ":20:P240305000000002"), OurLayout::None},
      {"MT940, ING's header dated by each statement's own day", Writer::Mt940,
       mt940With(1, ":20:P240305000000001", ":20:P240302000000001"), OurLayout::None},
      {"MT940, ING's header with a reference a digit longer", Writer::Mt940,
       mt940With(1, ":20:P240305000000001", ":20:P2403050000000001"), OurLayout::None},
      {"MT940, ING's header under another letter", Writer::Mt940,
       mt940With(1, ":20:P240305000000001", ":20:S240305000000001"), OurLayout::None},
      {"MT940, ING's header of a day with dashes", Writer::Mt940,
       mt940With(1, ":20:P240305000000001", ":20:P24-3-5000000001"), OurLayout::None},
      {"MT940, ING statement numbers that skip", Writer::Mt940, mt940With(1, ":28:00042", ":28:00044"), OurLayout::None},
      {"MT940, ING statement numbers from 00000 that skip", Writer::Mt940, mt940With(1, ":28:00041", ":28:00000"),
       OurLayout::None},
      {"MT940, ING statement numbers not padded", Writer::Mt940, mt940With(1, ":28:00041", ":28:41"), OurLayout::None},
      {"MT940, an ING statement number of twenty digits", Writer::Mt940,
       mt940With(1, ":28:00041", ":28:12345678901234567890"), OurLayout::None},
      {"MT940, one ING statement numbered with a letter", Writer::Mt940,
       [&] {
         // The letter stands in the last of the five places, so the width is right and only the
         // digits are not.
         const std::string t = replaced(mt940(1), ":28:00041", ":28:0004A");
         // Only the first statement is kept, so there is no next number for this one to be
         // compared with: the letter has to be noticed by itself, and not by way of a run that
         // fails to go on. The search for "{1:" starts at 1 so as to pass over a block that opens
         // the file at 0 and stop at the next statement's.
         return t.substr(0, t.find("{1:", 1));
       },
       OurLayout::None},
      {"MT940, ING references of a direct debit", Writer::Mt940,
       mt940With(1, "NTRFNONREF//24030100000001", "NDDTNONREF//24030100000001"), OurLayout::None},
      {"MT940, an ING reference of another day than its entry's", Writer::Mt940,
       mt940With(1, "NTRFNONREF//24030100000001", "NTRFNONREF//24030200000001"), OurLayout::None},
      {"MT940, an ING reference of a blank year", Writer::Mt940,
       mt940With(1, "NTRFNONREF//24030100000001", "NTRFNONREF//  030100000001"), OurLayout::None},
      {"MT940, an ING reference cut short", Writer::Mt940, mt940With(1, "NTRFNONREF//24030100000001", "NTRFNONREF//2"),
       OurLayout::None},
      {"MT940, ING's available balance under the forward balance's tag", Writer::Mt940,
       mt940With(1, ":64:D240302EUR24,80", ":65:D240302EUR24,80"), OurLayout::None},
      {"MT940, ING's available balance other than the closing balance", Writer::Mt940,
       mt940With(1, ":64:D240302EUR24,80", ":64:D240302EUR20,00"), OurLayout::None},
      {"MT940, ING's sum of another debit count", Writer::Mt940, mt940With(1, ":86:/SUM/1/1/", ":86:/SUM/2/1/"),
       OurLayout::None},
      {"MT940, ING's sum of another credit count", Writer::Mt940, mt940With(1, ":86:/SUM/1/1/", ":86:/SUM/1/2/"),
       OurLayout::None},
      {"MT940, ING's sum under another code", Writer::Mt940, mt940With(1, ":86:/SUM/1/0/", ":86:/TOT/1/0/"),
       OurLayout::None},
      {"MT940, ING's sum without its last slash", Writer::Mt940,
       mt940With(1, ":86:/SUM/1/0/12,50/0,00/", ":86:/SUM/1/0/12,50/0,00"), OurLayout::None},
      {"MT940, ING's sum with a fifth field", Writer::Mt940,
       mt940With(1, ":86:/SUM/1/0/12,50/0,00/", ":86:/SUM/1/0/12,50/0,00/EUR/"), OurLayout::None},
      {"MT940, ING's sum of the debits with a decimal point", Writer::Mt940,
       mt940With(1, ":86:/SUM/1/0/12,50/0,00/", ":86:/SUM/1/0/12.50/0,00/"), OurLayout::None},
      {"MT940, ING's sum of the credits with a decimal point", Writer::Mt940,
       mt940With(1, ":86:/SUM/1/0/12,50/0,00/", ":86:/SUM/1/0/12,50/0.00/"), OurLayout::None},
      {"MT940, a line of text beginning as structure does", Writer::Mt940,
       mt940With(1, "\r\nd, factuur 2024-0042", "\r\n-d, factuur 2024-0042"), OurLayout::None},
      {"MT940, ABN AMRO's statement of a second page", Writer::Mt940, mt940With(2, ":28:00041/1", ":28:00041/2"),
       OurLayout::None},
      {"MT940, ABN AMRO statement numbers that skip", Writer::Mt940, mt940With(2, ":28:00042/1", ":28:00044/1"),
       OurLayout::None},
      {"MT940, an intermediate opening balance", Writer::Mt940,
       mt940With(2, ":60F:D240301EUR12,30", ":60M:D240301EUR12,30"), OurLayout::None},
      {"MT940, an intermediate closing balance", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62M:D240302EUR24,80"), OurLayout::None},
      {"MT940, a balance marked in lower case", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:d240302EUR24,80"), OurLayout::None},
      {"MT940, a balance of a blank day", Writer::Mt940, mt940With(2, ":62F:D240302EUR24,80", ":62F:D      EUR24,80"),
       OurLayout::None},
      {"MT940, a balance cut short", Writer::Mt940, mt940With(2, ":62F:D240302EUR24,80", ":62F:D24030"),
       OurLayout::None},
      {"MT940, a balance's currency in lower case", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302eur24,80"), OurLayout::None},
      {"MT940, a balance with a minus", Writer::Mt940, mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302EUR-24,80"),
       OurLayout::None},
      {"MT940, a balance with a decimal point", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302EUR24.80"), OurLayout::None},
      {"MT940, a balance without its comma", Writer::Mt940, mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302EUR2480"),
       OurLayout::None},
      {"MT940, a statement line without its entry day", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF", ":61:240302    D12,50N526NONREF"), OurLayout::None},
      {"MT940, a statement line marked in lower case", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF", ":61:2403020301d12,50N526NONREF"), OurLayout::None},
      {"MT940, a statement line without its amount", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF", ":61:2403020301DN526NONREF"), OurLayout::None},
      {"MT940, Rabobank's header of a four-digit year", Writer::Mt940, mt940With(3, ":20:940S240302", ":20:940S20240302"),
       OurLayout::None},
      {"MT940, Rabobank's header of another message type", Writer::Mt940,
       mt940With(3, ":20:940S240302", ":20:942S240302"), OurLayout::None},
      {"MT940, Rabobank's header of a reference in letters", Writer::Mt940,
       mt940With(3, ":20:940S240302", ":20:940SMAART2"), OurLayout::None},
      {"MT940, Rabobank's account line with the bank's BIC", Writer::Mt940,
       mt940With(3, ":25:NL20INGB0001234567 EUR", ":25P:NL20INGB0001234567 RABONL2U"), OurLayout::None},
      {"MT940, Rabobank's account with its currency joined", Writer::Mt940,
       mt940With(3, ":25:NL20INGB0001234567 EUR", ":25:NL20INGB0001234567EUR"), OurLayout::None},
      {"MT940, Rabobank's statement number under ING's tag", Writer::Mt940, mt940With(3, ":28C:041", ":28:0041"),
       OurLayout::None},
      {"MT940, Rabobank statement numbers that skip", Writer::Mt940, mt940With(3, ":28C:042", ":28C:044"),
       OurLayout::None},
      {"MT940, Rabobank's balance without its zeros", Writer::Mt940,
       mt940With(3, ":60F:D240301EUR000000000012,30", ":60F:D240301EUR12,30"), OurLayout::None},
      {"MT940, Rabobank's amount without its zeros", Writer::Mt940,
       mt940With(3, ":61:2403020301D000000000012,50N035NONREF", ":61:2403020301D12,50N035NONREF"), OurLayout::None},
      {"MT940, Rabobank's counter party named on a line of its own", Writer::Mt940,
       mt940With(3, "NL02RABO0123456789\r\n:86:", "NL02RABO0123456789\r\nA&B Co\r\n:86:"), OurLayout::None},
      {"MT940, our Rabobank statements with one of no bank's layout behind them", Writer::Mt940,
       [&] { return mt940(3) + "\r\n" + mt940(99); }, OurLayout::None},
      {"MT940, Pofichb's line of the last century", Writer::Mt940,
       mt940With(4, "202403010005000303F0C7U000000000", "192403010005000303F0C7U000000000"), OurLayout::None},
      {"MT940, Pofichb's line of a blank day", Writer::Mt940,
       mt940With(4, "202403010005000303F0C7U000000000", "20      0005000303F0C7U000000000"), OurLayout::None},
      {"MT940, Pofichb's line of the bank's own codes", Writer::Mt940,
       mt940With(4, "202403010005000303F0C7U000000000", "202403010005000303F0C7U000000001"), OurLayout::None},
      {"MT940, Pofichb's line cut short", Writer::Mt940, mt940With(4, "202403010005000303F0C7U000000000", "2024"),
       OurLayout::None},
      {"MT940, SNS's counter party on two lines", Writer::Mt940,
       mt940With(5, "A&B <Co>\r\n:86:", "A&B <Co>\r\nAmsterdam\r\n:86:"), OurLayout::None},
      {"MT940, a line of text beginning with the end-of-file mark", Writer::Mt940,
       mt940With(1, "\r\nd, factuur 2024-0042", "\r\n\x1A" "d, factuur 2024-0042"), OurLayout::None},
      {"MT940, ING's statement number under another tag", Writer::Mt940, mt940With(1, ":28:00041", ":21:00041"),
       OurLayout::None},
      {"MT940, ABN AMRO's statement number under another tag", Writer::Mt940, mt940With(2, ":28:00041/1", ":21:00041/1"),
       OurLayout::None},
      {"MT940, a related reference before the opening balance", Writer::Mt940,
       mt940With(2, ":60F:D240301EUR12,30", ":21:NONREF\r\n:60F:D240301EUR12,30"), OurLayout::None},
      {"MT940, a closing balance of an amount longer than any of ours", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302EUR" + std::string(34, '0') + "24,80"), OurLayout::None},
      {"MT940, cut inside a statement line", Writer::Mt940,
       [&] {
         // The cut leaves the tag ":61:" and the four characters behind it, as the text ends eight
         // characters from where the first tag starts. The torn line goes over as the last one,
         // without a line end. It tests a line too short for the fields expected in it, at the
         // very end of the file, where no later line can give it away.
         const std::string t = mt940(2);
         return t.substr(0, t.find(":61:") + 8);
       },
       OurLayout::None},

      {"MT940, our statements behind a line of a bank's", Writer::Mt940,
       [&] { return "{1:F01RABONL2UXXXX0000000000}\r\n" + mt940(2); }, OurLayout::None},
      {"MT940, ING's account under the tag of an account and its bank", Writer::Mt940,
       mt940With(1, ":25:NL20INGB0001234567EUR", ":25P:NL20INGB0001234567EUR"), OurLayout::None},
      {"MT940, ABN AMRO's account under the tag of an account and its bank", Writer::Mt940,
       mt940With(2, ":25:NL20INGB0001234567", ":25P:NL20INGB0001234567"), OurLayout::None},
      {"MT940, SNS's account under the tag of an account and its bank", Writer::Mt940,
       mt940With(5, ":25:NL20INGB0001234567", ":25P:NL20INGB0001234567"), OurLayout::None},
      // Tags of ours with another character where their colon stands.
      {"MT940, ING's statement number under a tag without its colon", Writer::Mt940,
       mt940With(1, ":28:00041", ":28/00041"), OurLayout::None},
      {"MT940, ABN AMRO's statement number under a tag without its colon", Writer::Mt940,
       mt940With(2, ":28:00041/1", ":28/00041/1"), OurLayout::None},
      {"MT940, Rabobank's statement number under a tag without its colon", Writer::Mt940,
       mt940With(3, ":28C:041", ":28C/041"), OurLayout::None},
      {"MT940, SNS's statement number under a tag without its colon", Writer::Mt940, mt940With(5, ":28C:1", ":28C/1"),
       OurLayout::None},
      {"MT940, a statement line under a tag without its colon", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF", ":61/2403020301D12,50N526NONREF"), OurLayout::None},
      {"MT940, ABN AMRO's information under a tag without its colon", Writer::Mt940,
       mt940With(2, ":86:NL02RABO0123456789", ":86/NL02RABO0123456789"), OurLayout::None},
      {"MT940, ING's information under a code without its slash", Writer::Mt940,
       mt940With(1, ":86:/CNTP/", ":86:/CNTP:"), OurLayout::None},
      {"MT940, ABN AMRO's structured information under an IBAN code without its slash", Writer::Mt940,
       mt940With(6, "/IBAN/NL02RABO0123456789", "/IBAN:NL02RABO0123456789"), OurLayout::None},
      {"MT940, Rabobank's information under a name code without its slash", Writer::Mt940,
       mt940With(3, ":86:/BENM//NAME/A&B", ":86:/BENM//NAME:A&B"), OurLayout::None},
      {"MT940, ING's sum under a code without its slash", Writer::Mt940, mt940With(1, ":86:/SUM/1/0/", ":86:/SUM:1/0/"),
       OurLayout::None},
      {"MT940, an ING statement number of nineteen digits", Writer::Mt940,
       mt940With(1, ":28:00041", ":28:9999999999999999999"), OurLayout::None},
      {"MT940, a balance of a minus and no currency", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302-24,80"), OurLayout::None},
      {"MT940, a balance's currency with a bracket", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":62F:D240302EU[24,80"), OurLayout::None},
      {"MT940, an available balance before the closing balance", Writer::Mt940,
       mt940With(2, ":62F:D240302EUR24,80", ":64:D240302EUR24,80\r\n:62F:D240302EUR24,80"), OurLayout::None},
      // A statement line of a bank's before one of ours.
      {"MT940, a statement line cut short before a whole one", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF", ":61:2403\r\n:61:2403020301D12,50N526NONREF"), OurLayout::None},
      {"MT940, a statement line without its entry day before a whole one", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF",
                 ":61:240302    D12,50N526NONREF\r\n:61:2403020301D12,50N526NONREF"),
       OurLayout::None},
      {"MT940, a statement line of a decimal point before a whole one", Writer::Mt940,
       mt940With(2, ":61:2403020301D12,50N526NONREF",
                 ":61:2403020301D12.50N526NONREF\r\n:61:2403020301D12,50N526NONREF"),
       OurLayout::None},
      {"MT940, an ING reference behind one slash", Writer::Mt940,
       mt940With(1, "NTRFNONREF//24030100000001", "NTRFNONREF/-24030100000001"), OurLayout::None},
      {"MT940, an ING reference of a year with a blank", Writer::Mt940,
       mt940With(1, "NTRFNONREF//24030100000001", "NTRFNONREF// 4030100000001"), OurLayout::None},
      {"MT940, SNS's debit of another code", Writer::Mt940, mt940With(5, "D12,50NIOB", "D12,50NIOC"), OurLayout::None},
      {"MT940, SNS's credit of another code", Writer::Mt940,
       [&] { return replaced(mt940(5), "NOVB", "NOVC"); }, OurLayout::None},

      // CAMT.053: references of our widths running from 1 in a bank's message, and
      // our output with one element or value of a bank's.
      {"CAMT.053, a bank's references of ABN AMRO's width from 1", Writer::Camt,
       [] {
         // The references have the width and the start that ours have, so these can't be what
         // settles it. The message around them is a bank's, made by the test support and not by
         // our writers, and that must be enough for None.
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
         // The message's time and the statement's are the same text, and the message's comes first
         // in the file. The search text therefore begins at the sequence number, which stands in
         // the statement, so that the statement's time is the one changed. The message keeps
         // 07:08:09 while the statement says 06:00:00: each is a good time, but one run of our
         // writer gives both the same.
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
      // The lines of the file as our writer never writes them.
      {"CAMT.053, our elements under a bank's Document element", Writer::Camt,
       camtWith(99, "<Document xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" ",
                "<Document "),
       OurLayout::None},
      {"CAMT.053, an element closed at another depth", Writer::Camt, camtWith(99, "\r\n\t\t\t</Acct>", "\r\n\t\t</Acct>"),
       OurLayout::None},
      {"CAMT.053, an element at another depth", Writer::Camt,
       camtWith(99, "\r\n\t\t\t\t<Ccy>EUR</Ccy>", "\r\n\t\t\t\t\t<Ccy>EUR</Ccy>"), OurLayout::None},
      {"CAMT.053, a bank transaction code in the details", Writer::Camt,
       camtWith(99, "<TxDtls>\r\n\t\t\t\t\t\t<Refs>", "<TxDtls>\r\n\t\t\t\t\t\t<BkTxCd>\r\n\t\t\t\t\t\t</BkTxCd>\r\n\t\t\t\t\t\t<Refs>"),
       OurLayout::None},
      {"CAMT.053, an entry's value day before its booking day", Writer::Camt,
       camtWith(99, "<BookgDt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</BookgDt>\r\n\t\t\t\t<ValDt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</ValDt>",
                "<ValDt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</ValDt>\r\n\t\t\t\t<BookgDt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</BookgDt>"),
       OurLayout::None},
      {"CAMT.053, a remittance of two unstructured lines", Writer::Camt,
       camtWith(1, "<Ustrd>Factuur 2024-001 &apos;maart&apos;</Ustrd>",
                "<Ustrd>Factuur 2024-001</Ustrd>\r\n\t\t\t\t\t\t\t<Ustrd>&apos;maart&apos;</Ustrd>"),
       OurLayout::None},
      {"CAMT.053, texts over two lines (ours writes a line break as \"&#xA;\")", Writer::Camt,
       camtWith(1, "<Ustrd>Termijn maart", "<Ustrd>Termijn\r\nmaart"), OurLayout::None},
      {"CAMT.053, an element of the bank's we never write", Writer::Camt,
       camtWith(99, "\t\t\t\t\t\t</RltdPties>", "\t\t\t\t\t\t</RltdPties>\r\n\t\t\t\t\t\t<XchgRate>1.1</XchgRate>"),
       OurLayout::None},
      {"CAMT.053, a currency on a sum", Writer::Camt, camtWith(99, "<Sum>7.25</Sum>", "<Sum Ccy=\"EUR\">7.25</Sum>"),
       OurLayout::None},
      // An element of ours where our writer never writes it.
      {"CAMT.053, a balance in the document", Writer::Camt, camtBeside(99, "</BkToCstmrStmt>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the message", Writer::Camt, camtBeside(99, "</GrpHdr>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the group header", Writer::Camt, camtBeside(99, "<MsgId>MSG-2024-001</MsgId>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the pagination", Writer::Camt, camtBeside(2, "<PgNb>1</PgNb>", "Bal"), OurLayout::None},
      {"CAMT.053, a total per code in a statement", Writer::Camt, camtBeside(3, "<Id>CAMT05300000000000000001</Id>", "TtlNtriesPerBkTxCd"), OurLayout::None},
      {"CAMT.053, a balance in a period", Writer::Camt, camtBeside(1, "<FrDtTm>2024-03-04T00:00:00</FrDtTm>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an account", Writer::Camt, camtBeside(99, "\t\t\t\t</Id>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an account's identification", Writer::Camt, camtBeside(99, "<IBAN>BE68539007547034</IBAN>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an account's type", Writer::Camt, camtBeside(99, "<Cd>CACC</Cd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a balance's type", Writer::Camt, camtBeside(99, "</CdOrPrtry>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a party's account's type", Writer::Camt, camtBeside(99, "<Prtry>General</Prtry>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a party", Writer::Camt, camtBeside(99, "Générale</Nm>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a servicer", Writer::Camt, camtBeside(1, "</FinInstnId>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a servicer's institution", Writer::Camt, camtBeside(1, "<BIC>INGBNL2A</BIC>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a balance", Writer::Camt, camtBeside(99, "<Cd>PRCD</Cd>\r\n\t\t\t\t\t</CdOrPrtry>\r\n\t\t\t\t</Tp>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a balance's code", Writer::Camt, camtBeside(99, "<Cd>PRCD</Cd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a balance's day", Writer::Camt, camtBeside(99, "<Dt>2024-03-04</Dt>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the summary", Writer::Camt, camtBeside(99, "</TtlNtries>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the summary's total", Writer::Camt, camtBeside(99, "<NbOfNtries>1</NbOfNtries>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a total per code", Writer::Camt, camtBeside(3, "<TtlNtriesPerBkTxCd>\r\n\t\t\t\t\t<NbOfNtries>1</NbOfNtries>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry", Writer::Camt, camtBeside(99, "<NtryRef>REF-B1</NtryRef>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry's code", Writer::Camt, camtBeside(1, "</Domn>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry's domain", Writer::Camt, camtBeside(1, "<Cd>PMNT</Cd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry's family", Writer::Camt, camtBeside(1, "<Fmly>\r\n\t\t\t\t\t\t\t<Cd>ICDT</Cd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry's proprietary code", Writer::Camt, camtBeside(1, "<Cd>00100</Cd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an entry's details", Writer::Camt, camtBeside(99, "</TxDtls>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an account's other identification", Writer::Camt,
       camtWith(99, "\t\t\t\t\t<IBAN>BE68539007547034</IBAN>",
                "\t\t\t\t\t<Othr>\r\n\t\t\t\t\t\t<Id>BE68539007547034</Id>\r\n\t\t\t\t\t\t<Bal>\r\n\t\t\t\t\t\t</Bal>\r\n"
                "\t\t\t\t\t</Othr>"),
       OurLayout::None},
      {"CAMT.053, a balance in a transaction's details", Writer::Camt, camtBeside(1, "</Refs>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a transaction's references", Writer::Camt,
       camtWith(1, "<Refs>\r\n\t\t\t\t\t\t\t<EndToEndId>",
                "<Refs>\r\n\t\t\t\t\t\t\t<Bal>\r\n\t\t\t\t\t\t\t</Bal>\r\n\t\t\t\t\t\t\t<EndToEndId>"),
       OurLayout::None},
      {"CAMT.053, a balance in the related parties", Writer::Camt, camtBeside(99, "</Cdtr>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in a party's account", Writer::Camt,
       camtBeside(99, "<IBAN>FR1420041010050500013M02606</IBAN>\r\n\t\t\t\t\t\t\t\t</Id>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in the related agents", Writer::Camt,
       camtBeside(99, "<RltdAgts>\r\n\t\t\t\t\t\t\t<DbtrAgt>\r\n\t\t\t\t\t\t\t\t<FinInstnId>\r\n\t\t\t\t\t\t\t\t\t<BIC>INGBNL2A</BIC>\r\n"
                      "\t\t\t\t\t\t\t\t</FinInstnId>\r\n\t\t\t\t\t\t\t</DbtrAgt>",
                  "Bal"),
       OurLayout::None},
      {"CAMT.053, a balance in a remittance", Writer::Camt,
       camtBeside(1, "<Ustrd>Factuur 2024-001 &apos;maart&apos;</Ustrd>", "Bal"), OurLayout::None},
      {"CAMT.053, a balance in an account's currency", Writer::Camt,
       camtWith(99, "\t\t\t\t<Ccy>EUR</Ccy>", "\t\t\t\t<Ccy>\r\n\t\t\t\t\t<Bal>\r\n\t\t\t\t\t</Bal>\r\n\t\t\t\t</Ccy>"),
       OurLayout::None},
      {"CAMT.053, a currency in the group header", Writer::Camt,
       camtWith(99, "<MsgId>MSG-2024-001</MsgId>\r\n", "<MsgId>MSG-2024-001</MsgId>\r\n\t\t\t<Ccy>EUR</Ccy>\r\n"),
       OurLayout::None},
      {"CAMT.053, a closing tag of an element not open", Writer::Camt,
       camtWith(99, "\r\n\t\t\t</Acct>", "\r\n\t\t\t</Ccy>\r\n\t\t\t</Acct>"), OurLayout::None},
      {"CAMT.053, the group header closed before its time and again after it", Writer::Camt,
       camtWith(99, "<MsgId>MSG-2024-001</MsgId>\r\n", "<MsgId>MSG-2024-001</MsgId>\r\n\t\t</GrpHdr>\r\n"),
       OurLayout::None},
      {"CAMT.053, an element opened with a blank behind it", Writer::Camt,
       camtWith(99, "\t\t\t<Acct>\r\n", "\t\t\t<Acct> \r\n"), OurLayout::None},
      {"CAMT.053, an element opened with a comment behind it", Writer::Camt,
       camtWith(99, "\t\t\t<Acct>\r\n", "\t\t\t<Acct><!-- ours -->\r\n"), OurLayout::None},
      {"CAMT.053, a party's account without its type", Writer::Camt,
       camtWith(99, "\t\t\t\t\t\t\t\t<Tp>\r\n\t\t\t\t\t\t\t\t\t<Prtry>General</Prtry>\r\n\t\t\t\t\t\t\t\t</Tp>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, a count of entries of nineteen digits", Writer::Camt,
       camtWith(99, "<NbOfNtries>1</NbOfNtries>", "<NbOfNtries>9999999999999999999</NbOfNtries>"), OurLayout::None},
      {"CAMT.053, our file behind a megabyte of blanks on its first line", Writer::Camt,
       [&] { return std::string(257 * 4096, ' ') + camt(99); }, OurLayout::None},
      // Tags our writer never writes.
      {"CAMT.053, a tag begun by another character", Writer::Camt,
       camtWith(99, "\t\t\t\t<Ccy>EUR</Ccy>", "\t\t\t\t(Ccy>EUR</Ccy>"), OurLayout::None},
      {"CAMT.053, a closing tag ended by another character", Writer::Camt,
       camtWith(99, "\r\n\t\t\t</Acct>", "\r\n\t\t\t</Acct)"), OurLayout::None},
      {"CAMT.053, an element closed under another's name", Writer::Camt,
       camtWith(99, "\r\n\t\t\t</Acct>", "\r\n\t\t\t</Bal>"), OurLayout::None},
      {"CAMT.053, a text closed by another element's tag", Writer::Camt,
       camtWith(99, "<Ccy>EUR</Ccy>", "<Ccy>EUR</Amt>"), OurLayout::None},
      {"CAMT.053, a text closed by another bracket", Writer::Camt, camtWith(99, "<Ccy>EUR</Ccy>", "<Ccy>EUR<!Ccy>"),
       OurLayout::None},
      {"CAMT.053, a text's closing tag ended by another character", Writer::Camt,
       camtWith(99, "<Ccy>EUR</Ccy>", "<Ccy>EUR</Ccy)"), OurLayout::None},
      {"CAMT.053, an amount of an empty currency", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">7.25</Amt>", "<Amt Ccy=\"\">7.25</Amt>"), OurLayout::None},
      {"CAMT.053, an amount's currency of one quote", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">7.25</Amt>", "<Amt Ccy=\">7.25</Amt>"), OurLayout::None},
      {"CAMT.053, an element behind the document's end", Writer::Camt, [&] { return camt(99) + "<Ccy>EUR</Ccy>\r\n"; },
       OurLayout::None},
      {"CAMT.053, an entry before the statements", Writer::Camt,
       camtWith(6, "\t<BkToCstmrStmt>", "\t<Ntry>\r\n\t</Ntry>\r\n\t<BkToCstmrStmt>"), OurLayout::None},
      {"CAMT.053, an amount's currency after two blanks", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">7.25</Amt>", "<Amt  Ccy=\"EUR\">7.25</Amt>"), OurLayout::None},
      {"CAMT.053, an amount's currency with a blank behind it", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">7.25</Amt>", "<Amt Ccy=\"EUR\" >7.25</Amt>"), OurLayout::None},
      {"CAMT.053, an amount without its currency", Writer::Camt, camtWith(99, "<Amt Ccy=\"EUR\">7.25</Amt>", "<Amt>7.25</Amt>"),
       OurLayout::None},
      {"CAMT.053, a balance's amount with a minus", Writer::Camt,
       camtWith(99, "<Amt Ccy=\"EUR\">50.00</Amt>", "<Amt Ccy=\"EUR\">-50.00</Amt>"), OurLayout::None},
      {"CAMT.053, a balance's direction in lower case", Writer::Camt,
       camtWith(99, "<CdtDbtInd>DBIT</CdtDbtInd>", "<CdtDbtInd>dbit</CdtDbtInd>"), OurLayout::None},
      {"CAMT.053, a count of entries of twenty digits", Writer::Camt,
       camtWith(99, "<NbOfNtries>1</NbOfNtries>", "<NbOfNtries>12345678901234567890</NbOfNtries>"), OurLayout::None},
      {"CAMT.053, a count of entries with a blank before it", Writer::Camt,
       camtWith(99, "<NbOfNtries>0</NbOfNtries>", "<NbOfNtries> 0</NbOfNtries>"), OurLayout::None},
      {"CAMT.053, a pending entry", Writer::Camt, camtWith(99, "<Sts>BOOK</Sts>", "<Sts>PDNG</Sts>"), OurLayout::None},
      {"CAMT.053, cut before its end", Writer::Camt,
       [&] {
         // The tags that close the message and the document are gone, while all that is left are
         // whole lines of ours.
         const std::string t = camt(99);
         // The tab belongs to the search text so that the cut falls exactly between two lines.
         // Without it the file would end in a lone tab, and could be refused for that and not for
         // its missing end. rfind looks from the back, since the end of the file is what is to be
         // cut off.
         return t.substr(0, t.rfind("\t</BkToCstmrStmt>"));
       },
       OurLayout::None},
      {"CAMT.053, a statement without its account", Writer::Camt,
       camtWith(99, "\t\t\t<Acct>\r\n\t\t\t\t<Id>\r\n\t\t\t\t\t<IBAN>BE68539007547034</IBAN>\r\n\t\t\t\t</Id>\r\n\t\t\t\t<Tp>\r\n"
                    "\t\t\t\t\t<Cd>CACC</Cd>\r\n\t\t\t\t</Tp>\r\n\t\t\t\t<Ccy>EUR</Ccy>\r\n\t\t\t</Acct>\r\n",
                ""),
       OurLayout::None},
      {"CAMT.053, an amount in the details as the Swiss layouts write it", Writer::Camt,
       camtWith(99, "\t\t\t\t\t\t</RltdPties>\r\n\t\t\t\t\t</TxDtls>",
                "\t\t\t\t\t\t</RltdPties>\r\n\t\t\t\t\t\t<Amt Ccy=\"EUR\">7.25</Amt>\r\n\t\t\t\t\t</TxDtls>"),
       OurLayout::None},
      {"CAMT.053, without the message's time", Writer::Camt,
       [&] { return tallymar::replaceAll(camt(99), "\t\t\t<CreDtTm>2026-03-05T07:08:09.000+01:00</CreDtTm>\r\n", ""); },
       OurLayout::None},
      {"CAMT.053, a day with its zone", Writer::Camt, camtWith(99, "<Dt>2024-03-04</Dt>", "<Dt>2024-03-04+01:00</Dt>"),
       OurLayout::None},
      {"CAMT.053, the run's time without its milliseconds and zone", Writer::Camt,
       [&] { return tallymar::replaceAll(camt(1), "T07:08:09.000+01:00", "T07:08:09"); }, OurLayout::None},
      {"CAMT.053, the run's time to the millisecond", Writer::Camt,
       [&] { return tallymar::replaceAll(camt(1), "T07:08:09.000+01:00", "T07:08:09.123+01:00"); }, OurLayout::None},
      {"CAMT.053, a period from eight o'clock", Writer::Camt,
       camtWith(1, "<FrDtTm>2024-03-04T00:00:00", "<FrDtTm>2024-03-04T08:00:00"), OurLayout::None},
      {"CAMT.053, a period to the start of its last day", Writer::Camt,
       camtWith(1, "<ToDtTm>2024-03-05T23:59:59", "<ToDtTm>2024-03-05T00:00:00"), OurLayout::None},
      // Each layout's signature with one trait of a bank's or of another layout.
      {"CAMT.053, ING's message of another day", Writer::Camt,
       camtWith(1, "<MsgId>202603050000000_", "<MsgId>202603040000000_"), OurLayout::None},
      {"CAMT.053, ING's message of a running number", Writer::Camt,
       camtWith(1, "<MsgId>202603050000000_", "<MsgId>202603050000001_"), OurLayout::None},
      {"CAMT.053, ING's message named to the millisecond", Writer::Camt,
       camtWith(1, "_20260305070809000</MsgId>", "_20260305070809123</MsgId>"), OurLayout::None},
      {"CAMT.053, ING's message named to the tenth of a second", Writer::Camt,
       camtWith(1, "_20260305070809000</MsgId>", "_20260305070809100</MsgId>"), OurLayout::None},
      {"CAMT.053, ING's message named a digit longer", Writer::Camt,
       camtWith(1, "_20260305070809000</MsgId>", "_202603050708090000</MsgId>"), OurLayout::None},
      {"CAMT.053, ING's statement named two digits longer", Writer::Camt,
       camtWith(1, "<Id>202603050708090130000001", "<Id>20260305070809000130000001"), OurLayout::None},
      {"CAMT.053, ING's statement named by another time", Writer::Camt,
       camtWith(1, "<Id>202603050708090130000001", "<Id>202603050708100130000001"), OurLayout::None},
      {"CAMT.053, ING's statement of a running number", Writer::Camt,
       camtWith(1, "<Id>202603050708090130000001", "<Id>202603050708090130000002"), OurLayout::None},
      {"CAMT.053, ING's account of another type", Writer::Camt, camtWith(1, "<Cd>CACC</Cd>", "<Cd>SVGS</Cd>"),
       OurLayout::None},
      {"CAMT.053, ING's account without its type", Writer::Camt,
       camtWith(1, "\t\t\t\t<Tp>\r\n\t\t\t\t\t<Cd>CACC</Cd>\r\n\t\t\t\t</Tp>\r\n", ""), OurLayout::None},
      {"CAMT.053, ING's account serviced by another bank", Writer::Camt,
       camtWith(1, "<BIC>INGBNL2A</BIC>", "<BIC>ABNANL2A</BIC>"), OurLayout::None},
      {"CAMT.053, ING's account without its servicer", Writer::Camt,
       camtWith(1, "\t\t\t\t<Svcr>\r\n\t\t\t\t\t<FinInstnId>\r\n\t\t\t\t\t\t<BIC>INGBNL2A</BIC>\r\n\t\t\t\t\t</FinInstnId>\r\n\t\t\t\t</Svcr>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, ING's statement without its period", Writer::Camt,
       camtWith(1, "\t\t\t<FrToDt>\r\n\t\t\t\t<FrDtTm>2024-03-04T00:00:00</FrDtTm>\r\n\t\t\t\t<ToDtTm>2024-03-05T23:59:59</ToDtTm>\r\n\t\t\t</FrToDt>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, ING's balances in another order", Writer::Camt, camtWith(1, "<Cd>PRCD</Cd>", "<Cd>OPBD</Cd>"),
       OurLayout::None},
      {"CAMT.053, ING's statement of one forward balance", Writer::Camt, camtWith(1, "\t\t\t<Bal>\r\n\t\t\t\t<Tp>\r\n\t\t\t\t\t<CdOrPrtry>\r\n\t\t\t\t\t\t<Cd>FWAV</Cd>\r\n\t\t\t\t\t</CdOrPrtry>\r\n\t\t\t\t</Tp>\r\n\t\t\t\t<Amt Ccy=\"EUR\">57.25</Amt>\r\n\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t<Dt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</Dt>\r\n\t\t\t</Bal>\r\n\t\t\t<Bal>\r\n\t\t\t\t<Tp>\r\n\t\t\t\t\t<CdOrPrtry>\r\n\t\t\t\t\t\t<Cd>FWAV</Cd>\r\n\t\t\t\t\t</CdOrPrtry>\r\n\t\t\t\t</Tp>\r\n\t\t\t\t<Amt Ccy=\"EUR\">57.25</Amt>\r\n\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t<Dt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</Dt>\r\n\t\t\t</Bal>\r\n", "\t\t\t<Bal>\r\n\t\t\t\t<Tp>\r\n\t\t\t\t\t<CdOrPrtry>\r\n\t\t\t\t\t\t<Cd>FWAV</Cd>\r\n\t\t\t\t\t</CdOrPrtry>\r\n\t\t\t\t</Tp>\r\n\t\t\t\t<Amt Ccy=\"EUR\">57.25</Amt>\r\n\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t<Dt>\r\n\t\t\t\t\t<Dt>2024-03-05</Dt>\r\n\t\t\t\t</Dt>\r\n\t\t\t</Bal>\r\n"),
       OurLayout::None},
      {"CAMT.053, ING's statement without its summary", Writer::Camt,
       [&] {
         // The summary is taken out by its bounds and not through camtWith, which would need its
         // whole text, with every count and sum, spelled out in the row.
         std::string t = camt(1);
         // The indent and the line end are part of the text, so that they go with the element and
         // the lines on both sides meet as if it had never been there.
         const std::string end = "\t\t\t</TxsSummry>\r\n";
         // `from` is the start of the first summary's line, and `to` is one past the line end of
         // its closing tag, which is why the length of `end` is added to the position found. Both
         // searches run from the front and so meet the same, first summary; those of later
         // statements stay.
         const size_t from = t.find("\t\t\t<TxsSummry>"), to = t.find(end) + end.size();
         // erase takes a position and a length, hence the difference: from 100 to 450 would take
         // out 350 characters.
         return t.erase(from, to - from);
       },
       OurLayout::None},
      {"CAMT.053, ING's summary of another count of entries", Writer::Camt,
       camtWith(1, "<NbOfNtries>1</NbOfNtries>", "<NbOfNtries>2</NbOfNtries>"), OurLayout::None},
      {"CAMT.053, ING's entry without its reference", Writer::Camt,
       camtWith(1, "\t\t\t\t<NtryRef>000000000000000000000000001</NtryRef>\r\n", ""), OurLayout::None},
      {"CAMT.053, ING's entry references out of their order", Writer::Camt,
       camtWith(1, "<NtryRef>000000000000000000000000001", "<NtryRef>000000000000000000000000002"), OurLayout::None},
      {"CAMT.053, ING's entry without its servicer's reference", Writer::Camt,
       camtWith(1, "\t\t\t\t<AcctSvcrRef>00000000000000000000000000000001</AcctSvcrRef>\r\n", ""), OurLayout::None},
      {"CAMT.053, ING's entry of another domain", Writer::Camt, camtWith(1, "<Cd>PMNT</Cd>", "<Cd>ACMT</Cd>"),
       OurLayout::None},
      {"CAMT.053, ING's entry without its domain", Writer::Camt,
       camtWith(1, "\t\t\t\t\t<Domn>\r\n\t\t\t\t\t\t<Cd>PMNT</Cd>\r\n\t\t\t\t\t\t<Fmly>\r\n\t\t\t\t\t\t\t<Cd>ICDT</Cd>\r\n"
                   "\t\t\t\t\t\t\t<SubFmlyCd>ESCT</SubFmlyCd>\r\n\t\t\t\t\t\t</Fmly>\r\n\t\t\t\t\t</Domn>\r\n",
                ""),
       OurLayout::None},
      {"CAMT.053, ING's entry of another sub-family", Writer::Camt,
       camtWith(1, "<SubFmlyCd>ESCT</SubFmlyCd>", "<SubFmlyCd>DMCT</SubFmlyCd>"), OurLayout::None},
      {"CAMT.053, ING's entry of another proprietary code", Writer::Camt, camtWith(1, "<Cd>00100</Cd>", "<Cd>00200</Cd>"),
       OurLayout::None},
      {"CAMT.053, ING's entry without its proprietary code", Writer::Camt,
       camtWith(1, "\t\t\t\t\t<Prtry>\r\n\t\t\t\t\t\t<Cd>00100</Cd>\r\n\t\t\t\t\t\t<Issr>ING Group</Issr>\r\n\t\t\t\t\t</Prtry>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, ING's code of another issuer", Writer::Camt, camtWith(1, "<Issr>ING Group</Issr>", "<Issr>ING Bank</Issr>"),
       OurLayout::None},
      {"CAMT.053, ING's code without its issuer", Writer::Camt, camtWith(1, "\t\t\t\t\t\t<Issr>ING Group</Issr>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, ABN AMRO's message without its pagination", Writer::Camt,
       camtWith(2, "\t\t\t<MsgPgntn>\r\n\t\t\t\t<PgNb>1</PgNb>\r\n\t\t\t\t<LastPgInd>true</LastPgInd>\r\n\t\t\t</MsgPgntn>\r\n", ""),
       OurLayout::None},
      {"CAMT.053, ABN AMRO's message named with a dash", Writer::Camt,
       camtWith(2, "<MsgId>9007547034.2026-03-05", "<MsgId>9007547034-2026-03-05"), OurLayout::None},
      {"CAMT.053, ABN AMRO's message of another day", Writer::Camt,
       camtWith(2, "<MsgId>9007547034.2026-03-05", "<MsgId>9007547034.2026-03-04"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement named with its number", Writer::Camt,
       camtWith(2, "<Id>9007547034.2026-03-05", "<Id>9007547034.001.2026-03-05"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement named by another account", Writer::Camt,
       camtWith(2, "<Id>9007547034.2026-03-05", "<Id>1234567890.2026-03-05"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement named with a dash", Writer::Camt,
       camtWith(2, "<Id>9007547034.2026-03-05", "<Id>9007547034-2026-03-05"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement of another day", Writer::Camt,
       camtWith(2, "<Id>9007547034.2026-03-05", "<Id>9007547034.2026-03-04"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement named by another account than its own", Writer::Camt,
       [&] {
         // The counterpart of our own row with dots in the account. Message and statement are
         // named 121.21.211 here too and agree with each other, so the names by themselves give
         // nothing away.
         std::string t = replaced(camt(2), "<MsgId>9007547034.2026-03-05", "<MsgId>121.21.211.2026-03-05");
         // Were this left out, the statement would still be named 9007547034 and the file would be
         // refused for a name that differs from the message's, before its account had any say.
         t = replaced(t, "<Id>9007547034.2026-03-05", "<Id>121.21.211.2026-03-05");
         // The last ten characters of this account are 121.21.212, one digit away from the name.
         // The account comes after the names in the file, so a name has to be kept until the
         // account it must agree with has been read.
         return replaced(t, "\t\t\t\t\t<IBAN>BE68539007547034</IBAN>",
                         "\t\t\t\t\t<Othr>\r\n\t\t\t\t\t\t<Id>2121.21.212</Id>\r\n\t\t\t\t\t</Othr>");
       },
       OurLayout::None},
      {"CAMT.053, ABN AMRO's statement of a legal sequence number", Writer::Camt,
       camtWith(2, "<ElctrncSeqNb>000000000000000001</ElctrncSeqNb>", "<LglSeqNb>000000000000000001</LglSeqNb>"),
       OurLayout::None},
      {"CAMT.053, ABN AMRO's sequence number of another start", Writer::Camt,
       camtWith(2, "<ElctrncSeqNb>000000000000000001<", "<ElctrncSeqNb>100000000000000001<"), OurLayout::None},
      {"CAMT.053, ABN AMRO's statement without its sequence number", Writer::Camt,
       camtWith(2, "\t\t\t<ElctrncSeqNb>000000000000000001</ElctrncSeqNb>\r\n", ""), OurLayout::None},
      {"CAMT.053, Rabobank's statement under another message type", Writer::Camt,
       camtWith(3, "<Id>CAMT05300000000000000001", "<Id>CAMT05400000000000000001"), OurLayout::None},
      {"CAMT.053, a Rabobank statement named with a dash before its number", Writer::Camt,
       camtWith(3, "<Id>CAMT05300000000000000001", "<Id>CAMT053000000000000-0001"), OurLayout::None},
      {"CAMT.053, Rabobank's statements out of their order", Writer::Camt,
       camtWith(3, "<Id>CAMT05300000000000000001", "<Id>CAMT05300000000000000002"), OurLayout::None},
      {"CAMT.053, Rabobank's account without its name", Writer::Camt,
       camtWith(3, "\t\t\t\t<Nm>company name</Nm>\r\n", ""), OurLayout::None},
      {"CAMT.053, Rabobank's servicer reference of another suffix", Writer::Camt,
       camtWith(3, "<AcctSvcrRef>000000001:CI000DI", "<AcctSvcrRef>000000001:CI000DX"), OurLayout::None},
      {"CAMT.053, SNS/ASN's message of another day", Writer::Camt,
       camtWith(5, "<MsgId>BE68539007547034.2026-03-05", "<MsgId>BE68539007547034.2026-03-04"), OurLayout::None},
      {"CAMT.053, SNS/ASN's message named with a dash", Writer::Camt,
       camtWith(5, "<MsgId>BE68539007547034.2026-03-05", "<MsgId>BE68539007547034-2026-03-05"), OurLayout::None},
      {"CAMT.053, SNS/ASN's message named by a long account, uncut", Writer::Camt,
       camtWith(5, "<MsgId>BE68539007547034.2026-03-05", "<MsgId>BE68539007547034000000000.2026-03-05"),
       OurLayout::None},
      {"CAMT.053, SNS/ASN's statement named by its account and month", Writer::Camt,
       camtWith(5, "<Id>BE68539007547034.2026-03-05", "<Id>BE68539007547034.2026-03"), OurLayout::None},
      {"CAMT.053, SNS/ASN's statement named by a long IBAN and a dash", Writer::Camt,
       [&] { return replaced(snsOfALongIban(), "<Id>MT84MALT011000012345MTLCAST001S.", "<Id>MT84MALT011000012345MTLCAST001S-"); },
       OurLayout::None},
      {"CAMT.053, SNS/ASN's statement named by a long IBAN and another day", Writer::Camt,
       [&] { return replaced(snsOfALongIban(), "<Id>MT84MALT011000012345MTLCAST001S.202", "<Id>MT84MALT011000012345MTLCAST001S.203"); },
       OurLayout::None},
      {"CAMT.053, SNS/ASN's naming of an account longer than any of ours", Writer::Camt,
       [&] {
         // The name is the first 35 characters of the account put in below: 18 of the IBAN, EUR,
         // and 14 digits. A plain cut to 35 would give just this, with no room for the dot or the
         // day. The message and the statement are changed together, so they agree.
         const std::string t =
             tallymar::replaceAll(camt(5), "BE68539007547034.2026-03-05", "NL91ABNA0417164300EUR12345678901234");
         // This account has 36 characters, one more than the name. It fits the rule of the cut,
         // and is still the bank's because no account of ours is that long: without a bound on the
         // account's length, any long name that repeats its account would pass with no day to
         // check it by.
         return replaced(t, "\t\t\t\t\t<IBAN>BE68539007547034</IBAN>",
                         "\t\t\t\t\t<Othr>\r\n\t\t\t\t\t\t<Id>NL91ABNA0417164300EUR123456789012345</Id>\r\n\t\t\t\t\t</Othr>");
       },
       OurLayout::None},
      {"CAMT.053, SNS/ASN's statement named by another account", Writer::Camt,
       camtWith(5, "<Id>BE68539007547034.2026-03-05", "<Id>BE68539007547035.2026-03-05"), OurLayout::None},
      {"CAMT.053, the general forms with the bank's entry references from 1", Writer::Camt,
       camtWith(6, "<Ntry>\r\n\t\t\t\t<Amt", "<Ntry>\r\n\t\t\t\t<NtryRef>1</NtryRef>\r\n\t\t\t\t<Amt"), OurLayout::None},
      {"CAMT.053, ING's summary with a total per code", Writer::Camt,
       camtBeside(1, "</TtlDbtNtries>", "TtlNtriesPerBkTxCd"), OurLayout::None},
      {"CAMT.053, SNS/ASN's entry of a domain", Writer::Camt,
       camtWith(5, "\t\t\t\t<BkTxCd>\r\n", "\t\t\t\t<BkTxCd>\r\n\t\t\t\t\t<Domn>\r\n\t\t\t\t\t</Domn>\r\n"),
       OurLayout::None},
      {"CAMT.053, a Triodos entry with additional information", Writer::Camt,
       camtWith(7, "\t\t\t\t</NtryDtls>\r\n", "\t\t\t\t</NtryDtls>\r\n\t\t\t\t<AddtlNtryInf>Termijn</AddtlNtryInf>\r\n"),
       OurLayout::None},
      {"CAMT.053, SPS 2.0's details with related parties", Writer::Camt,
       camtWith(66, "<TxDtls>\r\n\t\t\t\t\t\t<Amt",
                "<TxDtls>\r\n\t\t\t\t\t\t<RltdPties>\r\n\t\t\t\t\t\t</RltdPties>\r\n\t\t\t\t\t\t<Amt"),
       OurLayout::None},
      {"CAMT.053, Swiss messages without their additional information", Writer::Camt,
       camtWith(4, "\t\t\t<AddtlInf>SPS/1.7/PROD</AddtlInf>\r\n", ""), OurLayout::None},
      {"CAMT.053, Swiss messages of a test", Writer::Camt, camtWith(4, "SPS/1.7/PROD", "SPS/1.7/TEST"), OurLayout::None},
      {"CAMT.053, a Swiss message named a digit longer", Writer::Camt,
       camtWith(4, "<MsgId>20260305070809000000000", "<MsgId>202603050708090000000000"), OurLayout::None},
      {"CAMT.053, a Swiss message named to the tenth of a second", Writer::Camt,
       camtWith(4, "<MsgId>20260305070809000000000", "<MsgId>20260305070809100000000"), OurLayout::None},
      {"CAMT.053, a Swiss message named by another time", Writer::Camt,
       camtWith(4, "<MsgId>20260305070809000000000", "<MsgId>20260305070810000000000"), OurLayout::None},
      {"CAMT.053, a Swiss message of a running number", Writer::Camt,
       camtWith(4, "<MsgId>20260305070809000000000", "<MsgId>20260305070809000000001"), OurLayout::None},
      {"CAMT.053, a Swiss statement named a digit longer", Writer::Camt,
       camtWith(4, "<Id>20260305070809000000000", "<Id>202603050708090000000000"), OurLayout::None},
      {"CAMT.053, a Swiss statement named to the tenth of a second", Writer::Camt,
       camtWith(4, "<Id>20260305070809000000000", "<Id>20260305070809100000000"), OurLayout::None},
      {"CAMT.053, a Swiss statement named by another time", Writer::Camt,
       camtWith(4, "<Id>20260305070809000000000", "<Id>20260305070810000000000"), OurLayout::None},
      {"CAMT.053, a Swiss statement of a running number", Writer::Camt,
       camtWith(4, "<Id>20260305070809000000000", "<Id>20260305070809000000001"), OurLayout::None},
      {"CAMT.053, a Swiss account owned by its own name", Writer::Camt,
       camtWith(4, "<Nm>company name</Nm>", "<Nm>Jansen AG</Nm>"), OurLayout::None},
      {"CAMT.053, a Swiss account named, not its owner", Writer::Camt,
       camtWith(4, "<Ownr>\r\n\t\t\t\t\t<Nm>company name</Nm>\r\n\t\t\t\t</Ownr>", "<Nm>company name</Nm>"),
       OurLayout::None},
      {"CAMT.053, a Swiss reversal", Writer::Camt, camtWith(4, "<RvslInd>false</RvslInd>", "<RvslInd>true</RvslInd>"),
       OurLayout::None},
      {"CAMT.053, a Swiss entry without its reversal indicator", Writer::Camt,
       camtWith(4, "\t\t\t\t<RvslInd>false</RvslInd>\r\n", ""), OurLayout::None},
      {"CAMT.053, SPS 2.0's entry of a status on one line", Writer::Camt,
       camtWith(66, "<Sts>\r\n\t\t\t\t\t<Cd>BOOK</Cd>\r\n\t\t\t\t</Sts>", "<Sts>BOOK</Sts>"), OurLayout::None},
      {"CAMT.053, SPS 2.0's details with the bank's related dates", Writer::Camt,
       camtWith(66, "\t\t\t\t\t<TxDtls>\r\n", "\t\t\t\t\t<TxDtls>\r\n\t\t\t\t\t\t<RltdDts></RltdDts>\r\n"),
       OurLayout::None},
      {"CAMT.053, SPS 2.0's details without their amount", Writer::Camt,
       camtWith(66, "\t\t\t\t\t\t<Amt Ccy=\"EUR\">7.25</Amt>\r\n\t\t\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t\t</TxDtls>",
                "\t\t\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t\t</TxDtls>"),
       OurLayout::None},
      {"CAMT.053, SPS 2.0's details without their direction", Writer::Camt,
       camtWith(66, "\t\t\t\t\t\t<Amt Ccy=\"EUR\">7.25</Amt>\r\n\t\t\t\t\t\t<CdtDbtInd>DBIT</CdtDbtInd>\r\n\t\t\t\t\t</TxDtls>",
                "\t\t\t\t\t\t<Amt Ccy=\"EUR\">7.25</Amt>\r\n\t\t\t\t\t</TxDtls>"),
       OurLayout::None},
      {"CAMT.053, a Triodos entry without its proprietary code", Writer::Camt,
       camtWith(7, "\t\t\t\t<BkTxCd>\r\n\t\t\t\t\t<Prtry>\r\n\t\t\t\t\t\t<Cd>ET</Cd>\r\n\t\t\t\t\t</Prtry>\r\n\t\t\t\t</BkTxCd>",
                "\t\t\t\t<BkTxCd>\r\n\t\t\t\t</BkTxCd>"),
       OurLayout::None},
      {"CAMT.053, Triodos' message named a digit longer", Writer::Camt,
       camtWith(7, "<MsgId>TRIODOS/NL/2026030507080", "<MsgId>TRIODOS/NL/20260305070800"), OurLayout::None},
      {"CAMT.053, Triodos' message of another country", Writer::Camt,
       camtWith(7, "<MsgId>TRIODOS/NL/2026030507080", "<MsgId>TRIODOS/BE/2026030507080"), OurLayout::None},
      {"CAMT.053, Triodos' message of the country joined by a dash", Writer::Camt,
       camtWith(7, "<MsgId>TRIODOS/NL/", "<MsgId>TRIODOS/NL-"), OurLayout::None},
      {"CAMT.053, Triodos' message of another minute", Writer::Camt,
       camtWith(7, "<MsgId>TRIODOS/NL/2026030507080", "<MsgId>TRIODOS/NL/2026030507090"), OurLayout::None},
      {"CAMT.053, Triodos' message of a running number", Writer::Camt,
       camtWith(7, "<MsgId>TRIODOS/NL/2026030507080", "<MsgId>TRIODOS/NL/2026030507081"), OurLayout::None},
      {"CAMT.053, a Triodos statement named a digit longer", Writer::Camt,
       camtWith(7, "<Id>2026030507080/1", "<Id>20260305070800/1"), OurLayout::None},
      {"CAMT.053, a Triodos statement of another minute", Writer::Camt,
       camtWith(7, "<Id>2026030507080/1", "<Id>2026030507090/1"), OurLayout::None},
      {"CAMT.053, a Triodos statement of a second page", Writer::Camt, camtWith(7, "<Id>2026030507080/1", "<Id>2026030507080/2"),
       OurLayout::None},
  };
  // Every row is run, whatever became of the one before it, so one run of the test shows all the
  // traits a change in the code lets through.
  for (const Case& c : cases) {
    // Lasts until the end of the loop's body and adds the name of the case to each failure within
    // it, those of the helpers as well as those below. It has to stand before the file is made, or
    // a search text not found would go unnamed.
    SCOPED_TRACE(c.what);
    // Made once and kept, so that both runs below judge the same bytes, and the views layoutOf
    // takes of it stay good while it works.
    const std::string text = c.file();
    // Compares the layout and not just whether the file is ours: a file of ours told as the wrong
    // layout is a failure too. As an EXPECT it lets the run in small blocks and the remaining rows
    // go on.
    EXPECT_EQ(layoutOf(c.writer, text), c.expected);
    // The bytes of a CAMT file may be cut anywhere.
    if (c.writer == Writer::Camt) {
      // Blocks of 7 bytes are shorter than "<Document" with its nine characters, so tags, values
      // and indents are bound to be cut in two. The answer must be the same as in blocks of 4096,
      // which means that whatever is kept from one block to the next has to carry a half-read line
      // over. MT940 and OFX are left out, since layoutOf hands them over by line or piece and
      // makes no use of `block` there.
      EXPECT_EQ(layoutOf(c.writer, text, 7), c.expected);
    }
  }
}

// A file the layout holds to until its last line is still not ours where one
// line breaks it, however late; once broken, nothing told after mends it.
TEST(OurExports, OneLineOfABanksEndsItForGood) {
  // Works on the object directly and not through layoutOf, which gives only the final answer: what
  // matters here is what open() says between the lines, and that the same object can be used
  // again.
  tallymar::OurExports ours;
  ours.begin(Writer::Mt940);
  // The text has to live until the end of the test, because `lines` points into it and is gone
  // through a second time for the new file.
  const std::string text = readFile(fixture("writers/mt940_ofx/layout2.sta"));
  // These lines go in as linesOf gives them, without the skipping of blank ones that layoutOf
  // does.
  const std::vector<std::string_view> lines = linesOf(text);
  // Stops one short, to keep the last line for after the break. Written as i + 1 < size() because
  // size() - 1 on an empty list would wrap round to a huge number and read past its end.
  for (size_t i = 0; i + 1 < lines.size(); ++i) ours.line(lines[i]);
  // Shows that the lines so far are good, so that the break below can be put down to the one line
  // added. Without this check the test would also pass on a file refused from its first line.
  EXPECT_TRUE(ours.open());
  // A well-formed line with a tag that our files do use, but in a place where this layout doesn't
  // have one. It is the order of the lines that breaks the file, not the look of this one.
  ours.line(":86:a text after the statement's end");
  // The break must show at once, not only at finish(), so that a caller can stop handing over
  // lines as soon as the file is known to be the bank's.
  EXPECT_FALSE(ours.open());
  // The true last line of our file now follows. With it every line of ours has been told, in
  // order, and the extra one must still count: an object that merely passed over a line it didn't
  // know would end up calling this file ours.
  ours.line(lines.back());
  ours.finish();
  // Asked after finish(), when the answer is final.
  EXPECT_FALSE(ours.ours());
  // Neither the last line nor finish() has opened it again.
  EXPECT_FALSE(ours.open());
  // A new file begins anew.
  ours.begin(Writer::Mt940);
  // The same object gets the same lines, this time without the extra one. begin() must have
  // cleared the break as well as everything kept from the first file, such as the statement number
  // 41: had that stayed, the first statement here would no longer start a run of its own.
  for (std::string_view line : lines) ours.line(line);
  ours.finish();
  // The full layout is expected and not just a file of ours, which shows that the first, broken
  // file has left no trace in the choice. It also shows that the last line, held back above until
  // it was too late, does complete the file when it comes in its place.
  EXPECT_EQ(ours.layout(), OurLayout::Mt940AbnAmro);
  // A file read whole takes nothing more.
  EXPECT_FALSE(ours.open());
}
