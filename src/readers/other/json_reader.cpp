// The JSON statement layout: a root object whose "Transactions" array holds one
// object per booked transaction, each naming its own account, so one file may
// hold several accounts. Only the keys below are read; every other key is
// ignored. Control characters other than TAB, LF and CR are left out before the
// text is parsed; a letter outside ASCII is read as the same letter whether it is
// written as UTF-8 or as a "\u" escape (a byte that begins no UTF-8 character is
// read as the Windows-1252 letter it is in that encoding).
//
// A key written twice in one object is read where both are alike (the last
// holds what the first did) and refuses the file otherwise, naming it, as does a
// transaction in another currency than its account already holds (an account's
// statement is of one currency), or a currency that is not three letters (it is
// kept in capitals).
//
// Every value that is stored is taken as text: a JSON string as it stands, a
// number as it was written in the file, true and false as those words. A null
// leaves its column without a value. An amount must be a decimal number that the
// data set keeps as written, or the file is refused (see applySign).
//
// Every transaction holds exactly one amount and its date: an element without
// them (a null one too), or with several amounts of which only one could be
// stored, refuses the file, naming the element. Dates are calendar days
// ("2024-01-02", a time after it is left out); one that is no calendar date is
// refused the same way.
//
// The file is read as a stream: only the transaction being stored is held as a
// document, so memory stays that of one transaction whatever the file's size. A
// NUL byte (binary content), one value longer than a MiB, nesting deeper than 256
// levels and one transaction of more than 16 MiB refuse the file where they are met.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/plain_text.h"
#include "readers/other/account_currency.h"
#include "readers/other/other_formats.h"
#include "readers/other/reader_common.h"
#include "store/dataset/row_writer.h"
#include "store/job/statement_sink.h"
#include "store/program/modules.h"
#include "store/values/amounts.h"
#include "store/values/currency_units.h"
#include "store/values/dates.h"

namespace {

using json = nlohmann::json;
namespace tx = tallymar::rows::tx;

// The path of what goes into `parent` (at `parentPath`) under `key`: "a.key" in an
// object, "a[2]" as the next element of an array.
std::string childPath(const json& parent, const std::string& parentPath, const std::string& key) {
  if (parent.is_array()) return parentPath + "[" + std::to_string(parent.size()) + "]";
  return parentPath + "." + key;
}

// Puts `value` at the end of the array `parent`, or under `key` of the object
// `parent` (at `parentPath`); its place there. Only the innermost container grows,
// so the places of the containers around it stay valid. A key the object already
// holds is read again where it is written alike (the last occurrence holds what
// the first did), and refuses the file where it is not, naming it: which of the
// two values the bank meant is unknown, and keeping one would drop the other
// without a word. A container written again is built apart, in `again`, and
// compared when it closes (closeAgain); `original` is then the first one.
json* placeIn(json& parent, const std::string& key, json value, const std::string& parentPath,
              std::vector<std::unique_ptr<json>>& again, const json*& original) {
  original = nullptr;
  if (parent.is_array()) {
    parent.push_back(std::move(value));
    return &parent.back();
  }
  if (auto it = parent.find(key); it != parent.end()) {
    if (value.is_structured()) {
      original = &*it;
      again.push_back(std::make_unique<json>(std::move(value)));
      return again.back().get();
    }
    if (*it != value)
      throw tallymar::Failure("Dubbele sleutel / duplicate key: " + childPath(parent, parentPath, key));
    return &*it;
  }
  json& slot = parent[key];
  slot = std::move(value);
  return &slot;
}

// The end of a container that `placeIn` built apart because its key was written
// again (at `path`): alike, it goes; otherwise the file is refused, naming it.
void closeAgain(const json* original, std::vector<std::unique_ptr<json>>& again, const std::string& path) {
  if (!original) return;
  if (*again.back() != *original) throw tallymar::Failure("Dubbele sleutel / duplicate key: " + path);
  again.pop_back();
}

// Builds the document from the parser's events, keeping each number as the
// text that the file wrote (12.50 stays "12.50"), so that stored numbers are
// the file's own text. Numbers thereby become strings in the tree.
class TextKeepingBuilder {
 public:
  // `path` names the text in messages.
  TextKeepingBuilder(json& root, std::string path) : root_(root), path_(std::move(path)) {}

