/*
 * Turns the filter dialog's state into the title and JSON texts it is shown and saved as, and
 * reads saved JSON back. Writing fixes the order of the keys; reading fills in only the keys it
 * finds and throws DefinitionError where a value has the wrong shape, so a caller gets a whole
 * result or none. Saving first derives a free code from the name and then inserts the row under
 * it. No state is kept between calls: the settings connection comes from the caller and must be
 * open.
 */
#include "filters/filter_definition.h"

#include <nlohmann/json.hpp>

#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::filters {

using ordered_json = nlohmann::ordered_json;

// A filter on Transactions with field Amt, operator > and value 10 is titled "Filter op tabel:
// Transactions [Amt|>|{10}] ", closing blank included. A pivot's title leaves the conditions out.
std::string filterRunTitle(const query::FilterDescription& f) {
  if (f.pivot) {
    return "Draaitabel op tabel: " + f.table + "|" + f.colField + "|" + f.rowField + "|" + f.valueField + "|" +
           f.aggregate;
  }
  std::string title = "Filter op tabel: " + f.table + " ";
  for (const auto& c : f.conditions) title += "[" + c.field + "|" + c.op + "|{" + c.value + "}] ";
  return title;
}

bool opensResultGrid(const Dataset* result) {
  // A selection read from the data set as it is shown holds no cells here, only
  // its heads and number of rows.
  return result && (!result->sData.empty() || (result->colcount > 0 && result->rowcount > 0));
}

namespace {

// A list is written as an array once it has an element, else as an empty object.
ordered_json listOf(std::vector<ordered_json> items) {
  if (items.empty()) return ordered_json::object();
  return ordered_json(std::move(items));
}

// The number 2 becomes "2" and true becomes "true"; strings are handled apart because dump would
// add quotes. A null counts as empty text, and an object or array throws.
std::string textOf(const ordered_json& v, const char* key) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  if (v.is_null()) return {};
  throw DefinitionError(std::string("\"") + key + "\" is not a single value");
}

// Empty object or array: no elements; an array: its elements; anything else is not a list.
const ordered_json& elementsOf(const ordered_json& v, const char* key) {
  // Static because the function returns a reference, which must outlive the call.
  static const ordered_json none = ordered_json::array();
  if ((v.is_object() && v.empty())) return none;
  if (v.is_array()) return v;
  throw DefinitionError(std::string("\"") + key + "\" is not a list");
}

// A missing key gives empty text, so a condition without "Waarde" still loads.
std::string member(const ordered_json& element, const char* list, const char* key) {
  if (!element.is_object()) throw DefinitionError(std::string("an element of \"") + list + "\" is not an object");
  auto it = element.find(key);
  return it == element.end() ? std::string() : textOf(*it, key);
}

}  // namespace

