#include "readers/sepa/pain_reader_support.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/text_case.h"
#include "store/job/job_context.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace tallymar::sepa::detail {
namespace fs = std::filesystem;

namespace {

std::string_view localName(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The encoding named in the XML declaration, lower case; "" when there is none.
std::string declaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = bytes.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t eq = decl.find('=', at);
  if (eq == std::string_view::npos) return {};
  size_t q = decl.find_first_of("\"'", eq);
  if (q == std::string_view::npos) return {};
  size_t close = decl.find(decl[q], q + 1);
  if (close == std::string_view::npos) return {};
  return toLowerAscii(decl.substr(q + 1, close - q - 1));
}

// Loads the whole file. A single-byte encoding named in the declaration is turned
// into UTF-8 first (the parser itself knows only UTF-8, UTF-16/32 and Latin-1).
void loadDocument(const fs::path& file, pugi::xml_document& doc) {
  std::optional<std::string> bytes = platform::readFileBytes(file);
  if (!bytes) throw tallymar::Failure("the file cannot be read");
  constexpr unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  std::string encoding = declaredEncoding(*bytes);
  pugi::xml_parse_result result;
  bool converted = false;
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding.rfind("utf", 0) != 0 &&
      encoding.rfind("ucs", 0) != 0) {
    if (auto utf8 = platform::convertEncoding(*bytes, encoding.c_str(), "UTF-8")) {
      result = doc.load_buffer(utf8->data(), utf8->size(), options, pugi::encoding_utf8);
      converted = true;
    }
  }
  if (!converted) result = doc.load_buffer(bytes->data(), bytes->size(), options, pugi::encoding_auto);
  if (!result)
    throw tallymar::Failure(std::string("not well-formed XML: ") + result.description() + " at byte " +
                             std::to_string(result.offset));
  if (!doc.document_element()) throw tallymar::Failure("the file holds no XML element");
}

}  // namespace

bool isNamed(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && tallymar::textEqualsIgnoreCase(localName(node.name()), name);
}

std::optional<std::string> valueOf(const pugi::xml_node& node) {
  pugi::xml_node first = node.first_child();
  if (!first) return std::nullopt;
  // Bytes that are not UTF-8 (a file that declares UTF-8 or nothing but was
  // written in Windows-1252) are read as Windows-1252.
  return platform::toUtf8(first.value());
}

void forEachChild(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) visit(child);
}

void take(const pugi::xml_node& node, std::string& target) {
  if (auto v = valueOf(node)) target = std::move(*v);
}

static void alongSpan(const pugi::xml_node& node, std::span<const std::string_view> path,
                      const std::function<void(const pugi::xml_node&)>& leaf) {
  if (path.empty()) {
    leaf(node);
    return;
  }
  forEachChild(node, [&](const pugi::xml_node& child) {
    if (isNamed(child, path.front())) alongSpan(child, path.subspan(1), leaf);
  });
}

void along(const pugi::xml_node& node, std::initializer_list<std::string_view> path,
           const std::function<void(const pugi::xml_node&)>& leaf) {
  alongSpan(node, std::span<const std::string_view>(path.begin(), path.size()), leaf);
}

void readParty(const pugi::xml_node& party, std::string& name, std::string& country,
               std::vector<std::string>& address, bool addressCountry) {
  forEachChild(party, [&](const pugi::xml_node& p) {
    if (isNamed(p, "Nm")) take(p, name);
    else if (isNamed(p, "CtryOfRes")) take(p, country);
    else if (isNamed(p, "PstlAdr"))
      forEachChild(p, [&](const pugi::xml_node& a) {
        if (isNamed(a, "AdrLine")) {
          if (auto v = valueOf(a)) address.push_back(std::move(*v));
        } else if (addressCountry && isNamed(a, "Ctry")) {
          take(a, country);
        }
      });
  });
}

