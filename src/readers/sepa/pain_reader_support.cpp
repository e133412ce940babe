#include "readers/sepa/pain_reader_support.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/encoding.h"
#include "platform/number_text.h"
#include "platform/outcome.h"
#include "platform/text_case.h"
#include "readers/xml/xml_limits.h"
#include "store/job/job_context.h"
#include "store/values/amounts.h"
#include "store/values/ascii_text.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace tallymar::sepa::detail {
namespace fs = std::filesystem;
namespace xml = tallymar::readers::xml;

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

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The file is read this many bytes at a time.
constexpr size_t kBlock = size_t{64} << 10;

// A part the walk takes whole (the group header, a payment, any other child of a
// payment block) is held at most this large: far above any payment, and it keeps a
// payment of endless elements, each within the limits of every XML file, from
// taking all memory.
constexpr size_t kMaxPart = size_t{16} << 20;
constexpr const char* kPartTooLarge = "element groter dan 16 MiB / element larger than 16 MiB";

// The names of the open elements are kept this long at most, for a refusal to name.
constexpr size_t kNameKept = 64;

// The local name of `name` (any "prefix:" removed) is `expected`, ignoring letter case.
bool namedAs(std::string_view name, std::string_view expected) {
  return tallymar::textEqualsIgnoreCase(localName(name), expected);
}

// The file's bytes as the parser reads them: UTF-8 or a single-byte encoding, as
// written. A UTF-8 byte-order mark is passed over; a file in UTF-16 or UTF-32 (told
// by its mark, or by how its first "<" is written) is turned into UTF-8.
class FileBytes {
 public:
  explicit FileBytes(const fs::path& file) : in_(std::fopen(file.c_str(), "rb"), &std::fclose) {
    if (!in_) throw tallymar::Failure("the file cannot be read");
  }

  // The next block; the last one once atEnd().
  std::string_view next() {
    raw_.resize(kBlock);
    const size_t n = std::fread(raw_.data(), 1, kBlock, in_.get());
    if (std::ferror(in_.get())) throw tallymar::Failure("the file cannot be read");
    end_ = std::feof(in_.get()) != 0;
    std::string_view bytes(raw_.data(), n);
    if (first_) {
      first_ = false;
      bytes = passMark(bytes);
    }
    if (unit_ == 1) return bytes;
    utf8_.clear();
    decode(bytes);
    return utf8_;
  }
  bool atEnd() const { return end_; }
  // The bytes of the file's beginning passed over (a UTF-8 byte-order mark): a byte
  // the parser names is this many further in the file.
  int64_t skipped() const { return skipped_; }

 private:
  std::string_view passMark(std::string_view bytes) {
    using namespace std::string_view_literals;
    struct Form {
      std::string_view start;
      size_t unit;
      bool bigEndian;
      size_t mark;  // the bytes of the start that are a byte-order mark
    };
    static constexpr Form kForms[] = {
        {"\xEF\xBB\xBF"sv, 1, false, 3},  {"\x00\x00\xFE\xFF"sv, 4, true, 4}, {"\xFF\xFE\x00\x00"sv, 4, false, 4},
        {"\xFE\xFF"sv, 2, true, 2},       {"\xFF\xFE"sv, 2, false, 2},        {"\x00\x00\x00<"sv, 4, true, 0},
        {"<\x00\x00\x00"sv, 4, false, 0}, {"\x00<\x00?"sv, 2, true, 0},       {"<\x00?\x00"sv, 2, false, 0}};
    for (const Form& form : kForms) {
      if (bytes.substr(0, form.start.size()) != form.start) continue;
      unit_ = form.unit;
      bigEndian_ = form.bigEndian;
      if (unit_ == 1) skipped_ = static_cast<int64_t>(form.mark);
      return bytes.substr(form.mark);
    }
    return bytes;
  }

  char32_t unitAt(const char* p) const {
    char32_t c = 0;
    for (size_t k = 0; k < unit_; ++k) c = c << 8 | static_cast<unsigned char>(p[bigEndian_ ? k : unit_ - 1 - k]);
    return c;
  }

