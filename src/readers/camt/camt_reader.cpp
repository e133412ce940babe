// The CAMT reader: file feed, masking of non-ASCII bytes, the element mapping and
// the error report of a file that is not well-formed.
#include "readers/camt/camt_reader.h"

#include <expat.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "readers/camt/camt_grammar.h"
#include "store/db.h"
#include "store/facade.h"
#include "store/modules.h"
#include "store/schema.h"
#include "store/text_helpers.h"
#include "support/error_module.h"

namespace fs = std::filesystem;
using namespace tallymar::camt;

namespace {

// ---- pending rows ----

// Indices of the Transactions columns, in table order.
namespace tx {
enum : int {
  MsgId, CreDtTm, Nm, StmtId, StmtElctrncSeqNb, StmtCreDtTm, StmtIBAN, StmtCcy, StmtBIC, NTRYcount, NtryRef, Amt,
  CdtDbtInd, BookgDt, ValDt, DomnCd, FmlyCd, SubFmlyCd, AddtlNtryInf, PrtryCd, PrtryIssr, RefsMsgId,
  RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId, AmtDtlsAmt, RmtInfRef, AddtlRmtInf, PartyType, PartyNm, PartyIBAN,
  PartyBIC, PartyCtry, PartyAdress, PartyUltmtNm, Ustrd, Details, InitgPtyNm, PmtInfId, PrtryTp, PrvtId, InstdAmt,
  SrcCcy, TrgtCcy, UnitCcy, XchgRate, PrtryAmtTp, BtchPmtInfId, BtchNbOfTxs, BtchTtlAmt, BtchCdtDbtInd, FileName,
  kCount
};
}  // namespace tx
static_assert(tx::kCount == tallymar::schema::kTransactionColumns.size());
static_assert(tallymar::schema::kTransactionColumns[tx::Amt] == "Amt");
static_assert(tallymar::schema::kTransactionColumns[tx::AmtDtlsAmt] == "AmtDtlsAmt");
static_assert(tallymar::schema::kTransactionColumns[tx::Ustrd] == "Ustrd");
static_assert(tallymar::schema::kTransactionColumns[tx::PmtInfId] == "PmtInfId");
static_assert(tallymar::schema::kTransactionColumns[tx::BtchCdtDbtInd] == "BtchCdtDbtInd");

namespace bal {
enum : int { StmtIBAN, Tp, Amt, Ccy, CdtDbtInd, Dt, StmtId, StmtElctrncSeqNb, FileName, kCount };
}
static_assert(bal::kCount == tallymar::schema::kBalanceColumns.size());
static_assert(tallymar::schema::kBalanceColumns[bal::Dt] == "Dt");
static_assert(tallymar::schema::kBalanceColumns[bal::FileName] == "FileName");

// One row being filled; a column never set is written as NULL.
template <int N>
struct PendingRow {
  std::array<std::string, N> text;
  std::array<bool, N> isSet{};

  void put(int c, std::string_view v) {
    text[c].assign(v);
    isSet[c] = true;
  }
  void unset(int c) {
    text[c].clear();
    isSet[c] = false;
  }
  void unsetAll() {
    for (int c = 0; c < N; ++c) unset(c);
  }
  bool empty(int c) const { return !isSet[c] || text[c].empty(); }
  void copy(int to, int from) {
    text[to] = text[from];
    isSet[to] = isSet[from];
  }
  void append(int c, std::string_view v, std::string_view separator) {
    if (empty(c)) {
      put(c, v);
    } else {
      text[c] += separator;
      text[c] += v;
    }
  }
};

// The 25 detail columns, emptied at every entry and detail start, so one detail's
// references, party, remittance and amount details stay out of the next.
constexpr int kDetailColumns[] = {
    tx::RefsMsgId, tx::RefsAcctSvcrRef, tx::RefsEndToEndId, tx::RefsMndtId, tx::AmtDtlsAmt, tx::PartyType,
    tx::PartyNm, tx::PartyIBAN, tx::PartyBIC, tx::PartyCtry, tx::PartyAdress, tx::PartyUltmtNm, tx::Ustrd,
    tx::InitgPtyNm, tx::PrtryTp, tx::PrvtId, tx::AddtlNtryInf, tx::InstdAmt, tx::SrcCcy, tx::TrgtCcy, tx::UnitCcy,
    tx::XchgRate, tx::PrtryAmtTp, tx::RmtInfRef, tx::AddtlRmtInf};
constexpr int kEntryColumns[] = {tx::NtryRef, tx::Amt, tx::CdtDbtInd, tx::BookgDt, tx::ValDt,
                                 tx::DomnCd,  tx::FmlyCd, tx::SubFmlyCd, tx::PrtryCd, tx::PrtryIssr,
                                 tx::Details};
constexpr int kBatchColumns[] = {tx::BtchPmtInfId, tx::BtchNbOfTxs, tx::BtchTtlAmt, tx::BtchCdtDbtInd};
constexpr int kStatementColumns[] = {tx::StmtId, tx::StmtElctrncSeqNb, tx::StmtCreDtTm,
                                     tx::StmtIBAN, tx::StmtCcy, tx::StmtBIC};

// The first `count` characters of UTF-8 text.
std::string_view firstCharacters(std::string_view s, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < s.size(); ++n) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
  }
  return s.substr(0, pos);
}

