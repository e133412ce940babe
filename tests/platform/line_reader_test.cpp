#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "support/test_support.h"

using namespace tallymar::test;

// Lines of every length around the reader's buffer boundaries, every kind of
// line end (a CR LF split over two reads included), a line longer than the
// buffer, and a last line without an end.
TEST(LineReaderTest, SplitsLikeTheTextAcrossBufferBoundaries) {
  TempDir dir;
  std::vector<std::string> expected;
  std::string bytes = "\xEF\xBB\xBF";
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int i = 0; bytes.size() < 1500000; ++i) {
    std::string line(static_cast<size_t>((i * 7919) % 1300), static_cast<char>('a' + i % 26));
    if (i == 40) line.assign(700000, 'x');
    expected.push_back(line);
    bytes += line;
    bytes += ends[i % 3];
  }
  expected.push_back("last");
  bytes += "last";
  writeFile(dir / "lines.txt", bytes);

  tallymar::platform::LineReader reader;
  ASSERT_TRUE(reader.open(dir / "lines.txt"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<std::string> got;
    std::string_view line;
    while (reader.next(line)) got.emplace_back(line);
    EXPECT_FALSE(reader.failed());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i;
    ASSERT_TRUE(reader.rewind());
  }
}

TEST(LineReaderTest, EveryLineEndAtEveryReadBoundary) {
  TempDir dir;
  struct Case {
    std::string bytes;
    bool cut;  // lines also end before "<"
    std::vector<std::string> lines;
    int64_t physicalLines;
  };
  for (const Case& c : std::vector<Case>{
           {"", false, {}, 0},
           {"\n", false, {""}, 1},
           {"a\r\n\r\nb\n", false, {"a", "", "b"}, 3},
           {"ab\r\ncd\r\n\r\nef\r", false, {"ab", "cd", "", "ef"}, 4},
           {"a\r\rb", false, {"a", "", "b"}, 3},
           {"a\nb\n\ncd", false, {"a", "b", "", "cd"}, 4},
           {"\xEF\xBB\xBFx\n\xEF\xBB\xBFy", false, {"x", "\xEF\xBB\xBFy"}, 2},
           {"<A>1<B>2\r\n<C>\r< D<<E", true, {"<A>1", "<B>2", "<C>", "< D", "<", "<E"}, 3},
           {"\xEF\xBB\xBF<A> x <B>\n", true, {"<A> x ", "<B>"}, 1},
       }) {
    writeFile(dir / "f.txt", c.bytes);
    // Every chunk size up to the whole text puts every byte at a read boundary.
    for (size_t chunk = 1; chunk <= c.bytes.size() + 1; ++chunk) {
      SCOPED_TRACE(c.bytes + " chunk " + std::to_string(chunk));
      tallymar::platform::LineReader reader(chunk);
      ASSERT_TRUE(reader.open(dir / "f.txt"));
      EXPECT_EQ(reader.countLines(), c.physicalLines);
      reader.cutBeforeLessThan(c.cut);
      std::vector<std::string> got;
      std::string_view line;
      while (reader.next(line)) got.emplace_back(line);
      EXPECT_EQ(got, c.lines);
    }
  }
}

// Pieces of a line cut before "<" keep the number of the line they stand on;
// every kind of line end, empty lines included, starts the next number.
TEST(LineReaderTest, PiecesCarryTheNumberOfTheirLine) {
  TempDir dir;
  writeFile(dir / "f.txt", "\xEF\xBB\xBF<A>1<B>2\r\n\r\n<C>\r< D<<E\n<F>");
  const std::vector<std::pair<std::string, int64_t>> expected = {{"<A>1", 1}, {"<B>2", 1}, {"", 2},   {"<C>", 3},
                                                                 {"< D", 4},  {"<", 4},    {"<E", 4}, {"<F>", 5}};
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}}) {
    SCOPED_TRACE(chunk);
    tallymar::platform::LineReader reader(chunk);
    ASSERT_TRUE(reader.open(dir / "f.txt"));
    reader.cutBeforeLessThan(true);
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(reader.lineNumber(), 0);
      std::vector<std::pair<std::string, int64_t>> got;
      std::string_view line;
      while (reader.next(line)) got.emplace_back(std::string(line), reader.lineNumber());
      EXPECT_EQ(got, expected);
      ASSERT_TRUE(reader.rewind());
    }
  }
}