std::string toJson(const FilterDefinition& d) {
  // ordered_json keeps keys in the order they are first assigned, so the order of the statements
  // below is the order in the saved text.
  ordered_json j = ordered_json::object();
  j["FilterModes"] = d.FilterModes;
  j["AmtAsSaldo"] = d.AmtAsSaldo;
  j["TableName"] = d.TableName;
  j["filterDRAAIcolField"] = d.filterDRAAIcolField;
  j["filterDRAAIrowField"] = d.filterDRAAIrowField;
  j["filterDRAAIvalueField"] = d.filterDRAAIvalueField;
  j["filterDRAAIbewerkingField"] = d.filterDRAAIbewerkingField;
  std::vector<ordered_json> rows;
  for (const auto& r : d.FilterOptions) {
    ordered_json o = ordered_json::object();
    o["Veld"] = r.Veld;
    o["Conditie"] = r.Conditie;
    o["Waarde"] = r.Waarde;
    rows.push_back(std::move(o));
  }
  j["FilterOptions"] = listOf(std::move(rows));
  auto fields = [](const std::vector<std::string>& names) {
    std::vector<ordered_json> items;
    for (const auto& n : names) items.push_back(ordered_json{{"FieldName", n}});
    return listOf(std::move(items));
  };
  j["SelectedFields"] = fields(d.SelectedFields);
  j["UnselectedFields"] = fields(d.UnselectedFields);
  // Invalid UTF-8 in a control's text is replaced rather than failing the save.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LoadedDefinition parseDefinition(std::string_view text) {
  LoadedDefinition out;
  const std::string_view t = trimView(text);
  if (t.empty()) return out;
  ordered_json j;
  try {
    j = ordered_json::parse(t);
  } catch (const nlohmann::json::exception& e) {
    throw DefinitionError(std::string("not a filter definition: ") + e.what());
  }
  if (!j.is_object()) throw DefinitionError("not a filter definition: no JSON object");
  auto scalar = [&](const char* key, std::optional<std::string>& into) {
    if (auto it = j.find(key); it != j.end()) into = textOf(*it, key);
  };
  scalar("FilterModes", out.FilterModes);
  scalar("AmtAsSaldo", out.AmtAsSaldo);
  scalar("TableName", out.TableName);
  scalar("filterDRAAIcolField", out.filterDRAAIcolField);
  scalar("filterDRAAIrowField", out.filterDRAAIrowField);
  scalar("filterDRAAIvalueField", out.filterDRAAIvalueField);
  scalar("filterDRAAIbewerkingField", out.filterDRAAIbewerkingField);
  if (auto it = j.find("FilterOptions"); it != j.end()) {
    // A key with an empty list yields an empty vector, while a missing key leaves the optional
    // unset, so the caller can tell "no conditions" from "not stated".
    std::vector<ConditionRow> rows;
    for (const auto& e : elementsOf(*it, "FilterOptions")) {
      rows.push_back({member(e, "FilterOptions", "Veld"), member(e, "FilterOptions", "Conditie"),
                      member(e, "FilterOptions", "Waarde")});
    }
    out.FilterOptions = std::move(rows);
  }
  auto fields = [&](const char* key, std::optional<std::vector<std::string>>& into) {
    auto it = j.find(key);
    if (it == j.end()) return;
    std::vector<std::string> names;
    for (const auto& e : elementsOf(*it, key)) names.push_back(member(e, key, "FieldName"));
    into = std::move(names);
  };
  fields("SelectedFields", out.SelectedFields);
  fields("UnselectedFields", out.UnselectedFields);
  return out;
}

int64_t ReturnIndexPopUP(const std::vector<std::string>& rows, std::string_view text) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (textEqualsIgnoreCase(rows[i], text)) return static_cast<int64_t>(i);
  }
  return -1;
}

std::string sUniekID(db::Connection& settings, const std::string& name, std::string_view table) {
  // A table name cannot be a bound parameter and is pasted into the query below, so just these two
  // names get through.
  if (table != "Filters" && table != "Swap") throw db::Error("no code table: " + std::string(table), 0);
  if (!settings.isOpen()) throw db::Error("the settings database is not open", 0);
  std::string rest = name;
  for (const char* drop : {" ", "&", ".", "'", "-", "_"}) rest = replaceAll(rest, drop, "");
  // Four characters, not bytes: a name beginning with an accented letter must not be cut inside it.
  std::string prefix;
  size_t chars = 0, i = 0;
  while (i < rest.size() && chars < 4) {
    size_t len = 1;
    // The lead byte tells how long a UTF-8 character is: 0xC3, which starts é, gives 2. substr
    // stops at the end of the text when the last sequence is cut short.
    const auto lead = static_cast<unsigned char>(rest[i]);
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    prefix += rest.substr(i, len);
    i += len;
    ++chars;
  }
  prefix = toUpperAscii(prefix);
  // Padding counts characters, not bytes: "é1" holds three bytes but gets two zeros. A name made
  // up of dropped characters alone becomes 0000.
  if (chars < 4) prefix += std::string(4 - chars, '0');
  db::Statement count = settings.prepare("SELECT COUNT(Code) FROM " + std::string(table) + " WHERE Code = ?");
  // Serials are tried from 01 upward, so a gap is filled: with HUUR01 and HUUR03 stored, "Huur"
  // gets HUUR02. After 99 the serial grows to 100. The one statement is reused, and its reset must
  // come before the next bind.
  for (int64_t n = 1;; ++n) {
    const std::string candidate = prefix + zeroPad(n, 2);
    count.reset();
    count.bind(1, candidate);
    if (count.step() && count.integer(0) == 0) return candidate;
  }
}

std::string storeFilterDefinition(db::Connection& settings, const std::string& name, const std::string& json,
                                  const std::string& date) {
  // Settled before the insert: if no code can be had, the exception leaves Filters unchanged.
  const std::string code = sUniekID(settings, name);
  settings.prepare("INSERT INTO Filters (Code, Naam, JSON, Datum) VALUES (?, ?, ?, ?)")
      .bind(1, code)
      .bind(2, name)
      .bind(3, json)
      .bind(4, date)
      .run();
  return code;
}

}  // namespace tallymar::filters