std::string base64(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += (i + 1 < bytes.size()) ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The error number of the report for an expat error. Expat's own numbers serve,
// with the errors of a document that ends early counted as the syntax error (2)
// and an unknown entity (typically a bare "&") as the invalid character (4), so
// that their notes point the user the right way.
int reportedErrorNumber(XML_Error code) {
  switch (code) {
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return XML_ERROR_SYNTAX;
    case XML_ERROR_UNDEFINED_ENTITY:
      return XML_ERROR_INVALID_TOKEN;
    default:
      return static_cast<int>(code);
  }
}

// Expat only knows a few encodings by name. After masking the parser sees ASCII
// alone, so any other single-byte declaration (windows-1252, ...) is read as Latin-1.
int XMLCALL singleByteEncoding(void*, const XML_Char*, XML_Encoding* info) {
  for (int i = 0; i < 256; ++i) info->map[i] = i;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// Writes the rows into the data set on a thread of its own, so that the database
// work overlaps the parsing. Rows are written in the order they were handed over;
// the first database failure stops the writing and is raised again by finish().
class RowWriter {
 public:
  explicit RowWriter(tallymar::db::Connection& db) {
    auto columnList = [](auto columns) {
      std::string names, marks;
      for (size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + std::string(columns[i]);
        marks += i ? ", ?" : "?";
      }
      return " (" + names + ") VALUES (" + marks + ")";
    };
    insertTransaction_ = db.prepare("INSERT INTO Transactions" + columnList(tallymar::schema::kTransactionColumns));
    insertBalance_ = db.prepare("INSERT INTO Balansen" + columnList(tallymar::schema::kBalanceColumns));
    // The rows of one entry are written one after the other, so they are the
    // rows from the entry's first rowid on: the update reads only those, however
    // large the table has grown (NTRYcount has no index).
    updateEntryInfo_ = db.prepare("UPDATE Transactions SET AddtlNtryInf = ? WHERE rowid >= ? AND NTRYcount = ?");
    current_ = newBatch();
    thread_ = std::thread([this] { run(); });
  }
  ~RowWriter() { abandon(); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void transaction(const PendingRow<tx::kCount>& row) {
    Task& t = next(Kind::Transaction);
    t.row = row;
  }
  void balance(const PendingRow<bal::kCount>& row) {
    Task& t = next(Kind::Balance);
    t.balance = row;
  }
  // The entry's additional information for the detail rows stored before it.
  void entryInfo(std::string_view text, int64_t entry) {
    Task& t = next(Kind::EntryInfo);
    t.text.assign(text);
    t.entry = entry;
  }

  bool failed() const { return failed_; }

  // Writes what is still queued and waits for it; raises the writer's failure.
  void finish() {
    if (current_ && current_->used) submit();
    close();
    if (failure_) std::rethrow_exception(failure_);
  }

  // Drops what is still queued and waits for the thread.
  void abandon() {
    dropping_ = true;
    close();
  }

 private:
  enum class Kind : uint8_t { Transaction, Balance, EntryInfo };
  struct Task {
    Kind kind = Kind::Transaction;
    PendingRow<tx::kCount> row;
    PendingRow<bal::kCount> balance;
    std::string text;
    int64_t entry = 0;
  };
  struct Batch {
    std::vector<Task> tasks;
    size_t used = 0;
  };
  static constexpr size_t kBatchSize = 128;
  static constexpr size_t kMaxQueued = 4;

  // Tasks are made as a batch first fills (and reused after that): a short file
  // needs a few, not a whole batch of rows of empty texts.
  static std::unique_ptr<Batch> newBatch() {
    auto b = std::make_unique<Batch>();
    b->tasks.reserve(kBatchSize);
    return b;
  }

  Task& next(Kind kind) {
    if (current_->used == kBatchSize) submit();
    if (current_->used == current_->tasks.size()) current_->tasks.emplace_back();
    Task& t = current_->tasks[current_->used++];
    t.kind = kind;
    return t;
  }

  void submit() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return queued_.size() < kMaxQueued || failed_; });
      queued_.push_back(std::move(current_));
      if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    work_.notify_one();
    if (!current_) current_ = newBatch();
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    while (true) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return !queued_.empty() || closing_; });
        if (queued_.empty()) return;
        batch = std::move(queued_.front());
        queued_.pop_front();
      }
      room_.notify_one();
      if (!dropping_ && !failed_) {
        try {
          for (size_t i = 0; i < batch->used; ++i) write(batch->tasks[i]);
        } catch (...) {
          failure_ = std::current_exception();
          failed_ = true;
          room_.notify_one();
        }
      }
      batch->used = 0;
      std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(batch));
    }
  }

  void write(const Task& t) {
    switch (t.kind) {
      case Kind::Transaction: {
        insert(insertTransaction_, t.row);
        const std::string& entry = t.row.text[tx::NTRYcount];
        if (entry != lastEntry_) {
          lastEntry_ = entry;
          entryFirstRowid_ = sqlite3_last_insert_rowid(sqlite3_db_handle(insertTransaction_.handle()));
        }
        break;
      }
      case Kind::Balance: insert(insertBalance_, t.balance); break;
      case Kind::EntryInfo: {
        // Only the entry whose rows were written last can have rows to update.
        if (lastEntry_ != std::to_string(t.entry)) break;
        sqlite3_stmt* st = updateEntryInfo_.handle();
        sqlite3_reset(st);
        sqlite3_bind_text64(st, 1, t.text.data(), t.text.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int64(st, 2, entryFirstRowid_);
        sqlite3_bind_int64(st, 3, t.entry);
        sqlite3_step(st);  // a failure leaves the detail rows without the text
        break;
      }
    }
  }

  template <int N>
  static void insert(tallymar::db::Statement& statement, const PendingRow<N>& values) {
    sqlite3_stmt* st = statement.handle();
    sqlite3_reset(st);
    for (int c = 0; c < N; ++c) {
      if (values.isSet[c])
        sqlite3_bind_text64(st, c + 1, values.text[c].data(), values.text[c].size(), SQLITE_STATIC, SQLITE_UTF8);
      else
        sqlite3_bind_null(st, c + 1);
    }
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) throw tallymar::db::Error(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
  }

  tallymar::db::Statement insertTransaction_;
  tallymar::db::Statement insertBalance_;
  tallymar::db::Statement updateEntryInfo_;
  // NTRYcount of the last Transactions row written and the rowid of its entry's first row.
  std::string lastEntry_;
  int64_t entryFirstRowid_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;  // a batch is queued, or the writer is to close
  std::condition_variable room_;  // the queue has room again, or the writer failed
  std::deque<std::unique_ptr<Batch>> queued_;
  std::vector<std::unique_ptr<Batch>> spare_;
  std::unique_ptr<Batch> current_;
  bool closing_ = false;
  std::atomic<bool> dropping_{false};
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
  std::thread thread_;
};