  bool null() { return add(nullptr) != nullptr; }
  bool boolean(bool value) { return add(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return add(std::to_string(value)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return add(std::to_string(value)) != nullptr; }
  bool number_float(json::number_float_t, const std::string& text) { return add(text) != nullptr; }
  bool string(std::string& value) { return add(std::move(value)) != nullptr; }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(json::object()); }
  bool key(std::string& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool open(json container) {
    const std::string path = stack_.empty() ? path_ : childPath(*stack_.back(), paths_.back(), key_);
    const json* original = nullptr;
    stack_.push_back(add(std::move(container), original));
    originals_.push_back(original);
    paths_.push_back(path);
    return true;
  }
  bool close() {
    closeAgain(originals_.back(), again_, paths_.back());
    stack_.pop_back();
    originals_.pop_back();
    paths_.pop_back();
    return true;
  }

  // The new value's place; the containers on the stack stay where they are,
  // because only the innermost one grows.
  json* add(json value) {
    const json* original = nullptr;
    return add(std::move(value), original);
  }
  json* add(json value, const json*& original) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    return placeIn(*stack_.back(), key_, std::move(value), paths_.back(), again_, original);
  }

  json& root_;
  std::string path_;
  std::vector<json*> stack_;
  std::vector<const json*> originals_;  // of the containers on the stack written again
  std::vector<std::unique_ptr<json>> again_;
  std::vector<std::string> paths_;  // of the containers on the stack
  std::string key_;
  std::string error_;
};

// A JSON text as a document; a blank text is an empty object.
json parseText(std::string_view text, const std::string& what) {
  if (tallymar::trimView(text).empty()) return json::object();
  json root;
  TextKeepingBuilder builder(root, what);
  if (!json::sax_parse(text.data(), text.data() + text.size(), &builder))
    throw tallymar::Failure("Geen geldige JSON / not valid JSON (" + what + "): " + builder.error());
  return root;
}

constexpr size_t kMaxValue = size_t{1} << 20;          // bytes of one string, number or key
constexpr size_t kMaxTransaction = size_t{16} << 20;   // bytes of one transaction's values
constexpr size_t kMaxDepth = 256;                      // nested objects and arrays

// The input file as the parser sees it: read in chunks, as UTF-8 without control
// characters other than TAB, LF and CR. A character of UTF-8 is handed on as it
// stands (also one split over two chunks), a byte above 127 that begins none as
// the letter it is in Windows-1252. A NUL byte is binary content and refuses the
// file where it stands; so does a string or number longer than kMaxValue, which
// would otherwise grow the parser's token without bound.
class CleanJsonInput : public std::streambuf {
 public:
  explicit CleanJsonInput(const std::filesystem::path& file) {
    in_.open(file, std::ios::binary);
    if (!in_) throw tallymar::Failure("Bestand kan niet worden geopend / file cannot be opened");
    raw_.resize(64 * 1024);
  }

  // Whether anything but white space has been handed on.
  bool sawContent() const { return content_; }

