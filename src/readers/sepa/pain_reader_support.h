#pragma once
// What the pain.001 and pain.008 imports share: loading the file as a document
// tree, matching elements by local name, taking element values, and the frame of
// one import (connection, one transaction, the all-or-nothing failure rule).
#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <optional>
#include <string>
#include <string_view>

#include "store/db.h"

namespace tallymar::sepa::detail {

// True when the node is an element whose local name (any "prefix:" removed)
// equals `name`, ignoring letter case.
bool isNamed(const pugi::xml_node& node, std::string_view name);

// The element's value: the text of its first child node, as valid UTF-8. Nothing
// when the element has no child node at all (written empty), so the target keeps
// what it held.
std::optional<std::string> valueOf(const pugi::xml_node& node);

// Visits the children of `node` in document order; stops the import when the job
// is cancelled.
void forEachChild(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit);

// Assigns the element's value to `target` when it has one.
void take(const pugi::xml_node& node, std::string& target);

// Follows a path of child names below `node` (each step a child of the one before)
// and hands every element found at its end to `leaf`.
void along(const pugi::xml_node& node, std::initializer_list<std::string_view> path,
           const std::function<void(const pugi::xml_node&)>& leaf);

// Number conversions of element values: the number the text begins with ("12,50"
// gives 12, text without a number 0), and a count cut toward zero.
double numberOf(std::string_view text);
int64_t countOf(std::string_view text);

// The 25 columns that a pain row sets; every other column of Transactions stays NULL.
class PainRow {
 public:
  explicit PainRow(db::Connection& connection);
  void set(std::string_view column, std::string_view value) { inserter_.set(column, value); }
  void setNumber(std::string_view column, double value);
  void setCount(std::string_view column, int64_t value);
  // Adds the row and counts it in CAMTMT940::iDETAILcount.
  void add();

 private:
  db::RowInserter inserter_;
};

// Runs one import of `file` into CAMTMT940::fDATAdb through CAMTMT940::DBbf.
// `walk` receives the document element and the row to fill. Any failure (missing or
// unreadable file, malformed XML, refused connection, BEGIN, row or COMMIT) rolls the
// file back, restores CAMTMT940::iDETAILcount, reports the file and the reason in the
// error report and raises ErrorModule::bIsError. A cancelled job rolls back quietly.
// CAMTMT940::bBANKklaar is set at the end in every case.
void runImport(const std::filesystem::path& file, std::string_view formatCode,
               const std::function<void(const pugi::xml_node& root, PainRow& row)>& walk);

}  // namespace tallymar::sepa::detail
