// Builds Language.db (table "language": ID and one text column per language) from
// the tab-separated text sources in resources/language/. Each line of a source is
// ID, NL, EN, DE, FR; lines starting with "#" and empty lines are skipped. A number
// defined twice, or a line without all four texts, fails the build.
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// All sources are read and checked in memory before the database is touched, so a bad line ends
// the run with 1 and leaves an existing OUT.db as it was.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_langdb OUT.db SOURCE.tsv...\n";
    return 2;
  }
  struct Row {
    std::vector<std::string> texts;
    std::string origin;
  };
  // Shared by all sources, so a number repeated in a second file is caught too; being ordered, it
  // also makes the inserts run by ascending ID.
  std::map<long, Row> rows;
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::cerr << argv[a] << ": cannot read\n";
      return 1;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      // Binary mode keeps the CR of a CRLF line end, which would otherwise become part of the FR
      // text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::stringstream ss(line);
      std::string f;
      while (std::getline(ss, f, '\t')) fields.push_back(f);
      std::string origin = std::string(argv[a]) + ":" + std::to_string(lineNo);
      // getline yields no field after a final tab, so "7", three texts and a closing tab count as
      // four fields and stop here, not at the empty-text check.
      if (fields.size() != 5) {
        std::cerr << origin << ": expected ID and four texts separated by tabs\n";
        return 1;
      }
      char* end = nullptr;
      long id = std::strtol(fields[0].c_str(), &end, 10);
      // "12a" leaves end at the "a" and is refused; a number too large for long is clamped by
      // strtol and fails the range.
      if (*end != '\0' || id < 0 || id > 500) {
        std::cerr << origin << ": text number must be 0..500\n";
        return 1;
      }
      for (int i = 1; i <= 4; ++i)
        if (fields[i].empty()) {
          std::cerr << origin << ": empty text\n";
          return 1;
        }
      if (rows.count(id)) {
        std::cerr << origin << ": text " << id << " already defined at " << rows[id].origin << "\n";
        return 1;
      }
      // "\n" in a source stands for a line break in the text.
      for (int i = 1; i <= 4; ++i) {
        std::string t;
        for (size_t k = 0; k < fields[i].size(); ++k) {
          // Only a backslash directly before "n" is replaced: the four characters a\nb become
          // three, while a backslash before anything else, or at the end, stays.
          if (fields[i][k] == '\\' && k + 1 < fields[i].size() && fields[i][k + 1] == 'n') {
            t += '\n';
            ++k;
          } else {
            t += fields[i][k];
          }
        }
        fields[i] = t;
      }
      rows[id] = Row{{fields[1], fields[2], fields[3], fields[4]}, origin};
    }
  }
  std::string out = argv[1];
  std::string tmp = out + ".tmp";
  // A file left by a failed run would already hold the table, and CREATE TABLE would fail.
  std::remove(tmp.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
    std::cerr << tmp << ": " << sqlite3_errmsg(db) << "\n";
    return 1;
  }
  char* err = nullptr;
  if (sqlite3_exec(db,
                   "CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT);"
                   "BEGIN TRANSACTION;",
                   nullptr, nullptr, &err) != SQLITE_OK) {
    std::cerr << err << "\n";
    return 1;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO language (ID, NL, EN, DE, FR) VALUES (?, ?, ?, ?, ?)", -1, &st, nullptr);
  for (const auto& [id, row] : rows) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, id);
    // Parameters count from 1 and the ID takes the first, so texts 0..3 go to 2..5.
    for (int i = 0; i < 4; ++i) sqlite3_bind_text(st, i + 2, row.texts[i].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::cerr << "insert failed: " << sqlite3_errmsg(db) << "\n";
      return 1;
    }
  }
  sqlite3_finalize(st);
  if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, &err) != SQLITE_OK) {
    std::cerr << err << "\n";
    return 1;
  }
  sqlite3_close(db);
  // Renamed only once committed and closed, so OUT.db never holds a partial table.
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::perror("rename");
    return 1;
  }
  return 0;
}