// Binary content (a NUL byte) and a line over the limit stop the reading where they
// are met, at every read boundary, in both ways of reading; the error names the
// line and the byte. The lines before them are handed out as they are.
TEST(LineReaderTest, ANulByteOrAnOverlongLineStopsTheReading) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string bytes;
    size_t maxLine;
    int linesBefore;     // lines handed out before the refusal
    std::string error;   // what error() says
    bool counted;        // countLines() refuses it as well
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a NUL inside the third line", ":20:A\r\n:25:B\r\n:28C:" + nul + "1\r\n:60F:C\r\n", 64, 2,
       "binaire inhoud (NUL-byte) / binary content (NUL byte) op regel / at line 3, byte 19", true},
      {"zeros after the last line", ":20:A\n:62F:C\n" + std::string(5000, '\0'), 64, 2,
       "binaire inhoud (NUL-byte) / binary content (NUL byte) op regel / at line 3, byte 13", true},
      {"zeros after a last line without an end", ":20:A\n:62F:C" + std::string(300, '\0'), 64, 1,
       "binaire inhoud (NUL-byte) / binary content (NUL byte) op regel / at line 2, byte 12", true},
      {"a line one byte over the limit", "short\n" + std::string(65, 'x') + "\nafter\n", 64, 1,
       "regel te lang / line too long op regel / at line 2, byte 70", false},
      {"a file without a line end", std::string(100000, 'x'), 64, 0,
       "regel te lang / line too long op regel / at line 1, byte 64", false},
      {"a line at the limit is taken", std::string(64, 'x') + "\n" + std::string(64, 'y'), 64, 2, "", false},
  };
  for (const Case& c : cases) {
    for (const size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(4096)}) {
      for (const bool cut : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + ", chunk " + std::to_string(chunk) + (cut ? ", cut before <" : ""));
        writeFile(dir / "in.txt", c.bytes);
        tallymar::platform::LineReader reader(chunk, c.maxLine);
        reader.cutBeforeLessThan(cut);
        ASSERT_TRUE(reader.open(dir / "in.txt"));
        const int64_t counted = reader.countLines();
        EXPECT_EQ(counted < 0, c.counted);
        if (counted < 0) {
          EXPECT_EQ(reader.error(), c.error);
          ASSERT_TRUE(reader.rewind());
        }
        int lines = 0;
        std::string_view line;
        while (reader.next(line)) ++lines;
        EXPECT_EQ(lines, c.linesBefore);
        EXPECT_EQ(reader.failed(), !c.error.empty());
        EXPECT_EQ(reader.error(), c.error);
        // Once refused, the reader stays refused.
        EXPECT_FALSE(reader.next(line));
      }
    }
  }
}

// A reader that looks at two lines at a time reads the next one while it still
// holds a view of the one before: at every read boundary, and in a buffer that
// grows for a long line, that view is moved with the bytes it views. Converted
// text the reader does not hold is left as it is.
TEST(LineReaderTest, TheLineBeforeStaysValidWhileTheNextIsRead) {
  TempDir dir;
  const std::vector<std::string> lines = {":20:STATEMENT", "", ":25:NL91ABNA0417164300EUR", std::string(300, 'x'),
                                          ":61:2301020102D23,51N078NONREF", "a", ":86:text"};
  std::string bytes;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + ends[i % 3];
  writeFile(dir / "f.txt", bytes);
  for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4096)}) {
    SCOPED_TRACE(chunk);
    tallymar::platform::LineReader reader(chunk);
    ASSERT_TRUE(reader.open(dir / "f.txt"));
    const std::string converted = "converted elsewhere";
    std::string_view before, other = converted;
    ASSERT_TRUE(reader.next(before, other));
    EXPECT_EQ(before, lines[0]);
    EXPECT_EQ(other.data(), converted.data());
    std::string_view line;
    for (size_t i = 1; i < lines.size(); ++i) {
      ASSERT_TRUE(reader.next(line, before));
      EXPECT_EQ(before, lines[i - 1]);
      EXPECT_EQ(line, lines[i]);
      before = line;
    }
    EXPECT_FALSE(reader.next(line, before));
  }
}