// An amount element whose text is not a decimal number, with where it stands.
struct BadAmount {
  std::string element, value;
  int64_t line = 0, column = 0;
};

struct ParserDeleter {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

// ---- the reader ----

struct Camt053reader::Impl {
  XML_Parser parser = nullptr;
  std::string fileName;
  bool deleteSpecial = false;

  // Current block: the bytes as read, its offset in the file, and from where on in
  // it bytes were masked (blockLength when none were).
  std::vector<char> raw;
  int64_t blockOffset = 0;
  size_t blockLength = 0;
  size_t maskFrom = 0;
  bool maskingOn = false;

  struct Frame {
    Ctx ctx;
    Leaf leaf;
    bool hadChild;
  };
  std::vector<Frame> frames;  // the open elements, innermost last
  bool collecting = false;
  std::string text;
  std::string scratch;

  PendingRow<tx::kCount> row;
  PendingRow<bal::kCount> balance;
  bool details = false;
  std::optional<std::string> entryDirection;  // the entry's own CdtDbtInd
  bool detailBookedAmount = false;            // the open detail's booked amount was read

  std::unique_ptr<RowWriter> writer;

  std::exception_ptr failure;
  const char* endingName = "";  // valid while an end event is handled
  bool cancelled = false;
  bool stopped = false;

  // ---- events ----

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Impl*>(self)->guard([&](Impl& r) { r.start(name, attributes); });
  }
  static void XMLCALL onEnd(void* self, const XML_Char* name) {
    static_cast<Impl*>(self)->guard([name](Impl& r) {
      r.endingName = name;
      r.end();
    });
  }
  static void XMLCALL onCharacters(void* self, const XML_Char* s, int length) {
    Impl& r = *static_cast<Impl*>(self);
    if (!r.collecting || r.stopped) return;
    r.guard([&](Impl& rr) { rr.characters(s, static_cast<size_t>(length)); });
  }

  // No exception may cross expat: a failure is kept, the parser stopped, and the
  // failure raised again once the parse call has returned.
  template <class F>
  void guard(F&& f) {
    if (stopped) return;
    try {
      f(*this);
    } catch (...) {
      failure = std::current_exception();
      stop();
    }
  }

  void stop() {
    if (!stopped) {
      stopped = true;
      XML_StopParser(parser, XML_FALSE);
    }
  }

  static Tok token(const char* name) {
    // One pass finds the end and drops a namespace prefix such as "ns2:".
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
      if (*p == ':') local = p + 1;
    return tokenOf(std::string_view(local, static_cast<size_t>(p - local)));
  }

