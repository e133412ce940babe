#pragma once
// ODSwrite: one export of a Dataset to an OpenDocument spreadsheet package.
//
// The package holds "mimetype" (first, stored), the folder entry "META-INF/", the
// manifest, "meta.xml", "styles.xml" and "content.xml". Small datasets have their
// content document built in memory; large ones have it streamed to the file
// "content.xml" in the application-data folder first, split over sheets, and the
// package takes it from there. The package is written under a temporary name beside
// the target and renamed over it only once it is complete.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "store/values/grid_dataset.h"

class ODSwrite {
 public:
  // Highest index of sData whose dataset is still built in memory (500001 cells).
  static constexpr int64_t kLastMemoryCellIndex = 500000;
  // Data rows per sheet of the content file.
  static constexpr int64_t kMaxRowsPerSheet = 999999;

  std::shared_ptr<Dataset> datasetIN;     // the dataset to export
  std::filesystem::path fODSfileOUT;      // the target package
  bool CONTENTinFILE = false;             // true while the content comes from fContentFile
  std::filesystem::path fContentFile;     // "content.xml" in the application-data folder
  std::atomic<int64_t> iRowCount{0};      // data rows begun so far (progress for the task window)

  // Set from another thread to stop an export at the next row; the export then
  // fails with nothing written at the target.
  std::atomic<bool> bCancel{false};
  // Limits of the memory route and of the sheet split; tests lower them.
  int64_t iLastMemoryCellIndex = kLastMemoryCellIndex;
  int64_t iMaxRowsPerSheet = kMaxRowsPerSheet;
  // Why the last maakODSbestand failed ("" after a success).
  std::string sLastError;

  // ---- method table, in order ----
  // Writes datasetIN as a package at fODSfileOUT. True when the package is complete
  // at the target; false with sLastError set otherwise, the old target untouched.
  [[nodiscard]] bool maakODSbestand();
  // The whole content document of datasetIN (one sheet), built in memory.
  std::string ODSmaakContent();
  std::string ODSmaakMinetype() const;
  // The metadata document, stamped with the current time in UTC.
  std::string ODSmaakMetaXML() const;
  std::string ODSmaakStyles() const;
  std::string ODSmaakManifest() const;
  std::string MakeValidUTF8(std::string_view text, bool zeroTranslate) const;
  // Streams the content document of datasetIN into fContentFile, split over sheets of
  // at most iMaxRowsPerSheet data rows. Throws std::runtime_error when the file cannot
  // be written, the export is cancelled or the dataset cannot be laid out.
  void ODSmaakContentfile();

  static std::string escapeXMLdata(std::string_view text);

 private:
  template <class Sink>
  void writeContent(Sink& out, bool viaFile);
};
