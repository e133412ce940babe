// The support windows and the option dialogs: the error report after a failed
// import of a broken statement, the MT940 reader's messages, the new-version
// notice, the about window (light and dark) and each option dialog.
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gui/hand_over.h"
#include "gui/options/option_windows.h"
#include "gui/status_bank.h"
#include "gui/support/support_windows.h"
#include "shots.h"
#include "store/job/job_context.h"
#include "store/program/modules.h"
#include "store/settings/settings.h"
#include "support/error_module.h"

namespace {

namespace fs = std::filesystem;

// Imports without any window of its own: what the job leaves is photographed after.
class QuietWindows : public tallymar::gui::ProgramWindows {
 public:
  std::string readerMessages;
  void ShowReaderMessages(QWidget*) override { readerMessages = CAMTMT940::sERROR.get(); }
  void ShowErrorReport(QWidget*) override {}
};

// A bank's CAMT.053 file cut off in its second entry, as a broken download is.
const char* kBrokenCamt = R"(<?xml version="1.0" encoding="UTF-8"?>
<Document xmlns="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02">
  <BkToCstmrStmt>
    <GrpHdr><MsgId>053D2024-03-01T08:00:00</MsgId><CreDtTm>2024-03-01T08:00:00</CreDtTm></GrpHdr>
    <Stmt>
      <Id>0417164300-2024-03-01</Id>
      <ElctrncSeqNb>61</ElctrncSeqNb>
      <Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>
      <Bal><Tp><CdOrPrtry><Cd>PRCD</Cd></CdOrPrtry></Tp><Amt Ccy="EUR">2380.15</Amt>
        <CdtDbtInd>CRDT</CdtDbtInd><Dt><Dt>2024-02-29</Dt></Dt></Bal>
      <Ntry>
        <Amt Ccy="EUR">129.95</Amt><CdtDbtInd>DBIT</CdtDbtInd>
        <BookgDt><Dt>2024-03-01</Dt></BookgDt><ValDt><Dt>2024-03-01</Dt></ValDt>
        <NtryDtls><TxDtls><RltdPties><Cdtr><Nm>Energie Direct BV</Nm></Cdtr></RltdPties>
          <RmtInf><Ustrd>Termijnbedrag maart 2024 klantnr 5512093</Ustrd></RmtInf></TxDtls></NtryDtls>
      </Ntry>
      <Ntry>
        <Amt Ccy="EUR">2450.00</Amt><CdtDbtInd>CRDT</CdtDbtInd>
        <BookgDt><Dt>2024-03-01</Dt></BookgDt>
        <NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Bakkerij de Vries</Nm></Dbtr>
          <RmtInf><Ustrd>Salaris februari</Ustrd></RmtInf></TxDtls></NtryDtls>
)";

// An ING MT940 file whose second entry carries an amount without its decimal comma.
const char* kBrokenMt940 =
    ":20:INGEB00000001\r\n:25:NL69INGB0123456789EUR\r\n:28C:00042\r\n:60F:C240301EUR1523,40\r\n"
    ":61:2403010301D45,10NDDTNONREF//ING0001\r\n:86:/EREF/20240301-5512//MARF/KLANT-99//CSID/NL98ZZZ99999"
    "9999/REMI/USTD//Abonnement maart/\r\n"
    ":61:2403010301C125000NTRFNONREF//ING0002\r\n:86:/NAME/J. de Boer/REMI/USTD//Terugbetaling/\r\n"
    ":62F:C240301EUR1478,30\r\n-\r\n";

// The same file as the bank meant it: it reads, but beside a refused file of the
// same import it is not kept either.
const char* kGoodMt940 =
    ":20:INGEB00000001\r\n:25:NL69INGB0123456789EUR\r\n:28C:00042\r\n:60F:C240301EUR1523,40\r\n"
    ":61:2403010301D45,10NDDTNONREF//ING0001\r\n:86:/EREF/20240301-5512//MARF/KLANT-99//CSID/NL98ZZZ99999"
    "9999/REMI/USTD//Abonnement maart/\r\n"
    ":61:2403010301C1250,00NTRFNONREF//ING0002\r\n:86:/NAME/J. de Boer/REMI/USTD//Terugbetaling/\r\n"
    ":62F:C240301EUR2728,30\r\n-\r\n";