  void start(const char* name, const char** attributes) {
    Ctx parent = frames.back().ctx;
    frames.back().hadChild = true;
    Node node = childOf(parent, parent == Ctx::Ignored || parent == Ctx::Leaf ? Tok::Other : token(name));
    switch (node.ctx) {
      case Ctx::Message: startMessage(); break;
      case Ctx::GrpHdr: CAMTMT940::sBANKstatus = std::string("TRAN"); break;
      case Ctx::Stmt: startStatement(); break;
      case Ctx::Bal: startBalance(); break;
      case Ctx::Ntry: startEntry(); break;
      case Ctx::TxDtls:
        details = true;
        detailBookedAmount = false;
        resetDetail();
        // A detail without a direction of its own takes the entry's, not that of
        // the detail before it.
        if (entryDirection) row.put(tx::CdtDbtInd, *entryDirection);
        else row.unset(tx::CdtDbtInd);
        break;
      case Ctx::Party:
        if (parent == Ctx::RltdPties) {
          row.put(tx::PartyType, token(name) == Tok::Dbtr ? "Dbtr" : "Cdtr");
          row.put(tx::PartyAdress, "");
        }
        break;
      case Ctx::Agent: {
        // An agent belongs to the party met last: the creditor's agent after a
        // creditor, the debtor's after a debtor.
        Tok t = token(name);
        std::string_view party = row.isSet[tx::PartyType] ? row.text[tx::PartyType] : std::string_view();
        bool matches = (t == Tok::CdtrAgt && party == "Cdtr") || (t == Tok::DbtrAgt && party == "Dbtr");
        if (!matches) node = container(Ctx::Ignored);
        break;
      }
      default: break;
    }
    if (node.leaf == Leaf::BalAmt) {
      balance.unset(bal::Ccy);
      for (const char** a = attributes; a && a[0]; a += 2)
        if (token(a[0]) == Tok::Ccy) balance.put(bal::Ccy, a[1]);
    }
    // Many banks leave out the account's currency (Acct/Ccy, which comes first);
    // every balance and entry amount still carries its Ccy, and the first of
    // them is the statement's currency.
    if ((node.leaf == Leaf::BalAmt || node.leaf == Leaf::NtryAmt) && row.empty(tx::StmtCcy)) {
      for (const char** a = attributes; a && a[0]; a += 2)
        if (token(a[0]) == Tok::Ccy && a[1][0] != '\0') row.put(tx::StmtCcy, a[1]);
    }
    frames.push_back({node.ctx, node.leaf, false});
    setCollecting(node.leaf != Leaf::None || node.ctx == Ctx::InstdAmt);
    text.clear();
  }

  // Text is only wanted inside a leaf; elsewhere (indentation between elements) the
  // parser is spared the call.
  void setCollecting(bool on) {
    if (on != collecting) XML_SetCharacterDataHandler(parser, on ? &Impl::onCharacters : nullptr);
    collecting = on;
  }

  void characters(const char* s, size_t length) {
    size_t base = text.size();
    text.append(s, length);
    if (deleteSpecial || maskFrom >= blockLength) return;
    // Put the masked bytes back where the piece holds them.
    int64_t start = XML_GetCurrentByteIndex(parser);
    int64_t from = std::max<int64_t>(start, blockOffset + static_cast<int64_t>(maskFrom));
    int64_t to = std::min<int64_t>(start + static_cast<int64_t>(length), blockOffset + static_cast<int64_t>(blockLength));
    for (int64_t k = from; k < to; ++k) {
      char b = raw[static_cast<size_t>(k - blockOffset)];
      if (static_cast<unsigned char>(b) & 0x80) text[base + static_cast<size_t>(k - start)] = b;
    }
  }

  void end() {
    const auto [ctx, leafKind, hadChild] = frames.back();
    frames.pop_back();
    setCollecting(false);
    if (leafKind != Leaf::None) {
      if (!hadChild) store(leafKind);
    } else {
      switch (ctx) {
        case Ctx::InstdAmt:
          if (!hadChild) store(Leaf::InstructedAmount);  // an amount written directly in InstdAmt
          break;
        case Ctx::Ntry: endEntry(); break;
        case Ctx::TxDtls: endDetail(); break;
        case Ctx::Bal: endBalance(); break;
        default: break;
      }
    }
    text.clear();
  }

  // ---- element starts ----

  void startMessage() {
    row.unsetAll();
    balance.unsetAll();
    details = false;
  }

  void startStatement() {
    for (int c : kStatementColumns) row.unset(c);
    balance.unset(bal::StmtIBAN);
    balance.unset(bal::StmtId);
    balance.unset(bal::StmtElctrncSeqNb);
  }

  void startBalance() {
    for (int c : {bal::Tp, bal::Amt, bal::Ccy, bal::CdtDbtInd, bal::Dt}) balance.unset(c);
  }

  void startEntry() {
    CAMTMT940::iNTRYcount += 1;
    row.put(tx::NTRYcount, std::to_string(CAMTMT940::iNTRYcount));
    row.put(tx::FileName, fileName);
    details = false;
    CAMTMT940::iBANKcurrent += 1;
    for (int c : kEntryColumns) row.unset(c);
    entryDirection.reset();
    resetDetail();
    for (int c : kBatchColumns) row.put(c, "");
  }

