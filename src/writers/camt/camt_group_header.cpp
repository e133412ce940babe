// The head of the document: XML declaration, Document element, group header, and
// the run's time-stamp that the group header and every statement carry.
#include "platform/clock.h"
#include "platform/plain_text.h"
#include "store/values/xml_text.h"
#include "writers/camt/camt_export.h"
#include "writers/camt/camt_xml_text.h"

namespace tallymar::camt {

namespace {
// These are namespace names, which XML readers compare character by character; any change makes
// the elements belong to another vocabulary.
constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view kCamt02 = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02";
constexpr std::string_view kCamt04 = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.04";
constexpr std::string_view kCamt08 = "urn:iso:std:iso:20022:tech:xsd:camt.053.001.08";
}  // namespace

// Reads the clock once, so that all parts belong to the same instant. The run keeps the result in
// moment_ and builds its identifications from it.
RunMoment takeRunMoment() {
  platform::LocalTime local = platform::toLocal(platform::now());
  RunMoment m;
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become "2024" and "01".
  m.year = std::to_string(local.tm.tm_year + 1900);
  m.month = zeroPad(local.tm.tm_mon + 1, 2);
  m.day = zeroPad(local.tm.tm_mday, 2);
  m.hour = zeroPad(local.tm.tm_hour, 2);
  m.minute = zeroPad(local.tm.tm_min, 2);
  m.second = zeroPad(local.tm.tm_sec, 2);
  long offset = local.utcOffsetSeconds;
  // The sign is taken before the offset is made positive, as the divisions below would otherwise
  // yield negative parts. -12600 seconds gives '-', then 3 hours and 30 minutes: "-03:30".
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  m.offset = sign + zeroPad(offset / 3600, 2) + ":" + zeroPad((offset % 3600) / 60, 2);
  return m;
}

std::string RunMoment::timestamp() const {
  return year + "-" + month + "-" + day + "T" + hour + ":" + minute + ":" + second + ".000" + offset;
}

std::string RunMoment::dateTimeDigits() const { return year + month + day + hour + minute + second; }

std::string RunMoment::dateWithHyphens() const { return year + "-" + month + "-" + day; }

// Opens Document and BkToCstmrStmt and leaves both open: the group header and the statements go
// inside them, and the end tags must follow after the last statement.
void ExportRun::writeDocumentHead() {
  // The declaration has to be the first output of the run and at depth 0, since XML allows nothing
  // before it, not even a tab.
  switch (layout_.declaration) {
    case Declaration::kApostrophes:
      out_.line(0, "<?xml version='1.0' encoding='UTF-8'?>");
      break;
    case Declaration::kStandalone:
      out_.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
      break;
    case Declaration::kPlain:
      out_.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
      break;
  }

  switch (layout_.document) {
    case DocumentForm::kCamt04:
      out_.line(0, "<Document xmlns=\"", kCamt04, "\" xmlns:xsi=\"", kXsi, "\" xsi:schemaLocation=\"", kCamt04, "\">");
      break;
    case DocumentForm::kCamt02Short:
      out_.line(0, "<Document xmlns=\"", kCamt02, "\" xmlns:xsi=\"", kXsi, "\" xsi:schemaLocation=\"", kCamt02, "\">");
      break;
    case DocumentForm::kCamt08WithSchemaFile:
      out_.line(0, "<Document xmlns=\"", kCamt08, "\" xmlns:xsi=\"", kXsi, "\" xsi:schemaLocation=\"", kCamt08,
                " file:///C:/Users/tessaroviln/Downloads/camt.053.001.08.xsd\">");
      break;
    case DocumentForm::kCamt02WithXsd:
      out_.line(0, "<Document xmlns:xsi=\"", kXsi, "\" xmlns:xsd=\"", kXsd, "\" xmlns=\"", kCamt02,
                "\" xsi:schemaLocation=\"", kCamt02, " camt.053.001.02.xsd\">");
      break;
  }

  out_.line(1, "<BkToCstmrStmt>");
}

// The result goes into the group header without further escaping, so stored values pass through
// xmlTextMax here, with a limit of 35. `first` may be null; the account then counts as empty, and
// a stored identification as missing.
std::string ExportRun::messageIdentification(const Row* first) const {
  const RunMoment& m = moment_;
  std::string_view firstIban = first ? first->text(Col::StmtIBAN) : std::string_view();
  switch (layout_.identification) {
    case Identification::kIng:
      // 8 digits of date, 8 fixed characters, 14 digits of date and time and 3 zeros make 33
      // characters, within the limit of 35.
      return m.year + m.month + m.day + "0000000_" + m.dateTimeDigits() + "000";
    case Identification::kAccountTail:
      // Characters XML does not allow are dropped before the tail is taken, so they do not use up
      // any of the ten places. Ten characters, a dot and the date make 21.
      return xmlTextMax(std::string(rightChars(xmlAllowed(firstIban), 10)) + "." + m.dateWithHyphens(), 35);
    case Identification::kFixedCounter:
      return "CAMT053PRO000000000001";
    case Identification::kDateAndTime:
      return m.dateTimeDigits() + "000000000";
    case Identification::kAccount:
      // The full account leaves room for the date up to 24 characters: 24 + 1 + 10 = 35.
      return xmlTextMax(std::string(firstIban) + "." + m.dateWithHyphens(), 35);
    case Identification::kTriodosMinute:
      return "TRIODOS/NL/" + m.year + m.month + m.day + m.hour + m.minute + "0";
    case Identification::kStored:
      break;
  }
  // The identification the rows were imported with. Readers that have none
  // (MT940, OFX, CODA, JSON) leave it empty, and the group header cannot be
  // without one: the run's own date and time stand in.
  std::string stored = first ? xmlTextMax(first->text(Col::MsgId), 35) : std::string();
  // The test comes after the conversion, so what counts is the text that would really be written.
  // The substitute has the same form as kDateAndTime, 23 digits.
  return stored.empty() ? m.dateTimeDigits() + "000000000" : stored;
}

// Takes timestamp_, the same text writeStatementHead uses, so the message and its statements show
// one creation time.
void ExportRun::writeGroupHeader(const Row* first) {
  out_.line(2, "<GrpHdr>");
  out_.line(3, "<MsgId>", messageIdentification(first), "</MsgId>");
  out_.line(3, "<CreDtTm>", timestamp_, "</CreDtTm>");
  // The whole export is one message, so its only page is also the last.
  if (layout_.pagination) {
    out_.line(3, "<MsgPgntn>");
    out_.line(4, "<PgNb>1</PgNb>");
    out_.line(4, "<LastPgInd>true</LastPgInd>");
    out_.line(3, "</MsgPgntn>");
  }
  if (!layout_.groupAdditionalInfo.empty()) out_.line(3, "<AddtlInf>", layout_.groupAdditionalInfo, "</AddtlInf>");
  out_.line(2, "</GrpHdr>");
}

}  // namespace tallymar::camt
