// The packages' ZIP container: entries deflated beforehand are stored as they are
// given, also where their sizes or their number need ZIP64 fields, and what is
// written reads back in other readers (unzip, Python's zipfile) as well as libzip.
#include "xlsx/zip_writer.h"

#include <zip.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "support/test_support.h"
#include "xlsx/deflate.h"

namespace {

namespace fs = std::filesystem;
using tallymar::xlsx::Piece;
using tallymar::xlsx::ZipWriter;

// `archive` written by `fill` into an AtomicFile that is then committed.
void writeArchive(const fs::path& archive, const std::function<void(ZipWriter&)>& fill) {
  tallymar::platform::AtomicFile file(archive);
  ASSERT_TRUE(file.open()) << file.error();
  {
    ZipWriter zip(file, archive.string());
    fill(zip);
    zip.finish();
  }
  ASSERT_TRUE(file.commit()) << file.error();
}

// What another reader says of `archive`: "unzip" and Python's zipfile (its
// entries' count and their sizes added up, and, with `checkAll`, every CRC checked
// by inflating every entry; else the first megabyte of the last entry read);
// nothing for a reader this machine lacks.
std::vector<std::string> otherReadersOf(const fs::path& archive, bool checkAll) {
  std::vector<std::string> said;
  if (fs::exists("/usr/bin/unzip")) {
    const auto r = tallymar::test::runProgram({"/usr/bin/unzip", checkAll ? "-tqq" : "-lqq", archive.string()});
    said.push_back("unzip " + std::to_string(r.exitCode) + " " + r.out + r.err);
  }
  if (fs::exists("/usr/bin/python3")) {
    const auto r = tallymar::test::runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "last = z.infolist()[-1]\n"
         "bad = z.testzip() if sys.argv[2] == 'all' else len(z.open(last).read(1 << 20)) != min(1 << 20, last.file_size)\n"
         "print(len(z.infolist()), sum(i.file_size for i in z.infolist()), bad or None)\n",
         archive.string(), checkAll ? "all" : "head"});
    said.push_back("python " + std::to_string(r.exitCode) + " " + r.out + r.err);
  }
  return said;
}

// One entry that inflates to more than 4 GiB, made of the same deflated megabyte of
// zeros over and over (each piece ends on a byte boundary and refers back only
// within itself), so that the archive stays small: the sizes need ZIP64 fields,
// which the readers take its size from. (Inflating all of it to check its CRC
// would take a minute; the CRC is libzip's to store as given, and is read back.)
TEST(ZipWriterTest, AnEntryOfMoreThanFourGibibytesIsStoredWithItsSizes) {
  tallymar::test::TempDir dir;
  const std::string megabyte(1 << 20, '\0');
  std::string piece;
  tallymar::xlsx::Deflater once;
  once.compress(megabyte, piece, false);
  std::string end;
  tallymar::xlsx::Deflater closing;
  closing.compress("", end, true);
  constexpr uint64_t kMegabytes = 4097;  // 4 GiB and one MiB
  std::vector<Piece> pieces;
  uint32_t crc = 0;
  const uint32_t pieceCrc = tallymar::xlsx::crc32Of(0, megabyte);
  for (uint64_t i = 0; i < kMegabytes; ++i) {
    pieces.push_back({piece, -1, 0});
    crc = tallymar::xlsx::crc32Joined(crc, pieceCrc, megabyte.size());
  }
  pieces.push_back({end, -1, 0});
  const uint64_t size = kMegabytes << 20;
  const fs::path archive = dir / "large.zip";
  writeArchive(archive, [&](ZipWriter& zip) {
    zip.addDeflated("before.xml", tallymar::xlsx::crc32Of(0, "<a/>"), 4, [] {
      std::vector<Piece> p(1);
      tallymar::xlsx::Deflater d;
      d.compress("<a/>", p[0].bytes, true);
      return p;
    }());
    zip.addDeflated("zeros.bin", crc, size, std::move(pieces));
  });
  EXPECT_LT(fs::file_size(archive), 64u << 20);

  int error = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << error;
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, "zeros.bin", 0, &st), 0);
  EXPECT_EQ(st.size, size);
  EXPECT_EQ(st.crc, crc);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  zip_file_t* zeros = zip_fopen(z, "zeros.bin", 0);
  ASSERT_NE(zeros, nullptr);
  std::string head(1 << 20, 'x');
  EXPECT_EQ(zip_fread(zeros, head.data(), head.size()), static_cast<zip_int64_t>(head.size()));
  EXPECT_TRUE(head == megabyte);
  zip_fclose(zeros);
  zip_discard(z);
  for (const std::string& said : otherReadersOf(archive, /*checkAll=*/false)) {
    SCOPED_TRACE(said);
    EXPECT_TRUE(said.starts_with("unzip 0 ") || said.starts_with("python 0 2 " + std::to_string(size + 4) + " None"));
  }
}

// More entries than the end record's 16-bit count holds: the count goes in a ZIP64
// end record, and every entry reads back.
TEST(ZipWriterTest, MoreEntriesThanTheEndRecordCountsAreAllThere) {
  tallymar::test::TempDir dir;
  constexpr int kEntries = 70000;
  const std::string text = "<row/>";
  std::string packed;
  tallymar::xlsx::Deflater d;
  d.compress(text, packed, true);
  const fs::path archive = dir / "many.zip";
  writeArchive(archive, [&](ZipWriter& zip) {
    for (int i = 0; i < kEntries; ++i)
      zip.addDeflated("e" + std::to_string(i), tallymar::xlsx::crc32Of(0, text), text.size(), {{packed, -1, 0}});
  });
  int error = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << error;
  EXPECT_EQ(zip_get_num_entries(z, 0), kEntries);
  zip_file_t* last = zip_fopen(z, ("e" + std::to_string(kEntries - 1)).c_str(), 0);
  ASSERT_NE(last, nullptr);
  char read[16] = {};
  EXPECT_EQ(zip_fread(last, read, sizeof read), static_cast<zip_int64_t>(text.size()));
  EXPECT_EQ(std::string(read), text);
  zip_fclose(last);
  zip_discard(z);
  for (const std::string& said : otherReadersOf(archive, /*checkAll=*/true)) {
    SCOPED_TRACE(said);
    EXPECT_TRUE(said.starts_with("unzip 0 ") ||
                said.starts_with("python 0 " + std::to_string(kEntries) + " " + std::to_string(kEntries * text.size()) +
                                 " None"));
  }
}

// A write the system refuses (here a file-size limit, in a child of its own) fails
// the archive with the system's cause, said in words.
TEST(ZipWriterTest, AWriteTheSystemRefusesFailsWithItsCause) {
  tallymar::test::TempDir dir;
  const auto child = tallymar::test::runInChild([&](int out) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    tallymar::platform::AtomicFile file(dir / "out.zip");
    if (!file.open()) return 3;
    std::string said = "no failure";
    try {
      ZipWriter zip(file, "out.zip");
      zip.addDeflated("a", 0, 0, {{std::string(3 << 20, 'x'), -1, 0}});
      zip.finish();
    } catch (const tallymar::Failure& e) {
      said = std::to_string(e.number()) + (e.io() ? " io " : " data ") + e.what();
    }
    return ::write(out, said.data(), said.size()) < 0 ? 4 : 0;
  });
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_TRUE(child.out.starts_with(std::to_string(EFBIG) + " io ")) << child.out;
  EXPECT_NE(child.out.find("file-size limit"), std::string::npos) << child.out;
}

}  // namespace