  void resetDetail() {
    for (int c : kDetailColumns) row.put(c, "");
  }

  // ---- element ends ----

  void endEntry() {
    if (details) return;  // its rows were stored at the ends of its details
    CAMTMT940::iDETAILcount += 1;
    row.put(tx::Details, "false");
    if (row.empty(tx::StmtElctrncSeqNb)) row.copy(tx::StmtElctrncSeqNb, tx::StmtId);
    if (accept()) writer->transaction(row);
  }

  void endDetail() {
    CAMTMT940::iDETAILcount += 1;
    row.put(tx::Details, "true");
    if (row.empty(tx::AmtDtlsAmt)) row.copy(tx::AmtDtlsAmt, tx::Amt);
    if (row.empty(tx::StmtElctrncSeqNb)) row.copy(tx::StmtElctrncSeqNb, tx::StmtId);
    if (accept()) writer->transaction(row);
  }

  void endBalance() {
    if (balance.empty(bal::StmtElctrncSeqNb)) balance.copy(bal::StmtElctrncSeqNb, bal::StmtId);
    balance.put(bal::FileName, fileName);
    if (accept()) writer->balance(balance);
  }

  // Whether another row may be handed to the writer: not once the job is cancelled
  // or the writer has failed, which both stop the parse.
  bool accept() {
    if (CAMTMT940::bCancel) {
      cancelled = true;
      stop();
      return false;
    }
    if (writer->failed()) {
      stop();
      return false;
    }
    return true;
  }

  // ---- leaves ----

