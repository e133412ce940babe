#pragma once
// The bank variants of the CAMT.053 export and what each one writes. Every choice
// the export makes by bank reads the variant's row in one table (camt_variants.cpp);
// no part of the writer compares variant numbers.
#include <cstdint>
#include <string_view>

namespace tallymar::camt {

// The variants with forms of their own, by the number the setting, the menu and the
// job keep. 6 (ABN AMRO with structured descriptions, which only the MT940 export
// tells apart from 2) and every number not named here write the general forms.
enum class BankVariant : int64_t {
  kIng = 1,
  kAbnAmro = 2,
  kRabobank = 3,
  kSwissSps17 = 4,  // Swiss Payment Standards 1.7
  kSnsAsn = 5,
  kTriodos = 7,
  kSwissSps20 = 66,    // Swiss Payment Standards 2.0
  kNoBankChosen = 99,  // no bank chosen yet (the settings not read): identifications as stored
};

// The form of the XML declaration.
enum class Declaration {
  kPlain,        // version and encoding between double quotes
  kApostrophes,  // the same between apostrophes
  kStandalone,   // double quotes, declared standalone
};

// The message version and the attributes of the Document element.
enum class DocumentForm {
  kCamt02WithXsd,         // camt.053.001.02, the xsd prefix declared, the schema file named
  kCamt02Short,           // camt.053.001.02, namespace and schema location only
  kCamt04,                // camt.053.001.04
  kCamt08WithSchemaFile,  // camt.053.001.08, with the location of a local schema file
};

// How the message and its statements are identified.
enum class Identification {
  kStored,         // as the rows were imported; the run's date and time where none is stored
  kIng,            // message: run date, "0000000_", date and time, "000"; statement: date and time, "0130000001"
  kAccountTail,    // the last ten characters of the account, ".", the run date
  kAccount,        // the whole account, ".", the run date
  kFixedCounter,   // message: one constant; statement: a constant and the statement's ordinal
  kDateAndTime,    // the run's date and time, "000000000"
  kTriodosMinute,  // the run's date and time to the minute: "TRIODOS/NL/" ... "0", and ... "0/1"
};

// The sequence number each statement carries after its identification.
struct SequenceNumber {
  std::string_view element = {};  // "ElctrncSeqNb" or "LglSeqNb"; empty: none is written
  std::string_view fixed = {};    // written first
  int ordinalDigits = 0;          // then the statement's ordinal in this many digits; 0: not at all
};

// The owner's name in the account block.
enum class AccountName {
  kNone,
  kName,       // <Nm> directly in the account
  kOwnerName,  // <Ownr><Nm>
};

// What closes the transaction details after the related parties.
enum class DetailsEnd {
  kNothing,
  kRemittance,             // <RmtInf><Ustrd> with the remittance text, when there is one
  kAmountAndDirection,     // the entry's amount and direction once more
  kAdditionalTransaction,  // <AddtlTxInf> with the remittance text, when there is one
};

// What one bank variant writes. The defaults are the general forms: a row of the
// table names only where its bank differs.
struct VariantLayout {
  // Document and group header.
  Declaration declaration = Declaration::kPlain;
  DocumentForm document = DocumentForm::kCamt02WithXsd;
  Identification identification = Identification::kStored;
  bool pagination = false;                    // <MsgPgntn>: one page, the last
  std::string_view groupAdditionalInfo = {};  // <AddtlInf> of the group header; empty: none

  // Statement head and account.
  SequenceNumber sequence = {};
  bool period = false;           // <FrToDt>
  bool accountTypeCode = false;  // <Tp><Cd>CACC</Cd></Tp>
  AccountName accountName = AccountName::kNone;
  bool servicer = false;              // <Svcr> with the bank's BIC
  std::string_view servicerBic = {};  // the bank's own BIC; empty: looked up by the account

  // Balances and transaction summary.
  bool previousClosing = true;      // PRCD
  bool openingBooked = false;       // OPBD
  bool closingAvailable = false;    // CLAV
  int forwardAvailable = 0;         // FWAV blocks
  bool summary = false;             // <TxsSummry>
  bool summaryPerBankCode = false;  // its totals per bank transaction code too (the codes below)

  // Entry head.
  int entryReferenceDigits = 0;                   // <NtryRef>: the entry's number in this many digits; 0: none
  bool storedEntryReference = false;              // <NtryRef>: the stored reference, where there is one
  bool reversalIndicator = false;                 // <RvslInd>false</RvslInd>
  bool statusAsCode = false;                      // <Sts><Cd>BOOK</Cd></Sts> rather than <Sts>BOOK</Sts>
  int servicerReferenceDigits = 0;                // <AcctSvcrRef>: the entry's number in this many digits; 0: none
  std::string_view servicerReferenceSuffix = {};  // written after that number

  // Bank transaction code.
  bool domain = true;                // <Domn>, when its three codes are known
  std::string_view domainCode = {};  // empty: the stored domain
  // Empty: the stored family and sub-family. Otherwise the family follows the
  // entry's direction (ICDT, RCDT) and this is its sub-family.
  std::string_view subFamilyCode = {};
  std::string_view proprietaryCode = {};    // <Prtry><Cd>; empty: no <Prtry>
  std::string_view proprietaryIssuer = {};  // its <Issr>; empty: none

  // Entry details.
  bool relatedParties = true;  // <RltdPties> and <RltdAgts>
  DetailsEnd detailsEnd = DetailsEnd::kNothing;
  bool additionalEntryInfo = true;  // <AddtlNtryInf>
};

// The layout of `variant`: its own row, or the general forms for a number without one.
const VariantLayout& layoutOf(int64_t variant);

}  // namespace tallymar::camt
