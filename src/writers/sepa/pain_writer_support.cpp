/*
 * Turns the values of a payment message into lines of XML and holds the blocks that both messages
 * share. Values pass through xmlValue() inside element(), whereas line() writes its text as given,
 * so it gets only fixed markup and formatted amounts. Failures to open, write or finish the file
 * are thrown, and commit() has to come last because it alone puts the result in place. Amounts
 * become whole cents before they are added, so batch sums and the group total carry no binary
 * rounding.
 */
#include "writers/sepa/pain_writer_support.h"

#include <charconv>
#include <cmath>

#include "platform/plain_text.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "store/values/xml_text.h"
#include "writers/sepa/bic_form.h"

namespace tallymar::sepa::detail {

PainOutput::PainOutput(const std::filesystem::path& target, const tallymar::JobContext& job)
    : job_(job), file_(target) {
  if (target.empty()) throw tallymar::Failure("no target file");
  if (!file_.open()) throw tallymar::Failure("cannot create " + target.string() + ": " + file_.error());
  // Made only once the file is open. writer_ is declared after file_, so it is destroyed first.
  writer_ = std::make_unique<platform::BufferedWriter>(file_);
}

void PainOutput::line(int64_t tabs, std::string_view text) {
  writer_->append(sTabs(tabs));
  writer_->append(text);
  writer_->append("\r\n");
  // Output is buffered, so a failure may show on a later line than the one that caused it.
  if (writer_->failed()) throw tallymar::Failure("cannot write " + file_.target().string() + ": " + file_.error());
}

void PainOutput::element(int64_t tabs, std::string_view tag, std::string_view value) {
  std::string text;
  // The 5 counts the characters of "<", ">", "</" and ">". Escaping can make the value longer, and
  // the string then grows by itself.
  text.reserve(2 * tag.size() + value.size() + 5);
  text.append("<").append(tag).append(">").append(xmlValue(value)).append("</").append(tag).append(">");
  line(tabs, text);
}

void PainOutput::commit() {
  // The flush comes first so that lines still in the buffer reach the file, and a failed flush
  // skips the commit.
  if (!writer_->flush() || !file_.commit())
    throw tallymar::Failure("cannot write " + file_.target().string() + ": " + file_.error());
}

std::string xmlValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  // Quotes can stay as they are because the result goes between tags, not into an attribute.
  appendXmlEscaped(out, text, {/*quotes=*/false, /*lineBreaks=*/false, XmlChars::XmlOnly});
  return out;
}

namespace {
// 10^13 in cents: the amounts and control sums the pain import reads back.
constexpr int64_t kCentsLimit = 1'000'000'000'000'000;
}  // namespace

int64_t toCents(double amount) {
  static_assert(kMaxWholeDigits == 13, "kCentsLimit is 10^13 in cents");
  // The negated comparison also refuses 1e13 itself. At most 13 whole digits remain, so the sum in
  // cents below cannot overflow int64_t.
  if (!std::isfinite(amount) || !(std::fabs(amount) < 1e13))
    throw tallymar::Failure("amount out of range (10,000,000,000,000 or more)");
  // The shortest text that reads back as the same double is the amount as it was
  // entered; rounding that text avoids 1.005 becoming 1.00 through its binary form.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  bool negative = !s.empty() && s[0] == '-';
  // With the sign off, the digits are rounded by magnitude; the sign is judged at the end.
  if (negative) s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  int64_t cents = 0;
  for (char c : whole) cents = cents * 10 + (c - '0');
  cents *= 100;
  if (fraction.size() > 0) cents += 10 * (fraction[0] - '0');
  if (fraction.size() > 1) cents += fraction[1] - '0';
  // The third decimal alone decides, as the digits are exact text: 1.005 gives 100 + 0 + 0 + 1 =
  // 101, while 2.3449 stays at 234.
  if (fraction.size() > 2 && fraction[2] >= '5') cents += 1;
  // 9999999999999.998 rounds up to the limit itself. A payment's amount is never
  // negative: its direction is the message's.
  if (cents >= kCentsLimit) throw tallymar::Failure("amount out of range (10,000,000,000,000 or more)");
  // A negative amount that rounds to nothing, such as -0.004, passes as 0.
  if (negative && cents > 0) throw tallymar::Failure("negative amount");
  return cents;
}

int64_t addCents(int64_t a, int64_t b) {
  const int64_t sum = a + b;  // both below the limit: no overflow
  if (sum >= kCentsLimit)
    throw tallymar::Failure("control sum out of range (10,000,000,000,000 or more)");
  return sum;
}