  // Each whole unit of `bytes` (after those the block before left) as UTF-8; a unit
  // that is no character, or a surrogate without its other half, as U+FFFD.
  void decode(std::string_view bytes) {
    carry_.append(bytes);
    size_t i = 0;
    for (; i + unit_ <= carry_.size(); i += unit_) {
      char32_t c = unitAt(carry_.data() + i);
      const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
      if (unit_ == 2 && high_ != 0) {
        const char32_t first = high_;
        high_ = 0;
        if (low) {
          platform::appendUtf8(utf8_, 0x10000 + ((first - 0xD800) << 10) + (c - 0xDC00));
          continue;
        }
        platform::appendUtf8(utf8_, 0xFFFD);
      }
      if (unit_ == 2 && high) {
        high_ = c;
        continue;
      }
      if (high || low || c > 0x10FFFF) c = 0xFFFD;
      platform::appendUtf8(utf8_, c);
    }
    carry_.erase(0, i);
    if (end_ && (high_ != 0 || !carry_.empty())) {
      platform::appendUtf8(utf8_, 0xFFFD);
      high_ = 0;
      carry_.clear();
    }
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in_;
  std::string raw_, carry_, utf8_;
  bool first_ = true, end_ = false;
  size_t unit_ = 1;  // bytes of one unit: 1 as written, 2 or 4 in UTF-16 or UTF-32
  bool bigEndian_ = false;
  char32_t high_ = 0;  // the first half of a surrogate pair, when the second is to come
  int64_t skipped_ = 0;
};

// Reads one file through expat a block at a time and hands the walk each part it
// takes (the group header, each child of a payment block) as a document tree of
// that part alone, made from the part's bytes as written. Besides the part that is
// open, only the piece of XML the parser has not yet finished is held; a value, a
// nesting, a piece or a part past its limit refuses the file where it is met,
// before any tree is made of it.
class PainStream {
 public:
  PainStream(const PainWalk& walk, PainRow& row) : walk_(walk), row_(row) {}

  void read(const fs::path& file, const tallymar::JobContext& job) {
    FileBytes bytes(file);
    // The parser reads every byte as the Latin-1 letter it is, whatever the file
    // declares: it only finds the parts and keeps the limits. Each part's values are
    // read from its own bytes, in the encoding the file declares (a file that
    // declares UTF-8 or nothing but holds Windows-1252 letters reads as
    // Windows-1252). A block of UTF-16 grows by half at most as UTF-8.
    parser_ = xml::boundedParser("ISO-8859-1", kBlock + kBlock / 2);
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &onStart, &onEnd);
    XML_SetCharacterDataHandler(p, &onText);
    XML_SetDefaultHandlerExpand(p, &onOther);
    for (bool first = true;; first = false) {
      job.throwIfCancelled();
      const std::string_view block = bytes.next();
      if (first) {
        skipped_ = bytes.skipped();
        encoding_ = singleByteEncoding(block);
      }
      window_.append(block);
      const XML_Status status =
          XML_Parse(p, block.data(), static_cast<int>(block.size()), bytes.atEnd() ? XML_TRUE : XML_FALSE);
      if (failure_) std::rethrow_exception(failure_);
      if (status == XML_STATUS_ERROR) notWellFormed();
      keepWhatIsOpen();
      if (bytes.atEnd()) return;
    }
  }

 private:
  enum class Part { None, GroupHeader, BatchChild };

  // The single-byte encoding the file declares (lower case), in which its parts'
  // bytes are read; "" for UTF-8, UTF-16 and UTF-32, or no declaration.
  static std::string singleByteEncoding(std::string_view head) {
    std::string encoding = declaredEncoding(head);
    if (encoding.rfind("utf", 0) == 0 || encoding.rfind("ucs", 0) == 0) encoding.clear();
    return encoding;
  }