 protected:
  int_type underflow() override {
    while (gptr() == egptr()) {
      // The bytes of a character that the last chunk cut come first.
      const size_t carried = carry_.size();
      std::memcpy(raw_.data(), carry_.data(), carried);
      carry_.clear();
      in_.read(raw_.data() + carried, static_cast<std::streamsize>(raw_.size() - carried));
      const auto read = static_cast<size_t>(in_.gcount());
      if (read == 0 && in_.bad()) throw tallymar::Failure("Bestand kan niet worden gelezen / file cannot be read");
      if (read == 0 && carried == 0) return traits_type::eof();
      const bool last = read == 0;  // nothing follows: a cut character is no character
      const size_t got = carried + read;
      clean_.clear();
      for (size_t i = 0; i < got;) {
        const auto c = static_cast<unsigned char>(raw_[i]);
        if (c == 0) refuse("binaire inhoud (NUL-byte) / binary content (NUL byte)", offset_ + static_cast<int64_t>(i));
        if (c < 0x80) {
          if (c == 9 || c == 10 || c == 13 || c >= 32) emit(raw_.data() + i, 1, offset_ + static_cast<int64_t>(i));
          ++i;
          continue;
        }
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > 1 && i + length > got && !last) {
          carry_.assign(raw_.data() + i, got - i);
          break;
        }
        if (length > 1 && i + length <= got &&
            tallymar::platform::isValidUtf8(std::string_view(raw_.data() + i, length))) {
          emit(raw_.data() + i, length, offset_ + static_cast<int64_t>(i));
          i += length;
          continue;
        }
        const std::string letter = tallymar::platform::windows1252ToUtf8(std::string_view(raw_.data() + i, 1));
        emit(letter.data(), letter.size(), offset_ + static_cast<int64_t>(i));
        ++i;
      }
      offset_ += static_cast<int64_t>(got - carry_.size());
      setg(clean_.data(), clean_.data(), clean_.data() + clean_.size());
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  [[noreturn]] static void refuse(const char* what, int64_t byte) {
    throw tallymar::Failure(std::string(what) + " op byte / at byte " + std::to_string(byte));
  }

  // Hands `n` bytes on to the parser, counting them towards their token.
  void emit(const char* bytes, size_t n, int64_t byte) {
    for (size_t k = 0; k < n; ++k) {
      track(static_cast<unsigned char>(bytes[k]), byte);
      clean_ += bytes[k];
    }
  }

  // Follows strings and other tokens far enough to know how long the current one is.
  void track(unsigned char c, int64_t byte) {
    const bool blank = c == ' ' || c == 9 || c == 10 || c == 13;
    if (!blank) content_ = true;
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        token_ = 0;
        return;
      }
    } else if (c == '"') {
      inString_ = true;
      token_ = 0;
      return;
    } else if (blank || c == ',' || c == ':' || c == '{' || c == '}' || c == '[' || c == ']') {
      token_ = 0;
      return;
    }
    if (++token_ > kMaxValue) refuse("waarde te lang / value too long", byte);
  }

  std::ifstream in_;
  std::vector<char> raw_;
  std::string clean_, carry_;
  int64_t offset_ = 0;  // the file's byte that raw_ begins with
  bool inString_ = false, escaped_ = false, content_ = false;
  size_t token_ = 0;
};

[[noreturn]] void wrongType(const std::string& path, const char* expected) {
  throw tallymar::Failure("Verkeerde waarde / wrong value: " + path + " (" + expected + ")");
}

// A key that the layout requires.
const json& required(const json& object, const char* key, const std::string& path) {
  auto it = object.find(key);
  if (it == object.end()) throw tallymar::Failure("Ontbrekende sleutel / missing key: " + path + "." + key);
  return *it;
}

// An object, or nothing for null; anything else is a fault of the file.
const json* objectOrNull(const json& value, const std::string& path) {
  if (value.is_null()) return nullptr;
  if (!value.is_object()) wrongType(path, "object of null / object or null");
  return &value;
}

// A stored value as text; nothing for null. Objects and arrays are no text.
std::optional<std::string> text(const json& value, const std::string& path) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  wrongType(path, "tekst / text");
}

// The calendar day of a date value: "YYYY-MM-DD", with or without a time after
// it ("T10:00:00" or " 10:00:00"); anything else is a fault of the file.
std::string day(const std::string& value, const std::string& path) {
  const std::string_view t = tallymar::trimView(value);
  bool valid = tallymar::parseIsoDate(t, /*prefixOnly=*/true).has_value();
  if (valid && t.size() > 10) valid = t[10] == 'T' || t[10] == ' ';
  if (!valid) throw tallymar::Failure("Geen datum / not a date: " + path + " " + tallymar::quotedValue(value));
  return std::string(t.substr(0, 10));
}