fs::path writeInput(const fs::path& folder, const char* name, const char* bytes) {
  fs::path file = folder / name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

void runImport(QuietWindows& windows, QWidget* mainWindow, const std::vector<fs::path>& files) {
  tallymar::gui::PrepareInteractiveJob(mainWindow, "READ", files, "");
  tallymar::gui::StatusBANK job(windows, mainWindow);
  QEventLoop loop;
  QObject::connect(&job, &QDialog::finished, &loop, &QEventLoop::quit);
  job.open();
  if (job.isVisible()) loop.exec();
}

template <typename W>
bool shootWindow(W& window, const QString& name) {
  window.show();
  const bool ok = shots::shoot(&window, name);
  window.close();
  return ok;
}

bool shootSupport(const shots::Inputs& in) {
  bool ok = true;
  const fs::path folder = in.statement.parent_path();
  shots::Session s;
  s.window->BBtaal->click();  // English, as most bookkeepers abroad would run it
  QWidget* main = s.window.get();
  tallymar::gui::Desktop desktop;

  QuietWindows quiet;
  runImport(quiet, main, {writeInput(folder, "ABN AMRO afschrift maart.xml", kBrokenCamt)});
  {
    tallymar::gui::WindowSHOWerror report(desktop, main);
    ok &= shootWindow(report, "support_error_report");
  }
  // An import of two files, the second refused: neither is kept, and the report says so.
  runImport(quiet, main,
            {writeInput(folder, "ING maart.sta", kGoodMt940), writeInput(folder, "ABN AMRO afschrift maart.xml", kBrokenCamt)});
  {
    tallymar::gui::WindowSHOWerror report(desktop, main);
    ok &= shootWindow(report, "support_error_report_several_files");
  }
  // An export that the disk stopped at its 1,234th entry.
  ErrorModule::ResetERROR();
  tallymar::CurrentJob().progress(1234);
  ErrorModule::AddFailure("WRITE", "20", "export maart.sta",
                          ErrorModule::ExportFailure(28, "No space left on device", /*output=*/true));
  tallymar::CurrentJob().progress(0);
  {
    tallymar::gui::WindowSHOWerror report(desktop, main);
    ok &= shootWindow(report, "support_error_report_export");
  }
  runImport(quiet, main, {writeInput(folder, "ING maart.sta", kBrokenMt940)});
  // A refused file leaves its messages behind even when the job window does not show them.
  if (quiet.readerMessages.empty()) quiet.readerMessages = CAMTMT940::sERROR.get();
  CAMTMT940::sERROR = quiet.readerMessages;
  {
    tallymar::gui::WindowError messages(main);
    ok &= shootWindow(messages, "support_reader_messages");
  }
  CAMTMT940::sERROR = std::string();

  RIVIruFUNCT::sUpdate = std::string(
      "Tallymar 1.7 is out!\r\n\r\n- Reads CAMT.052 and CAMT.054 from every Dutch bank\r\n"
      "- Faster export to Excel\r\n- A daily balance chart per account\r\n\r\n"
      "Free for every user of version 1.x.");
  s.windows->ShowNewVersionNotice(main);
  if (auto* notice = tallymar::gui::OpenNewVersionNotice()) {
    ok &= shots::shoot(notice, "support_new_version");
    notice->close();
  }
  s.windows->ShowAbout(main);
  if (auto* about = tallymar::gui::OpenAboutWindow()) {
    ok &= shots::shoot(about, "support_about");
    about->close();
  }

  RIVIruFUNCT::SetALGEMEEN("AFSCHRNR", "00042");
  RIVIruFUNCT::SetALGEMEEN("AFSCHRNRTYPE", "A");
  {
    tallymar::gui::WindowsAfschriftnrINST numbering(main);
    ok &= shootWindow(numbering, "options_statement_number");
  }
  {
    tallymar::gui::WindowSTRUCUNST question(main);
    ok &= shootWindow(question, "options_structured");
  }
  {
    tallymar::gui::WindowShowExtraInfo extra(
        main, "Fiscaalnummer : 123456782|jaar : 2023|Aanslagnummer: 1234.56.789.H.36|Status: definitief|"
              "Volgnummer :01|Periode: 2023");
    ok &= shootWindow(extra, "options_extra_information");
  }
  {
    tallymar::gui::WindowDoubleTRANsettings duplicates(desktop, main);
    ok &= shootWindow(duplicates, "options_duplicate_search");
  }
  {
    QApplication::setPalette(shots::darkPalette());
    tallymar::gui::info about(desktop, main);
    ok &= shootWindow(about, "support_about_dark");
  }
  return ok;
}

const shots::Register reg("support", shootSupport);

}  // namespace
