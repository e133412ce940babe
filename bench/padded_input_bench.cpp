// A text statement file that is a real MT940 file followed by zeros up to a large
// size (a file cut from a disk image, or a damaged download), converted through the
// command line: the run is refused at the first zero byte, so its peak memory and
// time stay those of the small real part whatever the padding's size. Reported:
// wall time and peak memory per padded size; the exit code must be 1 (refused).
//
// Hostile shapes of a large input, each a statement that begins as the format
// wants and then never ends one of its parts: a CAMT text node without end, CAMT
// elements nested without end, an MT940 entry whose :86: description goes on
// line after line, a CODA movement followed by information records without end.
// Each is converted through the command line at 64 MiB and 2 GiB; reported: wall
// time, peak memory and whether the run refused the file (exit code 1).
//
// Payment orders (pain.001, pain.008), read by the window's import: one whose
// creditor's name runs to 64 or 256 MiB is refused where the name passes 1 MiB, and
// a large file of ordinary payments is read one payment at a time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "bench_support.h"
#include "readers/other/other_formats.h"
#include "readers/sepa/sepa_formats.h"
#include "store/program/modules.h"
#include "support/error_module.h"
#include "support/format_calls.h"

using namespace tallymar::bench;

namespace {

// Writes `head`, then `piece` repeated until `bytes` bytes of it are written, then
// `tail` to `file`; false when the disk refused.
bool writeRepeated(const std::filesystem::path& file, const std::string& head, const std::string& piece,
                   int64_t bytes, const std::string& tail) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  std::string block;
  while (block.size() < (size_t{1} << 20)) block += piece;
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
  for (int64_t left = bytes; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    ok = std::fwrite(block.data(), 1, n, out) == n;
    left -= static_cast<int64_t>(n);
  }
  ok = ok && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::filesystem::remove(file);
  return ok;
}

// Reads `input` as `format` through the window's reader into a fresh data set in
// `home`, in a forked child; `expected` says whether the read went as it should
// (what the error report holds is on stderr where it did not).
RunMeasure readMeasured(const tallymar::Format& format, const std::filesystem::path& input,
                        const std::filesystem::path& home,
                        const std::function<bool(const tallymar::Outcome&)>& expected) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  return forkMeasured([&] {
    ::setenv("TALLYMAR_HOME", home.c_str(), 1);
    ::setenv("TALLYMAR_RESOURCES", (std::filesystem::path(TALLYMAR_EXE).parent_path() / "resources").c_str(), 1);
    if (!tallymar::app::RunHeadlessStartup().ok) return false;
    FormatCalls job;
    job.fFile = input;
    job.fDatabase = RIVIruFUNCT::DataSetFile();
    job.CreateDatabase();
    tallymar::CurrentJob().unfinished();
    const tallymar::Outcome outcome = job.Read(format);
    if (expected(outcome)) return true;
    for (const std::string& row : ErrorModule::Rows()) std::fprintf(stderr, "%s\n", row.c_str());
    return false;
  });
}

// The generated MT940 file of 1,000 entries, padded with zeros to `bytes` bytes;
// the zeros are written as a hole where the file system allows, so a large size
// costs no disk space.
std::filesystem::path paddedFile(int64_t bytes) {
  const std::filesystem::path real = generatedFile("mt940", 1000);
  const std::filesystem::path padded = scratchFolder() / ("padded-" + std::to_string(bytes) + ".sta");
  if (!std::filesystem::exists(padded)) {
    std::filesystem::copy_file(real, padded);
    const int fd = ::open(padded.c_str(), O_WRONLY);
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) std::filesystem::remove(padded);
    if (fd >= 0) ::close(fd);
  }
  return padded;
}