[[noreturn]] void missing(const std::string& path, const char* dutch, const char* english) {
  throw tallymar::Failure(path + " zonder " + dutch + " / " + path + " without " + english);
}

class JsonReader {
 public:
  JsonReader(tallymar::StatementSink& sink, const std::string& fileName, const tallymar::JobContext& job)
      : job_(job), sink_(sink), currencies_(sink, job, fileName) {}

  // Stores the transaction at `index` of the "Transactions" array.
  void element(const json& value, size_t index) {
    tallymar::readers::stopOnRefusal(sink_);
    const int64_t entry = sink_.entry();
    job_.advance();
    tx_.unsetAll();
    tx_.put(tx::NTRYcount, std::to_string(entry));
    std::string path = "Transactions[" + std::to_string(index) + "]";
    const json* t = objectOrNull(value, path);
    if (!t) missing(path, "datum en bedrag", "a date and an amount");
    transaction(*t, path);
    tx_.put(tx::Details, "false");
    sink_.row(tx_);
  }

 private:
  // Sets a column from an optional key, when the object holds it; the value set.
  std::optional<std::string> setOptional(const json& object, const char* key, int column,
                                         const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    auto value = text(*it, path + "." + key);
    if (value) tx_.put(column, *value);
    return value;
  }

  // The account's currency in capitals, when the bank entity names one; one that
  // is not three letters refuses the file, naming it.
  std::string currencyOf(const json& bank, const std::string& path) {
    const std::string written = setOptional(bank, "Currency", tx::StmtCcy, path).value_or("");
    if (tallymar::trimView(written).empty()) return {};
    const std::optional<std::string> code = tallymar::CurrencyCode(written);
    if (!code)
      throw tallymar::Failure(std::string(tallymar::kNoCurrencyCode) + ": " + path + ".Currency " +
                              tallymar::quotedValue(written));
    tx_.put(tx::StmtCcy, *code);
    return *code;
  }

  void transaction(const json& t, const std::string& path) {
    currency_.clear();
    setOptional(t, "Description", tx::Ustrd, path);
    std::optional<std::string> date;
    if (auto it = t.find("TransactionDate"); it != t.end()) date = text(*it, path + ".TransactionDate");
    if (!date || tallymar::trimView(*date).empty()) missing(path, "datum (TransactionDate)", "a date (TransactionDate)");
    tx_.put(tx::BookgDt, day(*date, path + ".TransactionDate"));
    setOptional(t, "TransactionNumber", tx::NtryRef, path);

    // RawData is a JSON text of its own; blank (or null) counts as an empty object.
    std::string rawPath = path + ".RawData";
    std::string rawText = text(required(t, "RawData", path), rawPath).value_or("");
    json raw = parseText(rawText, rawPath);
    if (!raw.is_object()) wrongType(rawPath, "JSON-object / JSON object");
    setOptional(raw, "endToEndId", tx::RefsEndToEndId, rawPath);

    std::string ownerPath = path + ".Owner";
    std::string ownAccount;
    if (const json* owner = objectOrNull(required(t, "Owner", path), ownerPath)) {
      std::string bankPath = ownerPath + ".BankEntity";
      if (const json* bank = objectOrNull(required(*owner, "BankEntity", ownerPath), bankPath)) {
        auto account = bank->find("AccountIdentification");
        if (account != bank->end()) {
          if (auto value = text(*account, bankPath + ".AccountIdentification")) {
            tx_.put(tx::StmtIBAN, *value);
            sink_.account(*value);
            ownAccount = *value;
          }
        }
        currency_ = currencyOf(*bank, bankPath);
        setOptional(*bank, "BankIdentificationCode", tx::StmtBIC, bankPath);
      }
    }
    // The rows of an account form one statement of the file, one per currency.
    if (const std::string id = currencies_.statementOf(ownAccount, "", currency_); !id.empty())
      tx_.put(tx::StmtId, id);

    std::string amountsPath = path + ".Amounts";
    const json& amounts = required(t, "Amounts", path);
    if (!amounts.is_null() && !amounts.is_array()) wrongType(amountsPath, "array of null / array or null");
    // One row holds one amount: of several, all but one would be lost.
    if (amounts.is_array() && amounts.size() > 1)
      throw tallymar::Failure("Meer dan een bedrag / more than one amount: " + amountsPath);
    bool hasAmount = false;
    if (amounts.is_array() && amounts.size() == 1) {
      std::string amountPath = amountsPath + "[0]";
      const json& amount = amounts[0];
      if (!amount.is_object()) wrongType(amountPath, "object");
      const std::string valuePath = amountPath + ".Value";
      if (auto value = text(required(amount, "Value", amountPath), valuePath)) {
        applySign(*value, valuePath);
        hasAmount = true;
      }
      const std::string datePath = amountPath + ".Date";
      // A blank value date is none; the booking date says when.
      const std::optional<std::string> valueDate = text(required(amount, "Date", amountPath), datePath);
      if (valueDate && !tallymar::trimView(*valueDate).empty()) tx_.put(tx::ValDt, day(*valueDate, datePath));
    }
    if (!hasAmount) missing(path, "bedrag", "an amount");

    std::string partyPath = path + ".CounterParty";
    if (const json* party = objectOrNull(required(t, "CounterParty", path), partyPath)) {
      if (auto name = text(required(*party, "Name", partyPath), partyPath + ".Name")) tx_.put(tx::PartyNm, *name);
      std::string bankPath = partyPath + ".BankEntity";
      if (const json* bank = objectOrNull(required(*party, "BankEntity", partyPath), bankPath))
        setOptional(*bank, "AccountIdentification", tx::PartyIBAN, bankPath);
    }
  }

