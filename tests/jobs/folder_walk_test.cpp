/*
 * Runs ListAllFiles over a real folder tree that links back to its own root, checking which files
 * are appended, how they are grouped, and that unusable roots add nothing.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>

#include "jobs/folder_walk.h"

using namespace tallymar::test;

namespace {

class ListAllFilesTest : public StoreTest {};

TEST_F(ListAllFilesTest, WalksDepthFirstByExtensionAndSurvivesLinkCycles) {
  fs::path root = home() / "tree";
  fs::create_directories(root / "sub");
  // README has no extension and "e." an empty one; both must stay out, although an empty text is a
  // part of every wanted extension.
  for (const char* f : {"a.XML", "b.pdf", "README", "sub/c.sta", "sub/d.x", "sub/e."}) writeFile(root / f, "x");
  fs::create_directory_symlink(root, root / "sub" / "loop");

  std::vector<fs::path> files = {"kept-entry"};
  // "d.x" is taken because "x" is a part of "xml".
  RIVIruFUNCT::ListAllFiles(root, files, {"xml", "sta"});
  std::vector<std::string> names;
  for (const auto& p : files) names.push_back(p.filename().string());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "kept-entry");
  std::vector<std::string> found(names.begin() + 1, names.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.XML", "c.sta", "d.x"}));
  // The files of "sub" stand together, where the folder itself was listed.
  auto c = std::find(names.begin(), names.end(), "c.sta");
  auto d = std::find(names.begin(), names.end(), "d.x");
  // Directory order is unspecified, so either may come first; a distance of 1 shows that a.XML did
  // not fall between them.
  EXPECT_EQ(std::abs(std::distance(c, d)), 1);

  std::vector<fs::path> none;
  RIVIruFUNCT::ListAllFiles(root / "a.XML", none, {"xml"});
  RIVIruFUNCT::ListAllFiles(root / "missing", none, {"xml"});
  EXPECT_TRUE(none.empty());
}

}  // namespace