// A JSON statement file of `entries` transactions in the shapes a bank's export
// holds: debits and credits, a missing value date, a null owner or counter-party,
// an end-to-end id inside RawData, keys the layout does not read.
std::filesystem::path jsonFile(int64_t entries) {
  const std::filesystem::path file = scratchFolder() / ("statement-" + std::to_string(entries) + ".json");
  if (std::filesystem::exists(file)) return file;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return {};
  std::fputs("{\"BankAccountId\":\"NL91ABNA0417164300\",\"Transactions\":[", out);
  for (int64_t i = 0; i < entries; ++i) {
    const int day = static_cast<int>(i % 28) + 1;
    const bool debit = i % 3 != 0;
    std::fprintf(out,
                 "%s\n{\"Description\":\"Invoice %lld reference %lld\",\"TransactionDate\":\"2024-03-%02dT10:00:00\","
                 "\"TransactionNumber\":%lld,\"RawData\":\"{\\\"endToEndId\\\":\\\"E2E-%lld\\\"}\",\"Category\":null,"
                 "\"Owner\":%s,\"Amounts\":[{\"Value\":\"%s%lld.%02d\",\"Date\":%s}],\"CounterParty\":%s}",
                 i == 0 ? "" : ",", static_cast<long long>(i), static_cast<long long>(i * 7), day,
                 static_cast<long long>(i),
                 static_cast<long long>(i),
                 i % 50 == 0 ? "null"
                             : "{\"BankEntity\":{\"AccountIdentification\":\"NL91ABNA0417164300\",\"Currency\":"
                               "\"EUR\",\"BankIdentificationCode\":\"ABNANL2A\"}}",
                 debit ? "-" : "", static_cast<long long>(i % 997), static_cast<int>(i % 100),
                 i % 10 == 0 ? "null" : "\"2024-03-01\"",
                 i % 40 == 0 ? "null"
                             : "{\"Name\":\"Supplier B.V.\",\"BankEntity\":{\"AccountIdentification\":"
                               "\"NL20INGB0001234567\"}}");
  }
  std::fputs("\n]}\n", out);
  return std::fclose(out) == 0 ? file : std::filesystem::path{};
}

// A CODA record of 128 characters: `start` at position 1, the rest blank but for
// `fields` (position counted from 1, text) and the last character `last`.
std::string codaRecord(const std::vector<std::pair<size_t, std::string>>& fields) {
  std::string record(128, ' ');
  for (const auto& [position, text] : fields) record.replace(position - 1, text.size(), text);
  return record + "\n";
}

enum class Shape { CamtText, CamtNesting, Mt940Description, CodaInformation };

const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::CamtText: return "camt-text";
    case Shape::CamtNesting: return "camt-nesting";
    case Shape::Mt940Description: return "mt940-86";
    case Shape::CodaInformation: return "coda-31";
  }
  return "";
}

// What the file begins with, and the piece repeated after it up to the size.
std::pair<std::string, std::string> shapeParts(Shape shape) {
  const std::string camtHead =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\"><BkToCstmrStmt>"
      "<GrpHdr><MsgId>HOSTILE</MsgId><CreDtTm>2024-01-01T00:00:00</CreDtTm></GrpHdr>"
      "<Stmt><Id>1</Id><CreDtTm>2024-01-01T00:00:00</CreDtTm><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id>"
      "<Ccy>EUR</Ccy></Acct>";
  switch (shape) {
    case Shape::CamtText:
      return {camtHead + "<Ntry><Amt Ccy=\"EUR\">1.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
                         "<BookgDt><Dt>2024-01-02</Dt></BookgDt><AddtlNtryInf>",
              std::string(4096, 'x')};
    case Shape::CamtNesting: return {camtHead, "<a>"};
    case Shape::Mt940Description:
      return {":20:HOSTILE\n:25:NL91ABNA0417164300\n:28C:1/1\n:60F:C240101EUR0,00\n"
              ":61:2401020102C1,00NTRFNONREF\n:86:Invoice\n",
              "a description line that goes on and on\n"};
    case Shape::CodaInformation:
      return {codaRecord({{1, "0000001012472505"}, {26, "00000000"}, {35, "ACME NV"}, {61, "GKCCBEBB"}, {128, "2"}}) +
                  codaRecord({{1, "12001BE68539007547034"}, {40, "EUR0000000001000000311223ACME NV"}, {126, "001"}}) +
                  codaRecord({{1, "2100010000REF0001"}, {32, "0000000000012350000"}, {48, "020124"},
                              {63, "Invoice"}, {116, "02012400101 0"}}),
              codaRecord({{1, "3100010001"}, {40, "0"}, {41, "information that goes on and on"}})};
  }
  return {};
}

