// What each bank variant of the CAMT.053 export writes, one row per variant.
#include "writers/camt/camt_variants.h"

#include <iterator>

namespace tallymar::camt {

namespace {

// Pairs a variant number with its complete layout, held by value, so that layoutOf can hand out a
// reference straight into the table.
struct VariantRow {
  BankVariant variant;
  VariantLayout layout;
};

// A field that a row leaves out takes its default from VariantLayout, so changing a default in the
// header changes each row that is silent about it. For example, kSwissSps17 does not name
// servicerReferenceDigits and gets 0, which means no <AcctSvcrRef>, while kSwissSps20 sets 16.
// Designated initializers must follow the order in which the struct declares its fields, or the
// table does not compile. The texts are views of string literals, which live as long as the
// program.
constexpr VariantRow kVariants[] = {
    {BankVariant::kIng,
     {.declaration = Declaration::kApostrophes,
      .identification = Identification::kIng,
      .period = true,
      .accountTypeCode = true,
      .servicer = true,
      .servicerBic = "INGBNL2A",
      .openingBooked = true,
      .closingAvailable = true,
      .forwardAvailable = 2,
      .summary = true,
      .entryReferenceDigits = 27,
      .servicerReferenceDigits = 32,
      .domainCode = "PMNT",
      .subFamilyCode = "ESCT",
      .proprietaryCode = "00100",
      .proprietaryIssuer = "ING Group",
      .detailsEnd = DetailsEnd::kRemittance}},
    {BankVariant::kAbnAmro,
     {.identification = Identification::kAccountTail,
      .pagination = true,
      .sequence = {"ElctrncSeqNb", "0000000000000", 5},
      .servicer = true,
      .servicerBic = "ABNANL2A",
      .servicerReferenceDigits = 19,
      .domainCode = "PMNT",
      .subFamilyCode = "ESCT",
      .proprietaryCode = "N654",
      .proprietaryIssuer = "ABNAMRO",
      .detailsEnd = DetailsEnd::kRemittance}},
    {BankVariant::kRabobank,
     {.identification = Identification::kFixedCounter,
      .sequence = {"ElctrncSeqNb", "", 5},
      .accountName = AccountName::kName,
      .openingBooked = true,
      .closingAvailable = true,
      .forwardAvailable = 1,
      .summary = true,
      .summaryPerBankCode = true,
      .servicerReferenceDigits = 9,
      .servicerReferenceSuffix = ":CI000DI",
      .domainCode = "PMNT",
      .subFamilyCode = "ESCT",
      .proprietaryCode = "501",
      .proprietaryIssuer = "RABOBANK",
      .detailsEnd = DetailsEnd::kRemittance}},
    {BankVariant::kSwissSps17,
     {.document = DocumentForm::kCamt04,
      .identification = Identification::kDateAndTime,
      .pagination = true,
      .groupAdditionalInfo = "SPS/1.7/PROD",
      .sequence = {"ElctrncSeqNb", "", 3},
      .period = true,
      .accountName = AccountName::kOwnerName,
      .previousClosing = false,
      .openingBooked = true,
      .closingAvailable = true,
      .forwardAvailable = 1,
      .entryReferenceDigits = 17,
      .reversalIndicator = true,
      .domainCode = "PMNT",
      .subFamilyCode = "AUTT",
      .detailsEnd = DetailsEnd::kAmountAndDirection}},
    {BankVariant::kSnsAsn,
     {.declaration = Declaration::kStandalone,
      .document = DocumentForm::kCamt02Short,
      .identification = Identification::kAccount,
      .sequence = {"ElctrncSeqNb", "1", 0},
      .servicer = true,
      .previousClosing = false,
      .openingBooked = true,
      .entryReferenceDigits = 19,
      .domain = false,
      .proprietaryCode = "Overschrijving",
      .proprietaryIssuer = "REGIOBANK",
      .detailsEnd = DetailsEnd::kRemittance}},
    {BankVariant::kTriodos,
     {.declaration = Declaration::kStandalone,
      .document = DocumentForm::kCamt02Short,
      .identification = Identification::kTriodosMinute,
      .sequence = {"LglSeqNb", "1", 0},
      .period = true,
      .accountName = AccountName::kName,
      .servicer = true,
      .openingBooked = true,
      .entryReferenceDigits = 27,
      .subFamilyCode = "ESCT",
      .proprietaryCode = "ET",
      .detailsEnd = DetailsEnd::kAdditionalTransaction,
      .additionalEntryInfo = false}},
    {BankVariant::kSwissSps20,
     {.document = DocumentForm::kCamt08WithSchemaFile,
      .identification = Identification::kDateAndTime,
      .pagination = true,
      .groupAdditionalInfo = "SPS/2.0/PROD",
      .sequence = {"ElctrncSeqNb", "", 3},
      .period = true,
      .accountName = AccountName::kOwnerName,
      .previousClosing = false,
      .openingBooked = true,
      .closingAvailable = true,
      .forwardAvailable = 1,
      .entryReferenceDigits = 17,
      .reversalIndicator = true,
      .statusAsCode = true,
      .servicerReferenceDigits = 16,
      .domainCode = "PMNT",
      .subFamilyCode = "AUTT",
      .relatedParties = false,
      .detailsEnd = DetailsEnd::kAmountAndDirection}},
    {BankVariant::kNoBankChosen, {.accountTypeCode = true, .summary = true, .storedEntryReference = true}},
};

// Every field at its default. It stands at namespace scope because layoutOf returns a reference to
// it, which must outlive the call. It is not the same as the kNoBankChosen row, which adds the
// account type code, the summary and the stored entry reference.
constexpr VariantLayout kGeneral{};

// One row per variant: a second row for a number would never be read.
constexpr bool eachVariantOnce() {
  // Starting j at i + 1 compares each pair once and no row with itself: 28 comparisons for eight
  // rows.
  for (size_t i = 0; i < std::size(kVariants); ++i)
    for (size_t j = i + 1; j < std::size(kVariants); ++j)
      if (kVariants[i].variant == kVariants[j].variant) return false;
  return true;
}
// Checked while compiling, so a duplicate number stops the build. It does not check that each
// BankVariant has a row: an enumerator added without one compiles and gets kGeneral.
static_assert(eachVariantOnce());

}  // namespace

// Takes the plain number rather than the enum, so a caller can pass a stored setting unchecked.
// The reference stays valid for the whole run of the program.
const VariantLayout& layoutOf(int64_t variant) {
  // The row must be bound by reference: with a copy, the returned layout would die with the loop
  // variable.
  for (const VariantRow& row : kVariants)
    if (static_cast<int64_t>(row.variant) == variant) return row.layout;
  // An unknown number is no error. 66 stops at the seventh row, whereas 6 passes all eight and
  // ends here.
  return kGeneral;
}

}  // namespace tallymar::camt
