// Builds the three reference lists the program reads at start-up:
//   countryiso.db  table "ISO landen" (naam, iso)        from Debian's iso-codes ISO 3166-1 list
//   curiso.db      table isovaluta (CURcode, naam)       from Debian's iso-codes ISO 4217 list
//   biccodes.db    table biccodes (Land, Bankcode, BIC, Naam, Search)
//                  from the Dutch bank-code table the payment writers use
// Usage: make_refdata OUTDIR iso_3166-1.json iso_4217.json
// Each file is written under a temporary name and renamed into place, so an
// interrupted build never leaves a half list that the program would load.
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "writers/sepa/dutch_bank_codes.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

bool readJsonList(const fs::path& file, const char* key, nlohmann::json& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": cannot read\n";
    return false;
  }
  try {
    nlohmann::json doc = nlohmann::json::parse(in);
    out = doc.at(key);
    if (!out.is_array()) throw std::runtime_error("not a list");
  } catch (const std::exception& e) {
    std::cerr << file << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

bool writeList(const fs::path& target, const std::string& create, const std::string& insert, const Rows& rows) {
  fs::path tmp = target;
  tmp += ".tmp";
  std::error_code ec;
  fs::remove(tmp, ec);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(tmp.c_str(), &db) == SQLITE_OK;
  auto exec = [&](const std::string& sql) {
    if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
  };
  exec("BEGIN");
  exec(create);
  sqlite3_stmt* st = nullptr;
  if (ok && sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) ok = false;
  for (const auto& row : rows) {
    if (!ok) break;
    for (size_t i = 0; i < row.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), row[i].c_str(), static_cast<int>(row[i].size()),
                        SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) ok = false;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec("COMMIT");
  if (!ok) std::cerr << target << ": " << sqlite3_errmsg(db) << "\n";
  sqlite3_close(db);
  if (ok) {
    fs::rename(tmp, target, ec);
    if (ec) {
      std::cerr << target << ": " << ec.message() << "\n";
      ok = false;
    }
  }
  if (!ok) fs::remove(tmp, ec);
  return ok;
}

std::string field(const nlohmann::json& entry, const char* name) {
  auto it = entry.find(name);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_refdata OUTDIR iso_3166-1.json iso_4217.json\n";
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);

  nlohmann::json countries, currencies;
  if (!readJsonList(argv[2], "3166-1", countries) || !readJsonList(argv[3], "4217", currencies)) return 1;

  Rows countryRows;
  for (const auto& c : countries) {
    // The common name where the list has one ("Bolivia" rather than "Bolivia,
    // Plurinational State of"): that is how users know the country.
    std::string name = field(c, "common_name");
    if (name.empty()) name = field(c, "name");
    const std::string code = field(c, "alpha_2");
    if (!code.empty()) countryRows.push_back({name, code});
  }
  Rows currencyRows;
  for (const auto& c : currencies) {
    const std::string code = field(c, "alpha_3");
    if (!code.empty()) currencyRows.push_back({code, field(c, "name")});
  }
  Rows bicRows;
  for (const auto& bank : SEPAtoolsMOD::kDutchBankCodes) {
    const std::string code(bank.code);
    // The table names no banks; the list's name column stays empty.
    bicRows.push_back({"NL", code, std::string(bank.bic), "", "NL" + code});
  }
  if (countryRows.empty() || currencyRows.empty()) {
    std::cerr << "make_refdata: the iso-codes lists are empty\n";
    return 1;
  }

  bool ok = writeList(out / "countryiso.db", "CREATE TABLE 'ISO landen' (naam TEXT, iso TEXT)",
                      "INSERT INTO 'ISO landen' VALUES (?, ?)", countryRows) &&
            writeList(out / "curiso.db", "CREATE TABLE isovaluta (CURcode TEXT, naam TEXT)",
                      "INSERT INTO isovaluta VALUES (?, ?)", currencyRows) &&
            writeList(out / "biccodes.db",
                      "CREATE TABLE biccodes (Land TEXT, Bankcode TEXT, BIC TEXT, Naam TEXT, Search TEXT)",
                      "INSERT INTO biccodes VALUES (?, ?, ?, ?, ?)", bicRows);
  return ok ? 0 : 1;
}
