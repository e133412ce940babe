// The element grammar as a table: a path of element names from the document root
// leads to the leaf it stores, or to nothing when the path is not one the reader
// follows (an amount is only taken at its own place).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/camt/camt_grammar.h"

using namespace tallymar::camt;

namespace {

// Where the path ends: its node after walking from the root.
Node walk(const std::vector<std::string>& path) {
  Node node{Ctx::Root, Leaf::None};
  for (const std::string& name : path) {
    if (node.ctx == Ctx::Leaf || node.ctx == Ctx::Ignored) return Node{Ctx::Ignored, Leaf::None};
    node = childOf(node.ctx, tokenOf(name));
  }
  return node;
}

}  // namespace

TEST(CamtGrammar, PathsLeadToTheirLeaves) {
  const std::vector<std::string> stmt = {"Document", "BkToCstmrStmt", "Stmt"};
  auto at = [&](std::vector<std::string> rest) {
    std::vector<std::string> path = stmt;
    path.insert(path.end(), rest.begin(), rest.end());
    return path;
  };
  struct Case {
    std::vector<std::string> path;
    Leaf leaf;  // Leaf::None: not a leaf that is stored
  };
  const Case cases[] = {
      {at({"Acct", "Ccy"}), Leaf::StmtCcy},
      {at({"Acct", "Id", "IBAN"}), Leaf::StmtAccount},
      {at({"Bal", "Amt"}), Leaf::BalAmt},
      {at({"Bal", "Tp", "CdOrPrtry", "Cd"}), Leaf::BalTp},
      {at({"Bal", "Tp", "CdOrPrtry", "Prtry"}), Leaf::BalPrtry},
      {at({"FrToDt", "FrDtTm"}), Leaf::StmtFrom},
      {at({"FrToDt", "ToDtTm"}), Leaf::StmtTo},
      {at({"Ntry", "Amt"}), Leaf::NtryAmt},
      {at({"Ntry", "CdtDbtInd"}), Leaf::NtryCdtDbtInd},
      {at({"Ntry", "AddtlNtryInf"}), Leaf::AddtlNtryInf},
      {at({"Ntry", "NtryDtls", "TxDtls", "CdtDbtInd"}), Leaf::DetailCdtDbtInd},
      {at({"Ntry", "NtryDtls", "TxDtls", "Amt"}), Leaf::DetailAmount},
      {at({"Ntry", "NtryDtls", "TxDtls", "AmtDtls", "TxAmt", "Amt"}), Leaf::DetailAmount},
      {at({"Ntry", "NtryDtls", "TxDtls", "AmtDtls", "CntrValAmt", "Amt"}), Leaf::CounterValue},
      {at({"Ntry", "NtryDtls", "TxDtls", "AmtDtls", "AnncdPstngAmt", "Amt"}), Leaf::OtherDetailAmount},
      {at({"Ntry", "Sts", "Cd"}), Leaf::NtrySts},
      {at({"Ntry", "NtryDtls", "TxDtls", "RltdAgts", "DbtrAgt", "FinInstnId", "BICFI"}), Leaf::AgentBIC},
      {at({"Ntry", "NtryDtls", "TxDtls", "RltdPties", "Dbtr", "Id", "OrgId", "BICOrBEI"}), Leaf::PartyBIC},
      {at({"Ntry", "NtryDtls", "TxDtls", "AmtDtls", "InstdAmt", "Amt"}), Leaf::InstructedAmount},
      {at({"Ntry", "NtryDtls", "Btch", "TtlAmt"}), Leaf::BtchTtlAmt},
      {at({"Ntry", "NtryDtls", "Btch", "CdtDbtInd"}), Leaf::BtchCdtDbtInd},
      // Names ignore letter case; version .001.01 names the message with a suffix.
      {{"document", "BkToCstmrStmtV01", "STMT", "ntry", "amt"}, Leaf::NtryAmt},
      {{"Document", "BkToCstmrDbtCdtNtfctn", "Ntfctn", "Ntry", "Amt"}, Leaf::NtryAmt},
      // Amounts elsewhere are not the entry's: charges, interest, availability.
      {at({"Ntry", "Chrgs", "Amt"}), Leaf::None},
      {at({"Ntry", "Intrst", "Amt"}), Leaf::None},
      {at({"Bal", "Avlbty", "Amt"}), Leaf::None},
      {at({"Ntry", "Amt", "Amt"}), Leaf::None},  // nothing below a leaf
      {{"Stmt", "Ntry", "Amt"}, Leaf::None},      // not under a Document
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& part : c.path) name += "/" + part;
    SCOPED_TRACE(name);
    const Node node = walk(c.path);
    if (c.leaf == Leaf::None) {
      EXPECT_NE(node.ctx, Ctx::Leaf);
    } else {
      EXPECT_EQ(node.ctx, Ctx::Leaf);
      EXPECT_EQ(node.leaf, c.leaf);
    }
  }
}