  // No exception may cross expat: a failure is kept, the parser stopped, and the
  // failure raised again once the parse call has returned.
  template <class F>
  static void guard(void* self, F&& f) {
    PainStream& s = *static_cast<PainStream*>(self);
    if (s.failure_) return;
    try {
      f(s);
    } catch (...) {
      s.failure_ = std::current_exception();
      XML_StopParser(s.parser_.get(), XML_FALSE);
    }
  }
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**) {
    guard(self, [name](PainStream& s) { s.start(name); });
  }
  static void XMLCALL onEnd(void* self, const XML_Char*) {
    guard(self, [](PainStream& s) { s.end(); });
  }
  static void XMLCALL onText(void* self, const XML_Char*, int length) {
    guard(self, [length](PainStream& s) { s.text(static_cast<size_t>(length)); });
  }
  // Everything else of the file (its declaration, comments, processing
  // instructions): passed over, only its end is marked.
  static void XMLCALL onOther(void* self, const XML_Char*, int) {
    guard(self, [](PainStream& s) { s.settled_ = std::max(s.settled_, s.eventEnd()); });
  }

  void start(const XML_Char* name) {
    if (depth_ >= xml::kMaxDepth) refuseHere(name, xml::kNestedTooDeep);
    ++depth_;
    text_ = 0;
    names_.emplace_back(std::string_view(name).substr(0, kNameKept));
    if (part_ == Part::None) {
      if (depth_ == 2) {
        inInitiation_ = namedAs(name, walk_.initiation);
      } else if (depth_ == 3 && inInitiation_ && namedAs(name, "GrpHdr")) {
        beginPart(Part::GroupHeader);
      } else if (depth_ == 3 && inInitiation_ && namedAs(name, "PmtInf")) {
        inBatch_ = true;
        walk_.beginBatch();
      } else if (depth_ == 4 && inBatch_) {
        beginPart(Part::BatchChild);
      }
    }
    settled_ = std::max(settled_, eventEnd());
  }

  void end() {
    const int64_t at = eventEnd();
    text_ = 0;
    if (part_ != Part::None) {
      if (depth_ == partDepth_) takePart(at);
    } else if (depth_ == 3) {
      inBatch_ = false;  // the payment block ends
    } else if (depth_ == 2) {
      inInitiation_ = false;
    }
    --depth_;
    names_.pop_back();
    settled_ = std::max(settled_, at);
  }

  void text(size_t length) {
    text_ += length;
    if (text_ > xml::kMaxText) refuseHere(names_.back(), xml::kTextTooLong);
    settled_ = std::max(settled_, eventEnd());
  }

  void beginPart(Part part) {
    part_ = part;
    partDepth_ = depth_;
    partStart_ = static_cast<int64_t>(XML_GetCurrentByteIndex(parser_.get()));
    partLine_ = line();
    partColumn_ = column();
  }

  // The part that ends at the stream's byte `end`, read as a document of its own.
  void takePart(int64_t end) {
    const Part part = part_;
    part_ = Part::None;
    std::string_view bytes(window_.data() + (partStart_ - windowStart_), static_cast<size_t>(end - partStart_));
    std::optional<std::string> converted;
    if (!encoding_.empty()) converted = platform::convertEncoding(bytes, encoding_.c_str(), "UTF-8");
    if (converted) bytes = *converted;
    document_.reset();
    const pugi::xml_parse_result result =
        document_.load_buffer(bytes.data(), bytes.size(), kParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    if (!result)
      throw tallymar::Failure(std::string("not well-formed XML: ") + result.description() + " at byte " +
                              std::to_string(skipped_ + partStart_ + result.offset));
    const pugi::xml_node element = document_.first_child();
    if (part == Part::GroupHeader) walk_.groupHeader(element);
    else walk_.batchChild(element, row_);
  }

  // After a block: what is held from here on begins with the part that is open, or
  // else with the piece of XML the parser has not yet finished.
  void keepWhatIsOpen() {
    const int64_t held = windowStart_ + static_cast<int64_t>(window_.size());
    if (part_ != Part::None && held - partStart_ > static_cast<int64_t>(kMaxPart))
      refuse(names_[static_cast<size_t>(partDepth_ - 1)], kPartTooLarge, partLine_, partColumn_);
    const int64_t from = part_ != Part::None ? partStart_ : settled_;
    if (from <= windowStart_) return;
    window_.erase(0, static_cast<size_t>(from - windowStart_));
    windowStart_ = from;
  }

  int64_t eventEnd() const {
    return static_cast<int64_t>(XML_GetCurrentByteIndex(parser_.get())) + XML_GetCurrentByteCount(parser_.get());
  }
  int64_t line() const { return static_cast<int64_t>(XML_GetCurrentLineNumber(parser_.get())); }
  int64_t column() const { return static_cast<int64_t>(XML_GetCurrentColumnNumber(parser_.get())) + 1; }

  [[noreturn]] void refuseHere(std::string_view element, const char* why) const {
    refuse(element, why, line(), column());
  }
  [[noreturn]] static void refuse(std::string_view element, const char* why, int64_t line, int64_t column) {
    throw tallymar::Failure(xml::refusalAt(line, element, why),
                            tallymar::Place{line, column, -1, RIVIruFUNCT::sCleanUFT8(element)});
  }

  [[noreturn]] void notWellFormed() const {
    const XML_Error code = XML_GetErrorCode(parser_.get());
    const tallymar::Place place{
        line(), column(), skipped_ + static_cast<int64_t>(XML_GetCurrentByteIndex(parser_.get())), {}};
    // The parser ran out of the memory it may take: a piece it must hold whole is endless.
    if (code == XML_ERROR_NO_MEMORY) throw tallymar::Failure(xml::kPieceTooLarge, place);
    throw tallymar::Failure(
        std::string("not well-formed XML: ") + XML_ErrorString(code) + " at byte " + std::to_string(place.byte), place);
  }

  const PainWalk& walk_;
  PainRow& row_;
  xml::Parser parser_;
  std::exception_ptr failure_;
  std::string encoding_;
  int64_t skipped_ = 0;

  // The stream's bytes from windowStart_ on: the part that is open, or the piece
  // the parser has not yet finished, and the block being parsed.
  std::string window_;
  int64_t windowStart_ = 0;
  int64_t settled_ = 0;  // every byte before it belongs to an event handled

  size_t depth_ = 0;
  std::vector<std::string> names_;  // of the open elements, each cut to kNameKept bytes
  size_t text_ = 0;                 // bytes of text since the last tag
  bool inInitiation_ = false, inBatch_ = false;
  Part part_ = Part::None;
  size_t partDepth_ = 0;
  int64_t partStart_ = 0, partLine_ = 0, partColumn_ = 0;
  pugi::xml_document document_;
};

}  // namespace

bool isNamed(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && namedAs(node.name(), name);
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
                           const PainWalk& walk) {
  PainRow row(sink, job, file.filename().string());
  PainStream(walk, row).read(file, job);
  return tallymar::Status::Done;
}

}  // namespace tallymar::sepa::detail