// The file of `shape` of `bytes` bytes (the repeated piece may end cut), made on
// first use.
std::filesystem::path hostileFile(Shape shape, int64_t bytes) {
  const std::filesystem::path file =
      scratchFolder() / ("hostile-" + std::string(shapeName(shape)) + "-" + std::to_string(bytes) +
                         (shape == Shape::Mt940Description ? ".sta" : shape == Shape::CodaInformation ? ".cod" : ".xml"));
  if (std::filesystem::exists(file) && static_cast<int64_t>(std::filesystem::file_size(file)) == bytes) return file;
  const auto [head, piece] = shapeParts(shape);
  return writeRepeated(file, head, piece, bytes - static_cast<int64_t>(head.size()), "") ? file
                                                                                      : std::filesystem::path{};
}

}  // namespace

// Each hostile shape converted through the command line (the data set copied as
// the output, so no export format's work is counted). The input of 2 GiB is removed
// after its run: four of them would fill a small disk.
static void BM_HostileShapeIsRefusedInBoundedMemory(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const int64_t bytes = state.range(1);
  const std::filesystem::path input = hostileFile(shape, bytes);
  if (input.empty()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  const std::filesystem::path home = scratchFolder() / "hostile-home";
  std::filesystem::create_directories(home);
  RunMeasure m;
  for (auto _ : state)
    m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (scratchFolder() / "hostile.sqlite").string()},
                    home);
  if (bytes > (int64_t{1} << 30)) std::filesystem::remove(input);
  state.SetLabel(shapeName(shape));
  if (m.stopped) {
    state.SkipWithError(("stopped at the time limit of " + std::to_string(runLimitSeconds()) + " s").c_str());
    return;
  }
  state.SetIterationTime(m.seconds);
  state.counters["cpu_s"] = m.cpuSeconds;
  state.counters["peak_MiB"] = m.peakMiB;
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["refused"] = m.exitCode == 1 ? 1 : 0;
}
BENCHMARK(BM_HostileShapeIsRefusedInBoundedMemory)
    ->ArgsProduct({{static_cast<int64_t>(Shape::CamtText), static_cast<int64_t>(Shape::CamtNesting),
                    static_cast<int64_t>(Shape::Mt940Description), static_cast<int64_t>(Shape::CodaInformation)},
                   {int64_t(64) << 20, int64_t(2) << 30}})
    ->ArgNames({"shape", "bytes"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A JSON statement file read through the window's reader into a fresh data set:
// one transaction is held at a time, so the peak memory stays flat from 10,000 to
// 1,000,000 transactions while the file grows a hundredfold.
static void BM_LargeJsonIsReadInBoundedMemory(benchmark::State& state) {
  const std::filesystem::path input = jsonFile(state.range(0));
  RunMeasure m;
  for (auto _ : state)
    m = readMeasured(tallymar::readers::JsonFormat(), input,
                     scratchFolder() / ("json-home-" + std::to_string(state.range(0))),
                     [](const tallymar::Outcome& outcome) { return outcome.done(); });
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(input)) / (1 << 20);
  record(state, m, state.range(0));
}
BENCHMARK(BM_LargeJsonIsReadInBoundedMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

static void BM_PaddedMt940IsRefusedInBoundedMemory(benchmark::State& state) {
  const std::filesystem::path input = paddedFile(state.range(0));
  const std::filesystem::path home = scratchFolder() / "padded-home";
  std::filesystem::create_directories(home);
  RunMeasure m;
  for (auto _ : state)
    m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (scratchFolder() / "padded.sqlite").string()},
                    home);
  if (m.exitCode != 1) {
    state.SkipWithError("the padded file was not refused");
    return;
  }
  m.exitCode = 0;  // the refusal is the expected end
  record(state, m, state.range(0));
}
BENCHMARK(BM_PaddedMt940IsRefusedInBoundedMemory)
    ->Arg(int64_t(64) << 20)
    ->Arg(int64_t(512) << 20)
    ->Arg(int64_t(2) << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

namespace {

// A CAMT statement file of `bytes` bytes in a hostile shape: a statement whose
// entry text never ends ("text"), or elements nested without end ("nesting").
// Written in full, not as a hole: zeros would be refused at once as not XML.
std::filesystem::path hostileCamt(const std::string& shape, int64_t bytes) {
  const std::filesystem::path file = scratchFolder() / ("hostile-" + shape + "-" + std::to_string(bytes) + ".xml");
  if (std::filesystem::exists(file) && static_cast<int64_t>(std::filesystem::file_size(file)) == bytes) return file;
  std::string head =
      "<?xml version=\"1.0\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
      "<BkToCstmrStmt><Stmt><Id>S</Id><Ntry><Amt Ccy=\"EUR\">1.00</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt>";
  if (shape == "text") head += "<AddtlNtryInf>";
  return writeRepeated(file, head, shape == "text" ? "x" : "<a>", bytes - static_cast<int64_t>(head.size()), "")
             ? file
             : std::filesystem::path{};
}

}  // namespace

// A CAMT file of one endless text value, or of endless nesting, converted through
// the command line: refused where the value passes 1 MiB or the nesting 256 levels,
// so peak memory and time stay those of the file's first block at any size.
static void BM_HostileCamtIsRefusedInBoundedMemory(benchmark::State& state) {
  const std::string shape = state.range(1) == 0 ? "text" : "nesting";
  const std::filesystem::path input = hostileCamt(shape, state.range(0));
  if (input.empty()) {
    state.SkipWithError("the hostile file could not be written");
    return;
  }
  const std::filesystem::path home = scratchFolder() / "hostile-home";
  std::filesystem::create_directories(home);
  RunMeasure m;
  for (auto _ : state)
    m = runMeasured({TALLYMAR_EXE, input.string(), "-e", "DBASE", "-o", (scratchFolder() / "hostile.sqlite").string()},
                    home);
  std::filesystem::remove(input);  // gigabytes of scratch are not kept
  state.SetLabel(shape);
  if (m.exitCode != 1) {
    state.SkipWithError("the hostile file was not refused");
    return;
  }
  m.exitCode = 0;  // the refusal is the expected end
  record(state, m, state.range(0));
}
BENCHMARK(BM_HostileCamtIsRefusedInBoundedMemory)
    ->Args({int64_t(64) << 20, 0})
    ->Args({int64_t(64) << 20, 1})
    ->Args({int64_t(2) << 30, 0})
    ->Args({int64_t(2) << 30, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

namespace {

const char* kPainGroupHeader = "<GrpHdr><MsgId>M-1</MsgId><CreDtTm>2024-03-01T09:30:00</CreDtTm></GrpHdr>";

// A pain.001 (or with `debits` a pain.008) file of one payment whose creditor's name
// is `bytes` long: in pain.001 the creditor of the transfer, in pain.008 the creditor
// of the payment block.
std::filesystem::path longNamePain(bool debits, int64_t bytes) {
  const std::filesystem::path file = scratchFolder() / ("pain" + std::string(debits ? "008" : "001") + "-name-" +
                                                        std::to_string(bytes) + ".xml");
  const std::string message = debits ? "pain.008.001.02" : "pain.001.001.03";
  const std::string initiation = debits ? "CstmrDrctDbtInitn" : "CstmrCdtTrfInitn";
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:" +
                     message + "\"><" + initiation + ">" + kPainGroupHeader + "<PmtInf><PmtInfId>B-1</PmtInfId>";
  std::string tail;
  if (debits) {
    head += "<Cdtr><Nm>";
    tail = "</Nm></Cdtr><DrctDbtTxInf><PmtId><EndToEndId>E-1</EndToEndId></PmtId>"
           "<InstdAmt Ccy=\"EUR\">1.00</InstdAmt></DrctDbtTxInf>";
  } else {
    head += "<CdtTrfTxInf><PmtId><EndToEndId>E-1</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">1.00</InstdAmt></Amt>"
            "<Cdtr><Nm>";
    tail = "</Nm></Cdtr></CdtTrfTxInf>";
  }
  tail += "</PmtInf></" + initiation + "></Document>\n";
  if (std::filesystem::exists(file)) return file;
  return writeRepeated(file, head, "x", bytes, tail) ? file : std::filesystem::path{};
}

// A pain.001 file of `transfers` credit transfers, each to another creditor with a
// remittance text, in payment blocks of 1,000.
std::filesystem::path largePain(int64_t transfers) {
  const std::filesystem::path file = scratchFolder() / ("pain001-" + std::to_string(transfers) + ".xml");
  if (std::filesystem::exists(file)) return file;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return {};
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:"
               "pain.001.001.03\"><CstmrCdtTrfInitn>%s\n",
               kPainGroupHeader);
  for (int64_t i = 0; i < transfers; ++i) {
    if (i % 1000 == 0)
      std::fprintf(out,
                   "%s<PmtInf><PmtInfId>B-%lld</PmtInfId><PmtMtd>TRF</PmtMtd><DbtrAcct><Id><IBAN>NL91ABNA0417164300"
                   "</IBAN></Id></DbtrAcct><DbtrAgt><FinInstnId><BIC>ABNANL2A</BIC></FinInstnId></DbtrAgt>\n",
                   i == 0 ? "" : "</PmtInf>\n", static_cast<long long>(i / 1000));
    std::fprintf(out,
                 "<CdtTrfTxInf><PmtId><EndToEndId>E2E-%lld</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">%lld.%02d"
                 "</InstdAmt></Amt><CdtrAgt><FinInstnId><BIC>INGBNL2A</BIC></FinInstnId></CdtrAgt><Cdtr><Nm>Supplier "
                 "%lld B.V.</Nm><PstlAdr><AdrLine>Dorpsstraat %lld</AdrLine><AdrLine>1234 AB Ergens</AdrLine>"
                 "</PstlAdr></Cdtr><CdtrAcct><Id><IBAN>NL20INGB0001234567</IBAN></Id></CdtrAcct><RmtInf><Ustrd>"
                 "Invoice %lld</Ustrd></RmtInf></CdtTrfTxInf>\n",
                 static_cast<long long>(i), static_cast<long long>(i % 997 + 1), static_cast<int>(i % 100),
                 static_cast<long long>(i % 5000), static_cast<long long>(i % 300), static_cast<long long>(i));
  }
  std::fputs("</PmtInf></CstmrCdtTrfInitn></Document>\n", out);
  return std::fclose(out) == 0 ? file : std::filesystem::path{};
}

}  // namespace

// A pain.001 or pain.008 file whose creditor's name runs to 64 or 256 MiB, read by
// the window's import: refused where the name passes 1 MiB, naming it, so peak
// memory and time stay those of the file's first megabyte at any size.
static void BM_LongPainNameIsRefusedInBoundedMemory(benchmark::State& state) {
  const bool debits = state.range(0) == 8;
  const std::filesystem::path input = longNamePain(debits, state.range(1));
  if (input.empty()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  RunMeasure m;
  for (auto _ : state)
    m = readMeasured(debits ? tallymar::readers::Pain008Format() : tallymar::readers::Pain001Format(), input,
                     scratchFolder() / "pain-home", [](const tallymar::Outcome& outcome) {
                       return outcome.failed() && outcome.message.find("<Nm> tekst langer dan 1 MiB") != std::string::npos;
                     });
  std::filesystem::remove(input);  // hundreds of megabytes of scratch are not kept
  state.SetLabel(debits ? "pain.008" : "pain.001");
  state.counters["file_MiB"] = static_cast<double>(state.range(1)) / (1 << 20);
  record(state, m, 1);
}
BENCHMARK(BM_LongPainNameIsRefusedInBoundedMemory)
    ->ArgsProduct({{1, 8}, {int64_t(64) << 20, int64_t(256) << 20}})
    ->ArgNames({"pain", "bytes"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A pain.001 file of 10,000 to 1,000,000 ordinary credit transfers, read by the
// window's import: one payment is held at a time, so the peak memory stays flat
// while the file grows a hundredfold.
static void BM_LargePainIsReadInBoundedMemory(benchmark::State& state) {
  const std::filesystem::path input = largePain(state.range(0));
  if (input.empty()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  RunMeasure m;
  for (auto _ : state)
    m = readMeasured(tallymar::readers::Pain001Format(), input, scratchFolder() / "pain-home",
                     [](const tallymar::Outcome& outcome) { return outcome.done(); });
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(input)) / (1 << 20);
  record(state, m, state.range(0));
}
BENCHMARK(BM_LargePainIsReadInBoundedMemory)
    ->Apply(entryCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