  // A leading "-" marks a debit; the amount is the text without it. The text
  // must be a decimal number with "." as point, to the minor unit of the account's
  // currency (see fitsDecimals):
  // anything else ("12,50", "12.50-", "1e3", "") would be stored as another
  // amount, another direction or no amount at all, so the file is refused.
  void applySign(const std::string& value, const std::string& path) {
    const std::optional<tallymar::DecimalAmount> amount = tallymar::parseDecimalAmount(value, ".");
    if (!amount || !tallymar::fitsDecimals(*amount, tallymar::CurrencyDecimals(currency_)))
      throw tallymar::Failure("Verkeerd bedrag / wrong amount: " + path + " '" + value + "'");
    std::string text = value;
    if (size_t minus = text.find('-'); minus != std::string::npos) text.erase(minus, 1);
    tx_.put(tx::CdtDbtInd, amount->negative ? "DBIT" : "CRDT");
    tx_.put(tx::Amt, text);
    tx_.put(tx::AmtDtlsAmt, text);
  }

  const tallymar::JobContext& job_;
  tallymar::StatementSink& sink_;
  tallymar::readers::AccountCurrencies currencies_;
  tallymar::rows::TransactionRow tx_;
  std::string currency_;  // of the transaction's own account, when it names one
};

// Walks the parser's events over the whole file: a transaction of the root's
// "Transactions" array is built as a document and stored when it is complete;
// everything else is only followed, never kept.
class TransactionStream {
 public:
  TransactionStream(JsonReader& reader, const CleanJsonInput& input, const tallymar::JobContext& job)
      : reader_(reader), input_(input), job_(job) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(json::number_integer_t v) { return value(std::to_string(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(std::to_string(v)); }
  bool number_float(json::number_float_t, const std::string& text) { return value(text); }
  bool string(std::string& v) { return value(std::move(v)); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    if (depth_ == 1) rootKey_ = name;
    if (building_) {
      count(name.size());
      key_ = std::move(name);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    // A blank file is an empty document, which lacks its transactions.
    if (!input_.sawContent()) throw tallymar::Failure("Ontbrekende sleutel / missing key: (root).Transactions");
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }
  bool cancelled() const { return cancelled_; }
  // The end of the document: the root must have held its transactions.
  void finish() const {
    if (!seenTransactions_) throw tallymar::Failure("Ontbrekende sleutel / missing key: (root).Transactions");
  }

 private:
  // Where a value at the current depth belongs.
  bool atRoot() const { return depth_ == 0; }
  bool isTransactions() const { return depth_ == 1 && rootKey_ == "Transactions"; }
  bool inTransactions() const { return transactions_ && depth_ == 2; }

  bool value(json v) {
    if (atRoot()) wrongType("(root)", "object");
    if (isTransactions()) wrongType("Transactions", "array");
    if (inTransactions()) return store(v);
    if (building_) add(std::move(v));
    return true;
  }

  bool open(json container) {
    if (depth_ >= kMaxDepth)
      throw tallymar::Failure("te diep genest / nested too deep: meer dan / more than " + std::to_string(kMaxDepth));
    if (atRoot() && !container.is_object()) wrongType("(root)", "object");
    if (isTransactions()) {
      if (!container.is_array()) wrongType("Transactions", "array");
      // A second array would leave the first's transactions out without a word.
      if (seenTransactions_) throw tallymar::Failure("Meer dan een sleutel / more than one key: (root).Transactions");
      seenTransactions_ = true;
      transactions_ = true;
    } else if (inTransactions()) {
      building_ = true;
      size_ = 0;
      element_ = std::move(container);
      stack_.assign(1, &element_);
      originals_.assign(1, nullptr);
      again_.clear();
      paths_.assign(1, "Transactions[" + std::to_string(index_) + "]");
    } else if (building_) {
      std::string path = childPath(*stack_.back(), paths_.back(), key_);
      const json* original = nullptr;
      stack_.push_back(add(std::move(container), original));
      originals_.push_back(original);
      paths_.push_back(std::move(path));
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (building_) {
      closeAgain(originals_.back(), again_, paths_.back());
      stack_.pop_back();
      originals_.pop_back();
      paths_.pop_back();
      if (stack_.empty()) {
        building_ = false;
        return store(element_);
      }
    } else if (isTransactions()) {
      transactions_ = false;
    }
    return true;
  }

  // Stores the transaction `v`; false stops the parse when the job is cancelled.
  bool store(const json& v) {
    if (job_.cancelled()) {
      cancelled_ = true;
      return false;
    }
    reader_.element(v, index_++);
    return true;
  }

  void count(size_t bytes) {
    size_ += bytes + 16;
    if (size_ > kMaxTransaction)
      throw tallymar::Failure("Transactie te groot / transaction too large: Transactions[" + std::to_string(index_) +
                              "]");
  }

  // Adds `v` to the innermost container of the transaction being built.
  json* add(json v) {
    const json* original = nullptr;
    return add(std::move(v), original);
  }
  json* add(json v, const json*& original) {
    if (v.is_string()) count(v.get_ref<const std::string&>().size());
    else count(0);
    return placeIn(*stack_.back(), key_, std::move(v), paths_.back(), again_, original);
  }

  JsonReader& reader_;
  const CleanJsonInput& input_;
  const tallymar::JobContext& job_;
  size_t depth_ = 0;
  std::string rootKey_;
  bool seenTransactions_ = false, transactions_ = false, building_ = false, cancelled_ = false;
  json element_;
  std::vector<json*> stack_;
  std::vector<const json*> originals_;  // of the containers on the stack written again
  std::vector<std::unique_ptr<json>> again_;
  std::vector<std::string> paths_;  // of the containers on the stack, for messages
  std::string key_;
  size_t size_ = 0, index_ = 0;
  std::string error_;
};

}  // namespace

tallymar::Status tallymar::readers::ReadJson(const std::filesystem::path& input, tallymar::StatementSink& sink,
                                            const tallymar::Job& work) {
  const tallymar::JobContext& job = *work.context;
  CleanJsonInput file(input);
  std::istream stream(&file);
  const std::string fileName = input.filename().string();
  JsonReader reader(sink, fileName, job);
  TransactionStream events(reader, file, job);
  if (!json::sax_parse(stream, &events)) {
    if (events.cancelled()) return tallymar::Status::Cancelled;
    throw tallymar::Failure("Geen geldige JSON / not valid JSON (bestand / file): " + events.error());
  }
  events.finish();
  return tallymar::Status::Done;
}