double amountOf(std::string_view text, std::string_view element, Sign sign, int decimals, std::string_view where) {
  const std::optional<DecimalAmount> amount = parseDecimalAmount(text, ".");
  const char* reason = TooLargeAmount(text)
                           ? "bedrag te groot (10.000.000.000.000 of meer) / amount too large (10,000,000,000,000 or more)"
                           : AmountProblem(amount, sign != Sign::None, decimals);
  if (reason)
    throw tallymar::Failure(std::string(reason) + ": <" + std::string(element) + "> '" + std::string(text) + "'" +
                            (where.empty() ? std::string() : " (" + std::string(where) + ")"));
  std::string number = amount->negative ? "-" + amount->integer : amount->integer;
  if (!amount->fraction.empty()) number += "." + amount->fraction;
  return parseDouble(number).value_or(0);
}
int64_t countOf(std::string_view text) { return leadingInteger(text); }

void readAmount(const pugi::xml_node& node, std::string_view element, std::string_view where, PaymentAmount& into) {
  auto refuse = [&] {
    throw tallymar::Failure("Meer dan een bedrag / more than one amount: <" + std::string(element) + "> (" +
                            std::string(where) + ")");
  };
  // A second element of another name is another amount however it is written.
  if (into.read && into.element != element) refuse();
  const std::optional<std::string> value = valueOf(node);
  if (!value) {
    if (into.read) refuse();
    return;
  }
  // A currency is three letters, kept in capitals; "EURO" or "E1R" would be an
  // account's second currency and no code an export could write.
  std::string currency = platform::toUtf8(node.attribute("Ccy").value());
  if (!trimView(currency).empty()) {
    const std::optional<std::string> code = CurrencyCode(currency);
    if (!code)
      throw tallymar::Failure(std::string(kNoCurrencyCode) + ": <" + std::string(element) + " Ccy> " +
                              quotedValue(currency) + " (" + std::string(where) + ")");
    currency = *code;
  }
  const double amount = amountOf(*value, element, Sign::None, CurrencyDecimals(currency), where);
  if (into.read && (amount != into.amount || currency != into.currency)) refuse();
  into.amount = amount;
  into.currency = std::move(currency);
  into.element = element;
  into.read = true;
}

void requireAmount(const PaymentAmount& amount, std::string_view where) {
  if (!amount.read)
    throw tallymar::Failure("Betaling zonder bedrag / payment without an amount: " + std::string(where));
}

std::string paymentName(std::string_view element, int64_t number, std::string_view endToEndId) {
  std::string name = std::string(element) + " " + std::to_string(number);
  if (!endToEndId.empty()) name += " (EndToEndId " + std::string(endToEndId) + ")";
  return name;
}

void readAgentBic(const pugi::xml_node& agent, std::string& target) {
  along(agent, {"FinInstnId"}, [&](const pugi::xml_node& institution) {
    forEachChild(institution, [&](const pugi::xml_node& n) {
      if (isNamed(n, "BIC") || isNamed(n, "BICFI")) take(n, target);
    });
  });
}

void checkCreationDate(std::string_view value) {
  const std::string_view t = trimView(value);
  bool valid = parseIsoDate(t, /*prefixOnly=*/true).has_value();
  if (valid && t.size() > 10) valid = t[10] == 'T' || t[10] == ' ';
  if (!valid) throw tallymar::Failure("Geen datum / not a date: <GrpHdr><CreDtTm> " + quotedValue(value));
}

// ---- PainRow ----

PainRow::PainRow(tallymar::StatementSink& sink, const tallymar::JobContext& job, std::string fileName)
    : currencies_(sink, job, std::move(fileName)), sink_(sink), job_(job) {}

void PainRow::setNumber(int column, double value) { set(column, formatShortest(value)); }

void PainRow::setCount(int column, int64_t value) { set(column, std::to_string(value)); }

void PainRow::add() {
  job_.throwIfCancelled();
  sink_.row(row_);
  row_.unsetAll();
}

// ---- one import ----

tallymar::Status runImport(const fs::path& file, const tallymar::JobContext& job, tallymar::StatementSink& sink,
                           const std::function<void(const pugi::xml_node& root, PainRow& row)>& walk) {
  pugi::xml_document doc;
  loadDocument(file, doc);
  PainRow row(sink, job, file.filename().string());
  walk(doc.document_element(), row);
  return tallymar::Status::Done;
}

}  // namespace tallymar::sepa::detail
