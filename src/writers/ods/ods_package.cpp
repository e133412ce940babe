// The ODS package: its fixed members and the ZIP assembly on libzip.
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/outcome.h"
#include "platform/paths.h"
#include "platform/plain_text.h"
#include "store/program/modules.h"
#include "writers/ods/ods_write.h"
#include "xlsx/zip_writer.h"

namespace fs = std::filesystem;

namespace {

// Content of the "mimetype" member. The manifest spells out the same media type as a literal for
// its root entry "/", so a change here has to be made there as well.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// A package written under a temporary name beside the target (an AtomicFile).
// Unless commit() succeeds, the temporary file is removed and the target is left
// alone.
class PackageFile {
 public:
  // Opens the temporary file before the archive is built on it. A failed open throws out of the
  // constructor, so an existing PackageFile always has both an open file and an engaged zip_.
  explicit PackageFile(const fs::path& target) : file_(target) {
    if (!file_.open()) throw tallymar::Failure("cannot create " + target.string() + ": " + file_.error());
    zip_.emplace(file_, target.string());
  }

  // The reference points into this object and must not be used after the PackageFile is gone.
  tallymar::xlsx::ZipWriter& zip() { return *zip_; }

  // Writes the archive and puts it in place of the target.
  void commit(std::atomic<bool>* cancel) {
    // The archive has to be finished before the file is committed, since the commit puts the file
    // at the target. If finish throws, the commit is never reached and the old target stays.
    zip_->finish(cancel);
    if (!file_.commit()) throw tallymar::Failure("cannot write " + file_.target().string() + ": " + file_.error());
  }

 private:
  tallymar::platform::AtomicFile file_;
  // Optional because the writer can only be built once file_ is open, in the constructor body.
  // Declared after file_, it is destroyed first, while the file it was given still exists.
  std::optional<tallymar::xlsx::ZipWriter> zip_;
};

}  // namespace

// Returns the bare media type without a line end, because every byte of the member counts as part
// of the type.
std::string ODSwrite::ODSmaakMinetype() const { return std::string(kMimeType); }

// The paths listed here must match the names under which maakODSbestand adds the members.
// "content.xml" has the same name on both content routes, so one fixed text serves small and large
// datasets.
std::string ODSwrite::ODSmaakManifest() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">\r\n"
         "<manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\r\n"
         "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\r\n"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\r\n"
         "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\r\n"
         "<manifest:file-entry manifest:full-path=\"mimetype\" manifest:media-type=\"text/plain\"/>\r\n"
         "<manifest:file-entry manifest:full-path=\"META-INF/manifest.xml\" manifest:media-type=\"text/xml\"/>\r\n"
         "</manifest:manifest>";
}

std::string ODSwrite::ODSmaakMetaXML() const {
  // The stamp ends in "Z", so it is the UTC time of the export.
  std::time_t t = std::chrono::system_clock::to_time_t(tallymar::platform::now());
  std::tm utc{};
  // gmtime_r fills the local struct instead of the static buffer that gmtime shares between
  // threads.
  gmtime_r(&t, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Year 124, month 0, day 5 at
  // 9:03:07 gives "2024-01-05T09:03:07Z". The same stamp serves as creation date and as last
  // change.
  std::string stamp = std::to_string(utc.tm_year + 1900) + "-" + tallymar::zeroPad(utc.tm_mon + 1, 2) + "-" +
                      tallymar::zeroPad(utc.tm_mday, 2) + "T" + tallymar::zeroPad(utc.tm_hour, 2) + ":" +
                      tallymar::zeroPad(utc.tm_min, 2) + ":" + tallymar::zeroPad(utc.tm_sec, 2) + "Z";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "office:version=\"1.1\">\r\n"
         "<office:meta>\r\n"
         "<meta:generator>Merrowdale</meta:generator>\r\n"
         "<meta:initial-creator>Merrowdale</meta:initial-creator>\r\n"
         "<dc:creator>Merrowdale</dc:creator>\r\n"
         "<meta:creation-date>" +
         stamp + "</meta:creation-date>\r\n<dc:date>" + stamp +
         "</dc:date>\r\n"
         "</office:meta>\r\n"
         "</office:document-meta>";
}

// The content document refers to names defined here: its cell styles ce1 to ce3 build on "Default"
// and "N0", and its table style ta1 on the master page "mp1". Renaming one of them means changing
// kContentHead too.
std::string ODSwrite::ODSmaakStyles() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<office:document-styles xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
         "xmlns:msoxl=\"http://schemas.microsoft.com/office/excel/formula\">\r\n"
         "<office:font-face-decls>\r\n"
         "<style:font-face style:name=\"Calibri\" svg:font-family=\"Calibri\"/>\r\n"
         "</office:font-face-decls>\r\n"
         "<office:styles>\r\n"
         "<number:number-style style:name=\"N0\">\r\n"
         "<number:number number:min-integer-digits=\"1\"/>\r\n"
         "</number:number-style>\r\n"
         "<style:style style:name=\"Default\" style:family=\"table-cell\" style:data-style-name=\"N0\">\r\n"
         "<style:table-cell-properties style:vertical-align=\"automatic\" fo:background-color=\"transparent\"/>\r\n"
         "<style:text-properties fo:color=\"#000000\" style:font-name=\"Calibri\" style:font-name-asian=\"Calibri\" "
         "style:font-name-complex=\"Calibri\" fo:font-size=\"11pt\" style:font-size-asian=\"11pt\" "
         "style:font-size-complex=\"11pt\"/>\r\n"
         "</style:style>\r\n"
         "</office:styles>\r\n"
         "<office:automatic-styles>\r\n"
         "<style:page-layout style:name=\"pm1\">\r\n"
         "<style:page-layout-properties fo:margin-top=\"0.3in\" fo:margin-bottom=\"0.3in\" fo:margin-left=\"0.7in\" "
         "fo:margin-right=\"0.7in\" style:table-centering=\"none\" style:print=\"objects charts drawings\"/>\r\n"
         "<style:header-style>\r\n"
         "<style:header-footer-properties fo:min-height=\"0.45in\" fo:margin-left=\"0.7in\" "
         "fo:margin-right=\"0.7in\" fo:margin-bottom=\"0in\"/>\r\n"
         "</style:header-style>\r\n"
         "<style:footer-style>\r\n"
         "<style:header-footer-properties fo:min-height=\"0.45in\" fo:margin-left=\"0.7in\" "
         "fo:margin-right=\"0.7in\" fo:margin-top=\"0in\"/>\r\n"
         "</style:footer-style>\r\n"
         "</style:page-layout>\r\n"
         "</office:automatic-styles>\r\n"
         "<office:master-styles>\r\n"
         "<style:master-page style:name=\"mp1\" style:page-layout-name=\"pm1\">\r\n"
         "<style:header/>\r\n"
         "<style:header-left style:display=\"false\"/>\r\n"
         "<style:footer/>\r\n"
         "<style:footer-left style:display=\"false\"/>\r\n"
         "</style:master-page>\r\n"
         "</office:master-styles>\r\n"
         "</office:document-styles>";
}

