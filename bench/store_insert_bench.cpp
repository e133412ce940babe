// Bulk insert through the store's row inserter: one transaction, one reused
// prepared statement, the shape every reader uses.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"
#include "store/database/db.h"
#include "store/database/schema.h"
#include "store/job/facade.h"

// Times filling a new database file, from opening the connection to the commit; deleting the old
// file and creating the database stay off the clock. Column positions are looked up by name once,
// before the loop, so the rows are filled by index.
static void BM_TransactionsInsert(benchmark::State& state) {
  const int64_t rows = state.range(0);
  auto file = tallymar::bench::scratchFolder() / "insert.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    // Keeps the rows of one iteration out of the next; a file that is not there yet is no error.
    std::filesystem::remove(file);
    CAMTMT940class facade;
    facade.fDatabase = file;
    facade.CreateDatabase();
    state.ResumeTiming();
    tallymar::db::Connection db;
    db.open(file, false);
    db.begin();
    std::vector<std::string> cols(tallymar::schema::kTransactionColumns.begin(),
                                  tallymar::schema::kTransactionColumns.end());
    tallymar::db::RowInserter ins(db, "Transactions", cols);
    const int amt = ins.index("Amt"), iban = ins.index("StmtIBAN"), name = ins.index("PartyNm"),
              ustrd = ins.index("Ustrd"), date = ins.index("BookgDt"), ind = ins.index("CdtDbtInd");
    for (int64_t i = 0; i < rows; ++i) {
      ins.set(iban, "NL91ABNA0417164300");
      ins.set(amt, "123.45");
      // Alternates by row: row 0 gets DBIT, row 1 CRDT.
      ins.set(ind, (i & 1) ? "CRDT" : "DBIT");
      ins.set(date, "2024-03-01");
      ins.set(name, "Jansen Installatietechniek BV");
      ins.set(ustrd, "Factuur 20240001 betaling termijn 3 omschrijving");
      ins.insert();
    }
    db.commit();
  }
  // Gives the rate in rows, not iterations: 3 iterations of 10,000 rows count as 30,000 items.
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_TransactionsInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
