#include "store/row_writer.h"

#include <algorithm>
#include <string>

#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "support/test_support.h"

using namespace tallymar::test;
using tallymar::rows::RowWriter;
using tallymar::rows::TransactionRow;

namespace {

class RowWriterTest : public StoreTest {};

// Entries whose rows are held until the entry ends (entries with details) go to the
// writer in batches as they end: the batch being filled never holds more than a
// batch and one entry, however long the file, and every row arrives once.
TEST_F(RowWriterTest, HeldEntriesGoInBatchesAsTheyEnd) {
  createDataSet();
  tallymar::db::Connection db;
  ASSERT_TRUE(db.open(dataSet(), /*create=*/false));
  db.execute("BEGIN TRANSACTION");
  struct Case {
    const char* what;
    int detailsPerEntry;
  } cases[] = {{"one detail an entry", 1}, {"three details an entry", 3}, {"no details (the entry's own row)", 0}};
  size_t written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowWriter writer(db);
    size_t most = 0;
    for (int entry = 0; entry < 2000; ++entry) {
      writer.holdEntry();
      TransactionRow row;
      row.put(tallymar::rows::tx::StmtIBAN, "NL91ABNA0417164300");
      row.put(tallymar::rows::tx::NtryRef, std::to_string(entry));
      for (int d = 0; d < std::max(1, c.detailsPerEntry); ++d) writer.transaction(row);
      writer.releaseEntry();
      most = std::max(most, writer.rowsInFill());
      written += static_cast<size_t>(std::max(1, c.detailsPerEntry));
    }
    EXPECT_LE(most, 128u + 3u);
    writer.finish();
  }
  db.execute("COMMIT");
  EXPECT_EQ(queryValue("SELECT COUNT(*) FROM Transactions"), std::to_string(written));
}

}  // namespace