  void store(Leaf kind) {
    // Bytes put back from a file that is not UTF-8 (Latin-1, Windows-1252) are
    // converted, so the data set holds UTF-8 text only.
    std::string_view v = text;
    for (char c : text) {
      if (static_cast<unsigned char>(c) & 0x80) {
        scratch = tallymar::platform::toUtf8(text);
        v = scratch;
        break;
      }
    }
    switch (kind) {
      case Leaf::BalAmt:
      case Leaf::NtryAmt:
      case Leaf::BtchTtlAmt:
      case Leaf::InstructedAmount:
      case Leaf::DetailAmount:
      case Leaf::OtherDetailAmount:
        checkAmount(v);
        break;
      default: break;
    }
    switch (kind) {
      case Leaf::None: break;
      case Leaf::GrpMsgId: row.put(tx::MsgId, v); break;
      case Leaf::GrpCreDtTm: row.put(tx::CreDtTm, v); break;
      case Leaf::GrpNm: row.put(tx::Nm, v); break;
      case Leaf::StmtId:
        row.put(tx::StmtId, v);
        balance.put(bal::StmtId, v);
        break;
      case Leaf::StmtSeqNb:
        row.put(tx::StmtElctrncSeqNb, v);
        balance.put(bal::StmtElctrncSeqNb, v);
        break;
      case Leaf::StmtCreDtTm: row.put(tx::StmtCreDtTm, v); break;
      case Leaf::StmtAccount:
        row.put(tx::StmtIBAN, v);
        balance.put(bal::StmtIBAN, v);
        CAMTMT940::NoteAccount(std::string(v));
        break;
      case Leaf::StmtCcy: row.put(tx::StmtCcy, v); break;
      case Leaf::StmtBIC: row.put(tx::StmtBIC, v); break;
      case Leaf::BalAmt: balance.put(bal::Amt, v); break;
      case Leaf::BalCdtDbtInd: balance.put(bal::CdtDbtInd, v); break;
      case Leaf::BalTp: balance.put(bal::Tp, v); break;
      case Leaf::BalDate: balance.put(bal::Dt, v); break;
      case Leaf::BalDateTime: balance.put(bal::Dt, firstCharacters(v, 10)); break;
      case Leaf::TotalEntries: {
        double total = static_cast<double>(CAMTMT940::iBANKtotal.load()) + tallymar::leadingDouble(v);
        if (std::isfinite(total) && std::fabs(total) < 9.0e18)
          CAMTMT940::iBANKtotal = static_cast<int64_t>(std::trunc(total));
        break;
      }
      case Leaf::NtryRef: row.put(tx::NtryRef, v); break;
      case Leaf::NtryAmt: row.put(tx::Amt, v); break;
      case Leaf::NtryCdtDbtInd:
        row.put(tx::CdtDbtInd, v);
        entryDirection = std::string(v);
        break;
      case Leaf::DetailCdtDbtInd: row.put(tx::CdtDbtInd, v); break;
      case Leaf::AddtlNtryInf:
        if (!details) {
          row.put(tx::AddtlNtryInf, v);
        } else {
          // The entry's text follows its details, whose rows are stored already.
          if (accept()) writer->entryInfo(v, CAMTMT940::iNTRYcount);
        }
        break;
      case Leaf::BookgDate: row.put(tx::BookgDt, v); break;
      case Leaf::BookgDateTime: row.put(tx::BookgDt, firstCharacters(v, 10)); break;
      case Leaf::ValDate: row.put(tx::ValDt, v); break;
      case Leaf::ValDateTime: row.put(tx::ValDt, firstCharacters(v, 10)); break;
      case Leaf::DomnCd: row.put(tx::DomnCd, v); break;
      case Leaf::FmlyCd: row.put(tx::FmlyCd, v); break;
      case Leaf::SubFmlyCd: row.put(tx::SubFmlyCd, v); break;
      case Leaf::PrtryCd: row.put(tx::PrtryCd, v); break;
      case Leaf::PrtryIssr: row.put(tx::PrtryIssr, v); break;
      case Leaf::BtchPmtInfId: row.put(tx::BtchPmtInfId, v); break;
      case Leaf::BtchNbOfTxs: row.put(tx::BtchNbOfTxs, v); break;
      case Leaf::BtchTtlAmt: row.put(tx::BtchTtlAmt, v); break;
      case Leaf::BtchCdtDbtInd: row.put(tx::BtchCdtDbtInd, v); break;
      case Leaf::AddtlTxInf: row.put(tx::Ustrd, v); break;
      case Leaf::RefsMsgId: row.put(tx::RefsMsgId, v); break;
      case Leaf::RefsAcctSvcrRef: row.put(tx::RefsAcctSvcrRef, v); break;
      case Leaf::RefsEndToEndId: row.put(tx::RefsEndToEndId, v); break;
      case Leaf::RefsMndtId: row.put(tx::RefsMndtId, v); break;
      // The amount booked on the account (the detail's own Amt, or TxAmt) is the
      // detail's amount; the instructed amount (often in another currency) and
      // the counter value or announced amount (before charges) stand in only
      // while no booked amount has come, or the details of an entry would not
      // add up to it.
      case Leaf::InstructedAmount:
        row.put(tx::InstdAmt, v);
        if (!detailBookedAmount) row.put(tx::AmtDtlsAmt, v);
        break;
      case Leaf::DetailAmount:
        row.put(tx::AmtDtlsAmt, v);
        detailBookedAmount = true;
        break;
      case Leaf::OtherDetailAmount:
        if (!detailBookedAmount) row.put(tx::AmtDtlsAmt, v);
        break;
      case Leaf::SrcCcy: row.put(tx::SrcCcy, v); break;
      case Leaf::TrgtCcy: row.put(tx::TrgtCcy, v); break;
      case Leaf::UnitCcy: row.put(tx::UnitCcy, v); break;
      case Leaf::XchgRate: row.put(tx::XchgRate, v); break;
      case Leaf::PrtryAmtTp: row.put(tx::PrtryAmtTp, v); break;
      case Leaf::PartyNm: row.put(tx::PartyNm, v); break;
      case Leaf::PartyCtry: row.put(tx::PartyCtry, v); break;
      case Leaf::PartyAdrLine: row.append(tx::PartyAdress, v, "|"); break;
      case Leaf::PartyBIC: row.put(tx::PartyBIC, v); break;
      case Leaf::PartyAccount: row.put(tx::PartyIBAN, v); break;
      case Leaf::UltmtNm: row.put(tx::PartyUltmtNm, v); break;
      case Leaf::InitgPtyNm: row.put(tx::InitgPtyNm, v); break;
      case Leaf::RltdPrtryTp: row.put(tx::PrtryTp, v); break;
      case Leaf::PrvtId: row.put(tx::PrvtId, v); break;
      case Leaf::Ustrd: row.append(tx::Ustrd, v, " "); break;
      case Leaf::RmtInfRef: row.put(tx::RmtInfRef, v); break;
      case Leaf::AddtlRmtInf: row.put(tx::AddtlRmtInf, v); break;
    }
  }

  // An amount is stored as written, so it must be written as a decimal number
  // ("1.234,56", "1e308", "NaN" or an empty element would become another amount
  // or none at all).
  void checkAmount(std::string_view v) const {
    if (tallymar::parseDecimalAmount(v, ".")) return;
    BadAmount bad;
    bad.element = elementPath();
    bad.value.assign(v);
    bad.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    bad.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    throw bad;
  }

  // The name of the element that is ending, as written, for the error report.
  std::string elementPath() const { return std::string(endingName); }

  void reportBadAmount(const BadAmount& bad) const {
    ErrorModule::bIsError = true;
    using ErrorModule::AddERRORrow;
    AddERRORrow("READ, BANKTYPE : " + CAMTMT940::sBANKtype.get());
    AddERRORrow("");
    AddERRORrow("Bestandnaam / filename  : " + fileName);
    AddERRORrow("Fout / error            : geen decimaal bedrag / not a decimal amount: <" + bad.element + "> '" +
                RIVIruFUNCT::sCleanUFT8(bad.value) + "'");
    AddERRORrow("Regel / kolom                  : " + std::to_string(bad.line) + "    /   " +
                std::to_string(bad.column));
    AddERRORrow(std::string(78, '-'));
  }

