#pragma once
// The element grammar of the CAMT reader: which element names it knows and, for
// each place in a document, which child elements are containers it follows and
// which are the leaves whose text it stores. Pure functions over small enums, so
// the grammar can be checked as a table without a parser or a data set.
#include <cstdint>
#include <string_view>

namespace tallymar::camt {

// ---- element names ----

enum class Tok : uint8_t {
  Other, Document, BkToCstmrStmt, BkToCstmrAcctRpt, BkToCstmrDbtCdtNtfctn, GrpHdr, MsgId, CreDtTm, MsgRcpt, Nm,
  Stmt, Rpt, Ntfctn, Id, ElctrncSeqNb, Acct, IBAN, Othr, Ccy, Svcr, FinInstnId, BIC, BICFI, Bal, Tp, CdOrPrtry,
  Cd, Amt, CdtDbtInd, Dt, DtTm, TxsSummry, TtlNtries, NbOfNtries, Ntry, NtryRef, AddtlNtryInf, BookgDt, ValDt,
  BkTxCd, Domn, Fmly, SubFmlyCd, Prtry, Issr, NtryDtls, Btch, PmtInfId, NbOfTxs, TtlAmt, TxDtls, AddtlTxInf, Refs,
  AcctSvcrRef, EndToEndId, MndtId, AmtDtls, InstdAmt, TxAmt, CntrValAmt, AnncdPstngAmt, CcyXchg, SrcCcy, TrgtCcy,
  UnitCcy, XchgRate, PrtryAmt, RltdPties, Dbtr, Cdtr, Pty, PstlAdr, Ctry, AdrLine, OrgId, PrvtId, BICOrBEI,
  DbtrAcct, CdtrAcct, UltmtDbtr, InitgPty, RltdAgts, CdtrAgt, DbtrAgt, RmtInf, Ustrd, Strd, CdtrRefInf, Ref,
  AddtlRmtInf, PrtryAcct, Sts, FrToDt, FrDtTm, ToDtTm
};

// The element with this local name (no namespace prefix), ignoring letter case;
// Tok::Other for a name the reader does not know.
Tok tokenOf(std::string_view localName);

// ---- where an element stands ----

// The containers the mapping knows. Everything below an element that is not one
// of them (or below a leaf) is Ignored, so a leaf is only taken at its own place:
// the entry's amount is Ntry/Amt, never the Amt of its charges or interest.
enum class Ctx : uint8_t {
  Root, Document, Message, GrpHdr, MsgRcpt, Stmt, FrToDt, Acct, AcctId, AcctOthr, AcctSvcr, AcctSvcrFin, Bal, BalTp,
  BalCdOrPrtry, BalDt, TxsSummry, TtlNtries, Ntry, NtrySts, BookgDt, ValDt, BkTxCd, Domn, Fmly, BkPrtry, NtryDtls, Btch,
  TxDtls, Refs, AmtDtls, InstdAmt, TxAmt, CntrValAmt, AmtOther, CcyXchg, PrtryAmt, RltdPties, Party, PartyAdr, PartyId, PartyOrgId,
  PartyAcct, PartyAcctId, PartyAcctOthr, UltmtDbtr, InitgPty, RltdPrtry, RltdPrtryPty, RltdPrtryPtyId,
  RltdPrtryIdKind, RltdPrtryOthr, RltdAgts, Agent, AgentFin, RmtInf, Strd, CdtrRefInf, Leaf, Ignored
};

// The leaves whose text is stored, each at one place.
enum class Leaf : uint8_t {
  None, GrpMsgId, GrpCreDtTm, GrpNm, StmtId, StmtSeqNb, StmtCreDtTm, StmtFrom, StmtTo, StmtAccount, StmtCcy, StmtBIC,
  BalAmt,
  BalCdtDbtInd, BalTp, BalPrtry, BalDate, BalDateTime, TotalEntries, NtryRef, NtryAcctSvcrRef, NtryAmt, NtryCdtDbtInd,
  NtrySts,
  DetailCdtDbtInd, AddtlNtryInf,
  BookgDate, BookgDateTime, ValDate, ValDateTime, DomnCd, FmlyCd, SubFmlyCd, PrtryCd, PrtryIssr, BtchPmtInfId,
  BtchNbOfTxs, BtchTtlAmt, BtchCdtDbtInd, AddtlTxInf, RefsMsgId, RefsAcctSvcrRef, RefsEndToEndId, RefsMndtId,
  InstructedAmount, DetailAmount, CounterValue, OtherDetailAmount, SrcCcy, TrgtCcy, UnitCcy, XchgRate, PrtryAmtTp, PartyNm, PartyCtry, PartyAdrLine,
  PartyBIC, AgentBIC, PartyAccount, UltmtNm, InitgPtyNm, RltdPrtryTp, PrvtId, Ustrd, RmtInfRef, AddtlRmtInf
};

struct Node {
  Ctx ctx = Ctx::Ignored;
  Leaf leaf = Leaf::None;
};

constexpr Node container(Ctx c) { return Node{c, Leaf::None}; }
constexpr Node leaf(Leaf l) { return Node{Ctx::Leaf, l}; }

// Where the child `t` of an element at `parent` stands: a container, a leaf, or
// Ignored (with everything below it).
Node childOf(Ctx parent, Tok t);

}  // namespace tallymar::camt