bool ODSwrite::maakODSbestand() {
  // The return value is derived from this text alone, so a message left from an earlier run would
  // turn a success into a failure.
  sLastError.clear();
  CONTENTinFILE = false;
  try {
    // Both checks come before the PackageFile, so a call without dataset or target creates no
    // temporary file.
    if (!datasetIN) throw tallymar::Failure("no dataset to export");
    if (fODSfileOUT.empty()) throw tallymar::Failure("no target file");
    const std::time_t stamp = std::chrono::system_clock::to_time_t(tallymar::platform::now());

    // Lives inside the try block: an exception destroys it, and with it the uncommitted temporary
    // file, before the handler runs.
    PackageFile package(fODSfileOUT);

    // Each text stays alive until the archive is written at commit().
    const std::string mimetype = ODSmaakMinetype();
    const std::string manifest = ODSmaakManifest();
    const std::string meta = ODSmaakMetaXML();
    const std::string styles = ODSmaakStyles();

    // "mimetype" leads the package, uncompressed, so that tools recognise the file
    // type from its first bytes.
    tallymar::xlsx::ZipWriter& zip = package.zip();
    zip.addBytes("mimetype", mimetype, /*deflate=*/false, stamp);
    zip.addFolder("META-INF");
    zip.addBytes("META-INF/manifest.xml", manifest, true, stamp);
    zip.addBytes("meta.xml", meta, true, stamp);
    zip.addBytes("styles.xml", styles, true, stamp);

    // Declared outside the branch because the bytes are still needed at commit, after the else
    // block has ended.
    std::string content;
    // Size minus one is the highest cell index. With the default limit, 500001 cells give 500000
    // and stay in memory; 500002 give 500001 and go through the file. The cast to a signed type
    // comes first, so an empty dataset gives -1 and takes the memory route instead of wrapping to
    // a huge number.
    if (static_cast<int64_t>(datasetIN->sData.size()) - 1 > iLastMemoryCellIndex) {
      fs::path folder = RIVIruFUNCT::fappDATA.empty() ? tallymar::platform::applicationDataFolder()
                                                       : RIVIruFUNCT::fappDATA;
      // Must be set before ODSmaakContentfile, which writes to this path and throws when it is
      // empty.
      fContentFile = folder / "content.xml";
      ODSmaakContentfile();
      CONTENTinFILE = true;
      // The content file was committed under its own name before ODSmaakContentfile returned, so
      // the package takes a complete document. It has to stay in place until the package is
      // committed.
      zip.addFile("content.xml", fContentFile);
    } else {
      content = ODSmaakContent();
      zip.addBytes("content.xml", content, true, stamp);
    }
    package.commit(&bCancel);
  } catch (const std::exception& e) {
    sLastError = e.what();
    // An exception with an empty message would otherwise be reported as a success.
    if (sLastError.empty()) sLastError = "the export failed";
  }
  // Reached after success and after a caught failure alike, so the flag does not stay set once the
  // export has ended.
  CONTENTinFILE = false;
  return sLastError.empty();
}