  // ---- masking ----

  // Copies the block into the parser's buffer. After the first "?" of the file every
  // byte above 127 (and with the delete-special option every "&") becomes a space;
  // the text events put the bytes as read back.
  void mask(const char* in, char* out, size_t n) {
    size_t i = 0;
    maskFrom = 0;
    if (!maskingOn) {
      const void* q = std::memchr(in, '?', n);
      size_t upTo = q ? static_cast<size_t>(static_cast<const char*>(q) - in) + 1 : n;
      std::memcpy(out, in, upTo);
      i = upTo;
      maskingOn = q != nullptr;
      maskFrom = maskingOn ? upTo : n;
    }
    if (!maskingOn) return;
    if (deleteSpecial) {
      for (; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        out[i] = (b & 0x80) || b == '&' ? ' ' : static_cast<char>(b);
      }
    } else {
      // Eight bytes at a time: statement files are nearly all ASCII.
      constexpr uint64_t kHighBits = 0x8080808080808080ULL;
      for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & kHighBits) {
          for (size_t k = i; k < i + 8; ++k) out[k] = (static_cast<unsigned char>(in[k]) & 0x80) ? ' ' : in[k];
        } else {
          std::memcpy(out + i, &word, 8);
        }
      }
      for (; i < n; ++i) out[i] = (static_cast<unsigned char>(in[i]) & 0x80) ? ' ' : in[i];
    }
  }

  char maskedByte(size_t position) const {
    char b = raw[position];
    if (position < maskFrom) return b;
    if ((static_cast<unsigned char>(b) & 0x80) || (deleteSpecial && b == '&')) return ' ';
    return b;
  }

  // ---- the error report of a file that is not well-formed ----

  tallymar::Place errorPlace;
  std::string errorMessage;

  void reportXmlError() {
    XML_Error code = XML_GetErrorCode(parser);
    int number = reportedErrorNumber(code);
    int64_t index = XML_GetCurrentByteIndex(parser);
    if (index < 0) index = blockOffset + static_cast<int64_t>(blockLength);
    int64_t p = index - blockOffset;
    int64_t from = index > 30 ? p - 30 : p;
    int64_t to = from + (index > 30 ? 60 : 30);
    from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(blockLength));
    to = std::clamp<int64_t>(to, from, static_cast<int64_t>(blockLength));
    std::string context;
    for (int64_t k = from; k < to; ++k) context += maskedByte(static_cast<size_t>(k));

    errorPlace.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    errorPlace.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    errorPlace.byte = index;
    errorMessage = XML_ErrorString(code);

    ErrorModule::bIsError = true;
    CAMTMT940::bBANKklaar = true;
    using ErrorModule::AddERRORrow;
    AddERRORrow("READ, BANKTYPE : " + CAMTMT940::sBANKtype.get());
    AddERRORrow("");
    AddERRORrow("Bestandnaam / filename  : " + fileName);
    AddERRORrow("Foutcode / naam             : " + std::to_string(number) + "  --->  " + XML_ErrorString(code));
    // Expat counts columns from 0; the report counts them from 1, as editors do.
    AddERRORrow("Regel / kolom                  : " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                "    /   " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1));
    AddERRORrow("");
    AddERRORrow("Regel met fout leesbaar en als base64:");
    AddERRORrow(RIVIruFUNCT::sCleanUFT8(context));
    AddERRORrow("");
    AddERRORrow(base64(context));
    AddERRORrow("");
    if (number == XML_ERROR_SYNTAX) {
      AddERRORrow(RIVIruFUNCT::Tekst(370));
      AddERRORrow("");
    } else if (number == XML_ERROR_INVALID_TOKEN) {
      AddERRORrow(RIVIruFUNCT::Tekst(371));
      AddERRORrow("");
    } else if (number == XML_ERROR_TAG_MISMATCH) {
      AddERRORrow(RIVIruFUNCT::Tekst(372));
      AddERRORrow("");
    }
    AddERRORrow(std::string(78, '-'));
  }
};

Camt053reader::Camt053reader(size_t blockSize) : blockSize_(blockSize == 0 ? kBlockSize : blockSize) {}

Camt053reader::~Camt053reader() = default;