// Returns a reference to the property itself, not a copy, so it follows later changes to the
// model.
const std::string& orDefault(std::string& property, std::string_view fallback) {
  if (property.empty()) property = std::string(fallback);
  return property;
}

void openDocument(PainOutput& out, std::string_view messageType, std::string_view initiation) {
  out.line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  out.line(0, "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" + std::string(messageType) +
                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
  out.line(1, "<" + std::string(initiation) + ">");
}

void closeDocument(PainOutput& out, std::string_view initiation) {
  out.line(1, "</" + std::string(initiation) + ">");
  out.line(0, "</Document>");
}

// Count and sum stand ahead of the batches in the file, so groupByBatch() must have finished
// before this is called.
void writeGroupHeader(PainOutput& out, std::string_view messageId, std::string_view created,
                      const BatchGroups& groups, std::string_view initiatingParty) {
  out.line(2, "<GrpHdr>");
  out.element(3, "MsgId", messageId);
  out.element(3, "CreDtTm", created);
  out.element(3, "NbOfTxs", std::to_string(groups.count));
  out.element(3, "CtrlSum", centsText(groups.totalCents));
  out.line(3, "<InitgPty>");
  out.element(4, "Nm", initiatingParty);
  out.line(3, "</InitgPty>");
  out.line(2, "</GrpHdr>");
}

void writeParty(PainOutput& out, int64_t tabs, std::string_view tag, const std::string& name,
                const std::vector<std::string>& address, const std::string& country) {
  out.line(tabs, "<" + std::string(tag) + ">");
  out.element(tabs + 1, "Nm", name);
  // Without address lines the country is left out too.
  if (!address.empty()) {
    out.line(tabs + 1, "<PstlAdr>");
    for (const std::string& adrLine : address) {
      out.element(tabs + 2, "AdrLine", adrLine);
      out.checkCancel();
    }
    out.line(tabs + 1, "</PstlAdr>");
    out.element(tabs + 1, "CtryOfRes", country);
  }
  out.line(tabs, "</" + std::string(tag) + ">");
}

void writeAccount(PainOutput& out, int64_t tabs, std::string_view tag, std::string_view iban, bool withCurrency) {
  out.line(tabs, "<" + std::string(tag) + ">");
  out.line(tabs + 1, "<Id>");
  out.element(tabs + 2, "IBAN", iban);
  out.line(tabs + 1, "</Id>");
  if (withCurrency) out.line(tabs + 1, "<Ccy>EUR</Ccy>");
  out.line(tabs, "</" + std::string(tag) + ">");
}

void writeAgent(PainOutput& out, int64_t tabs, std::string_view tag, std::string_view bic) {
  out.line(tabs, "<" + std::string(tag) + ">");
  out.line(tabs + 1, "<FinInstnId>");
  // Empty or lower-case text fails the test and gets NOTPROVIDED, as does the six-letter kNoBIC,
  // which has the wrong length.
  if (looksLikeBic(bic)) {
    out.element(tabs + 2, "BIC", bic);
  } else {
    out.line(tabs + 2, "<Othr>");
    out.line(tabs + 3, "<Id>NOTPROVIDED</Id>");
    out.line(tabs + 2, "</Othr>");
  }
  out.line(tabs + 1, "</FinInstnId>");
  out.line(tabs, "</" + std::string(tag) + ">");
}

StartTime StartTime::now() {
  // The clock is read once, so the four texts agree even when a run starts around midnight.
  platform::LocalTime t = platform::toLocal(platform::now());
  // tm_year counts from 1900 and tm_mon from 0. For 5 March 2024, 09:07:03, date is 2024-03-05 and
  // stamp is 20240305090703.
  std::string year = std::to_string(t.tm.tm_year + 1900);
  std::string month = zeroPad(t.tm.tm_mon + 1, 2), dayOfMonth = zeroPad(t.tm.tm_mday, 2);
  std::string hour = zeroPad(t.tm.tm_hour, 2), minute = zeroPad(t.tm.tm_min, 2), second = zeroPad(t.tm.tm_sec, 2);
  StartTime s;
  s.date = year + "-" + month + "-" + dayOfMonth;
  s.dateTime = s.date + "T" + hour + ":" + minute + ":" + second;
  s.day = year + month + dayOfMonth;
  s.stamp = s.day + hour + minute + second;
  return s;
}

}  // namespace tallymar::sepa::detail
