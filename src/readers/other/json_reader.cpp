// The JSON statement layout: a root object whose "Transactions" array holds one
// object per booked transaction, each naming its own account, so one file may
// hold several accounts. Only the keys below are read; every other key is
// ignored. The text is cleaned to ASCII (TAB, LF, CR and 32..127) before it is
// parsed, so letters outside ASCII written as raw bytes vanish from the values.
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
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/other/import_run.h"
#include "readers/other/other_formats.h"
#include "readers/other/reader_common.h"
#include "store/dates.h"
#include "store/currency_units.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/text_helpers.h"

namespace {

using json = nlohmann::json;

// Builds the document from the parser's events, keeping each number as the
// text that the file wrote (12.50 stays "12.50"), so that stored numbers are
// the file's own text. Numbers thereby become strings in the tree.
class TextKeepingBuilder {
 public:
  explicit TextKeepingBuilder(json& root) : root_(root) {}

  bool null() { return add(nullptr) != nullptr; }
  bool boolean(bool value) { return add(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return add(std::to_string(value)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return add(std::to_string(value)) != nullptr; }
  bool number_float(json::number_float_t, const std::string& text) { return add(text) != nullptr; }
  bool string(std::string& value) { return add(std::move(value)) != nullptr; }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    stack_.push_back(add(json::object()));
    return true;
  }
  bool key(std::string& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    stack_.push_back(add(json::array()));
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // The new value's place; the containers on the stack stay where they are,
  // because only the innermost one grows.
  json* add(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  json& root_;
  std::vector<json*> stack_;
  std::string key_;
  std::string error_;
};

// A JSON text as a document; a blank text is an empty object.
json parseText(std::string_view text, const std::string& what) {
  if (tallymar::trimView(text).empty()) return json::object();
  json root;
  TextKeepingBuilder builder(root);
  if (!json::sax_parse(text.data(), text.data() + text.size(), &builder))
    throw tallymar::Failure("Geen geldige JSON / not valid JSON (" + what + "): " + builder.error());
  return root;
}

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
  JsonReader(tallymar::db::Connection& db, const std::string& fileName, const tallymar::JobContext& job)
      : job_(job),
        fileName_(fileName),
        tx_(db, "Transactions",
            {"NTRYcount", "Ustrd", "BookgDt", "NtryRef", "RefsEndToEndId", "StmtIBAN", "StmtCcy", "StmtBIC", "Amt",
             "CdtDbtInd", "AmtDtlsAmt", "ValDt", "PartyNm", "PartyIBAN", "Details", "FileName"}) {}

  tallymar::Status read(const json& root) {
    if (!root.is_object()) wrongType("(root)", "object");
    const json& transactions = required(root, "Transactions", "(root)");
    if (!transactions.is_array()) wrongType("Transactions", "array");
    for (size_t i = 0; i < transactions.size(); ++i) {
      if (job_.cancelled()) return tallymar::Status::Cancelled;
      ++CAMTMT940::iNTRYcount;
      job_.advance();
      tx_.clear();
      tx_.set("NTRYcount", std::to_string(CAMTMT940::iNTRYcount));
      std::string path = "Transactions[" + std::to_string(i) + "]";
      const json* t = objectOrNull(transactions[i], path);
      if (!t) missing(path, "datum en bedrag", "a date and an amount");
      transaction(*t, path);
      tx_.set("Details", "false");
      tx_.set("FileName", fileName_);
      ++CAMTMT940::iDETAILcount;
      tx_.insert();
    }
    return tallymar::Status::Done;
  }

 private:
  // Sets a column from an optional key, when the object holds it; the value set.
  std::optional<std::string> setOptional(const json& object, const char* key, const char* column,
                                         const std::string& path) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    auto value = text(*it, path + "." + key);
    if (value) tx_.set(column, *value);
    return value;
  }

  void transaction(const json& t, const std::string& path) {
    currency_.clear();
    setOptional(t, "Description", "Ustrd", path);
    std::optional<std::string> date;
    if (auto it = t.find("TransactionDate"); it != t.end()) date = text(*it, path + ".TransactionDate");
    if (!date || tallymar::trimView(*date).empty()) missing(path, "datum (TransactionDate)", "a date (TransactionDate)");
    tx_.set("BookgDt", day(*date, path + ".TransactionDate"));
    setOptional(t, "TransactionNumber", "NtryRef", path);

    // RawData is a JSON text of its own; blank (or null) counts as an empty object.
    std::string rawPath = path + ".RawData";
    std::string rawText = text(required(t, "RawData", path), rawPath).value_or("");
    json raw = parseText(rawText, rawPath);
    if (!raw.is_object()) wrongType(rawPath, "JSON-object / JSON object");
    setOptional(raw, "endToEndId", "RefsEndToEndId", rawPath);

    std::string ownerPath = path + ".Owner";
    if (const json* owner = objectOrNull(required(t, "Owner", path), ownerPath)) {
      std::string bankPath = ownerPath + ".BankEntity";
      if (const json* bank = objectOrNull(required(*owner, "BankEntity", ownerPath), bankPath)) {
        auto account = bank->find("AccountIdentification");
        if (account != bank->end()) {
          if (auto value = text(*account, bankPath + ".AccountIdentification")) {
            tx_.set("StmtIBAN", *value);
            CAMTMT940::NoteAccount(*value);
          }
        }
        currency_ = setOptional(*bank, "Currency", "StmtCcy", bankPath).value_or("");
        setOptional(*bank, "BankIdentificationCode", "StmtBIC", bankPath);
      }
    }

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
      if (valueDate && !tallymar::trimView(*valueDate).empty()) tx_.set("ValDt", day(*valueDate, datePath));
    }
    if (!hasAmount) missing(path, "bedrag", "an amount");

    std::string partyPath = path + ".CounterParty";
    if (const json* party = objectOrNull(required(t, "CounterParty", path), partyPath)) {
      if (auto name = text(required(*party, "Name", partyPath), partyPath + ".Name")) tx_.set("PartyNm", *name);
      std::string bankPath = partyPath + ".BankEntity";
      if (const json* bank = objectOrNull(required(*party, "BankEntity", partyPath), bankPath))
        setOptional(*bank, "AccountIdentification", "PartyIBAN", bankPath);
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
    tx_.set("CdtDbtInd", amount->negative ? "DBIT" : "CRDT");
    tx_.set("Amt", text);
    tx_.set("AmtDtlsAmt", text);
  }

  const tallymar::JobContext& job_;
  const std::string& fileName_;
  tallymar::db::RowInserter tx_;
  std::string currency_;  // of the transaction's own account, when it names one
};

}  // namespace

tallymar::Outcome tallymar::readers::ReadJson(const tallymar::Job& work) {
  const CAMTMT940class facade(work);
  tallymar::readers::ImportRun run(facade);
  return run.run([&] {
    json root = parseText(RIVIruFUNCT::sCleanUFT8(tallymar::readers::readWholeInput(work.input)), "bestand / file");
    JsonReader reader(run.db(), run.fileName(), run.job());
    return reader.read(root);
  });
}