Camt053reader::Status Camt053reader::Read(const fs::path& file, const fs::path& database) {
  using namespace CAMTMT940;
  std::error_code ec;
  if (!fs::exists(file, ec)) return Status::MissingFile;

  DBbf = tallymar::db::Connection();
  if (!DBbf.open(database, /*create=*/false)) {
    // Without a data set nothing can be read; the job must still see this file as done.
    connectError_ = DBbf.lastError();
    bBANKklaar = true;
    return Status::NoDatabase;
  }
  // Nothing of a file that is not read whole is counted or kept.
  const int64_t entriesBefore = iNTRYcount;
  const int64_t detailsBefore = iDETAILcount;
  const size_t accountsBefore = sIBANread.size();

  sBANKstatus = std::string("START");
  iBANKcurrent = 0;
  iBANKtotal = 0;

  impl_ = std::make_unique<Impl>();
  Impl& r = *impl_;
  r.fileName = file.filename().string();
  r.deleteSpecial = bDeleteSpecial;

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser;

  auto abandon = [&] {
    r.writer.reset();
    DBbf.rollback();
    DBbf.close();
    iNTRYcount = entriesBefore;
    iDETAILcount = detailsBefore;
    if (sIBANread.size() > accountsBefore) sIBANread.resize(accountsBefore);
    bBANKklaar = true;
  };

  try {
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());

    DBbf.execute("BEGIN TRANSACTION");
    r.writer = std::make_unique<RowWriter>(DBbf);

    parser.reset(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    r.parser = parser.get();
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, &Impl::onStart, &Impl::onEnd);
    XML_SetUnknownEncodingHandler(r.parser, &singleByteEncoding, nullptr);
    r.frames.assign(1, {Ctx::Root, Leaf::None, false});
    iXMLfase = 0;

    // A file shorter than a block gets a buffer of its own size, one byte more so the
    // first read already sees the end: zero-filling megabytes costs more than reading
    // a short file.
    size_t block = blockSize_;
    std::error_code sizeError;
    const auto fileSize = fs::file_size(file, sizeError);
    if (!sizeError && fileSize < block) block = static_cast<size_t>(fileSize) + 1;
    r.raw.resize(block);
    bool xmlError = false;
    while (true) {
      if (bCancel) {
        r.cancelled = true;
        break;
      }
      size_t n = std::fread(r.raw.data(), 1, block, in.get());
      if (std::ferror(in.get())) throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
      // The parser is told where the input ends, so a document that stops early is an error.
      bool last = n < block;
      if (!last) {
        int c = std::fgetc(in.get());
        if (c == EOF) last = true;
        else std::ungetc(c, in.get());
      }
      r.blockOffset += static_cast<int64_t>(r.blockLength);
      r.blockLength = n;
      XML_Status status;
      if (n == 0) {
        r.maskFrom = 0;
        status = XML_Parse(r.parser, nullptr, 0, XML_TRUE);
      } else {
        void* buffer = XML_GetBuffer(r.parser, static_cast<int>(n));
        if (!buffer) throw std::bad_alloc();
        r.mask(r.raw.data(), static_cast<char*>(buffer), n);
        status = XML_ParseBuffer(r.parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
      }
      if (r.failure) {
        try {
          std::rethrow_exception(r.failure);
        } catch (const BadAmount& bad) {
          r.reportBadAmount(bad);
          errorMessage_ = "geen decimaal bedrag / not a decimal amount: <" + bad.element + "> '" + bad.value + "'";
          errorPlace_ = tallymar::Place{bad.line, bad.column, -1, bad.element};
          abandon();
          return Status::ValueError;
        }
      }
      if (r.cancelled) break;
      if (r.writer->failed()) r.writer->finish();  // raises the database's failure
      if (status == XML_STATUS_ERROR) {
        xmlError = true;
        break;
      }
      if (last) break;
    }

    if (r.cancelled) {
      abandon();
      return Status::Cancelled;
    }
    if (xmlError) {
      r.reportXmlError();
      errorPlace_ = r.errorPlace;
      errorMessage_ = r.errorMessage;
      abandon();
      return Status::XmlError;
    }
    r.writer->finish();
    r.writer.reset();
    DBbf.commit();  // a failed commit is raised: the rows would be lost without a word
  } catch (...) {
    abandon();
    throw;
  }
  DBbf.close();
  bBANKklaar = true;
  return Status::Done;
}

tallymar::Outcome CAMTMT940class::ReadCAMT053() {
  Camt053reader reader;
  return reader.ReadOutcome(fFile, fDatabase);
}

tallymar::Outcome Camt053reader::ReadOutcome(const fs::path& file, const fs::path& database) {
  try {
    switch (Read(file, database)) {
      case Status::Done: return tallymar::Outcome::Done();
      case Status::Cancelled: return tallymar::Outcome::Cancelled();
      case Status::MissingFile:
        CAMTMT940::bBANKklaar = true;
        return tallymar::Outcome::Failed("Bestand niet gevonden / file not found");
      case Status::NoDatabase:
        return tallymar::Outcome::Failed("Kan geen verbinding maken met de database / Can't connect to database. " +
                                         connectError_);
      case Status::XmlError:
      case Status::ValueError: return tallymar::Outcome::Failed(errorMessage_, errorPlace_, /*reported=*/true);
    }
  } catch (const tallymar::db::Error& e) {
    return tallymar::Outcome::Failed(std::string("Databasefout / database error: ") + e.what());
  } catch (const std::bad_alloc&) {
    return tallymar::Outcome::Failed("Onvoldoende geheugen / out of memory");
  } catch (const std::exception& e) {
    return tallymar::Outcome::Failed(e.what());
  }
  return tallymar::Outcome::Failed("unknown failure");
}