// A count that passes over the plain lines and takes the others from next() counts
// every line next() would hand out, at every read boundary: the lines it does not
// pass over are handed out whole and with their own numbers, every line that is
// not plain (blank, beginning with a blank, a control or a non-ASCII byte, or with
// the prefix) among them, and a NUL or a line over the limit is refused as next()
// alone refuses it. Of the lines it passes over, those that begin with the tallied
// text are tallied (a statement's entries, ":61:"), and no other.
TEST(LineReaderTest, PassingOverPlainLinesCountsAsNextDoes) {
  TempDir dir;
  const std::string nul(1, '\0');
  const std::string statement =
      ":20:A\r\n:25:NL91\r\n\r\n   \r\n:61:2301020102D23,51N\r\n:86:text \xC3\xA9t\xC3\xA9\n  wrapped\n"
      "\tTab\r\xC3\xA9t\xC3\xA9\r\n:62F:C230102EUR1,00\r\n-\r\n:62M:C\n:6\n:62\n:61:\n:61\n :61:2301\n";
  const struct {
    const char* label;
    std::string bytes;
    size_t maxLine;
  } cases[] = {
      {"a statement", statement + statement + "last", 64},
      {"a NUL halfway", statement + ":28C:" + nul + "1\n" + statement, 64},
      {"a line over the limit", statement + std::string(65, 'x') + "\n" + statement, 64},
      {"long plain lines only", std::string(40, 'a') + "\n" + std::string(50, 'b') + "\r\n" + std::string(60, 'c'),
       64},
  };
  auto plain = [](std::string_view line) {
    const auto first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    return first > ' ' && first < 0x7F && !line.starts_with(":62");
  };
  for (const auto& c : cases) {
    writeFile(dir / "in.txt", c.bytes);
    tallymar::platform::LineReader whole(4096, c.maxLine);
    ASSERT_TRUE(whole.open(dir / "in.txt"));
    std::vector<std::string> lines;
    std::string_view line;
    while (whole.next(line)) lines.emplace_back(line);
    for (const size_t chunk : {size_t(1), size_t(5), size_t(16), size_t(17), size_t(33), size_t(4096)}) {
      SCOPED_TRACE(std::string(c.label) + ", chunk " + std::to_string(chunk));
      tallymar::platform::LineReader reader(chunk, c.maxLine);
      ASSERT_TRUE(reader.open(dir / "in.txt"));
      std::vector<bool> handedOut(lines.size(), false);
      int64_t count = 0;
      int64_t tallied = 0;
      for (;;) {
        count += reader.passPlainLines(":62", ":61:", tallied);
        ASSERT_EQ(reader.lineNumber(), count);
        if (!reader.next(line)) break;
        ++count;
        ASSERT_EQ(reader.lineNumber(), count);
        ASSERT_LE(static_cast<size_t>(count), lines.size());
        EXPECT_EQ(line, lines[static_cast<size_t>(count - 1)]);
        handedOut[static_cast<size_t>(count - 1)] = true;
      }
      EXPECT_EQ(count, static_cast<int64_t>(lines.size()));
      EXPECT_EQ(reader.failed(), whole.failed());
      EXPECT_EQ(reader.error(), whole.error());
      int64_t entriesPassed = 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(plain(lines[i]) || handedOut[i]) << "line " << i + 1 << " passed over";
        if (!handedOut[i] && lines[i].starts_with(":61:")) ++entriesPassed;
      }
      EXPECT_EQ(tallied, entriesPassed);
      // Read in large pieces, the statement lines are among those passed over.
      if (chunk == 4096 && c.bytes.find(":61:") != std::string::npos) {
        EXPECT_GT(entriesPassed, 0);
      }
    }
  }
}
