/*
 * Decides what each XML element of a CAMT file means, in two steps. tokenOf turns a local name
 * into a token through a fixed hash table, and childOf combines that token with the parent's
 * context to give either a container, whose context serves for its own children, or a leaf naming
 * the value to keep. Neither function keeps state between calls, so the caller has to track the
 * current context, starting from Ctx::Root. Whatever is not recognised becomes Ignored, together
 * with everything beneath it.
 */
#include "readers/camt/camt_grammar.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>


namespace tallymar::camt {

namespace {

// Element names, looked up ignoring case in a small open-addressing table: this
// runs for every element of files with millions of them.
class TokenTable {
 public:
  TokenTable() {
    // No entry may map to Tok::Other, since that value marks a free slot: such an entry would look
    // empty and could be overwritten by a later one. A name listed twice is not detected; the
    // first entry would win, as find meets it first.
    static const std::pair<const char*, Tok> names[] = {
        {"Document", Tok::Document}, {"BkToCstmrStmt", Tok::BkToCstmrStmt},
        {"BkToCstmrAcctRpt", Tok::BkToCstmrAcctRpt}, {"BkToCstmrDbtCdtNtfctn", Tok::BkToCstmrDbtCdtNtfctn},
        // Version .001.01 of the three messages names them with a suffix.
        {"BkToCstmrStmtV01", Tok::BkToCstmrStmt}, {"BkToCstmrAcctRptV01", Tok::BkToCstmrAcctRpt},
        {"BkToCstmrDbtCdtNtfctnV01", Tok::BkToCstmrDbtCdtNtfctn}, {"PrtryAcct", Tok::PrtryAcct},
        {"GrpHdr", Tok::GrpHdr}, {"MsgId", Tok::MsgId}, {"CreDtTm", Tok::CreDtTm}, {"MsgRcpt", Tok::MsgRcpt},
        {"Nm", Tok::Nm}, {"Stmt", Tok::Stmt}, {"Rpt", Tok::Rpt}, {"Ntfctn", Tok::Ntfctn}, {"Id", Tok::Id},
        {"ElctrncSeqNb", Tok::ElctrncSeqNb}, {"Acct", Tok::Acct}, {"IBAN", Tok::IBAN}, {"Othr", Tok::Othr},
        {"Ccy", Tok::Ccy}, {"Svcr", Tok::Svcr}, {"FinInstnId", Tok::FinInstnId}, {"BIC", Tok::BIC},
        {"BICFI", Tok::BICFI}, {"Bal", Tok::Bal}, {"Tp", Tok::Tp}, {"CdOrPrtry", Tok::CdOrPrtry}, {"Cd", Tok::Cd},
        {"Amt", Tok::Amt}, {"CdtDbtInd", Tok::CdtDbtInd}, {"Dt", Tok::Dt}, {"DtTm", Tok::DtTm},
        {"TxsSummry", Tok::TxsSummry}, {"TtlNtries", Tok::TtlNtries}, {"NbOfNtries", Tok::NbOfNtries},
        {"Ntry", Tok::Ntry}, {"NtryRef", Tok::NtryRef}, {"AddtlNtryInf", Tok::AddtlNtryInf},
        {"BookgDt", Tok::BookgDt}, {"ValDt", Tok::ValDt}, {"BkTxCd", Tok::BkTxCd}, {"Domn", Tok::Domn},
        {"Fmly", Tok::Fmly}, {"SubFmlyCd", Tok::SubFmlyCd}, {"Prtry", Tok::Prtry}, {"Issr", Tok::Issr},
        {"NtryDtls", Tok::NtryDtls}, {"Btch", Tok::Btch}, {"PmtInfId", Tok::PmtInfId}, {"NbOfTxs", Tok::NbOfTxs},
        {"TtlAmt", Tok::TtlAmt}, {"TxDtls", Tok::TxDtls}, {"AddtlTxInf", Tok::AddtlTxInf}, {"Refs", Tok::Refs},
        {"AcctSvcrRef", Tok::AcctSvcrRef}, {"EndToEndId", Tok::EndToEndId}, {"MndtId", Tok::MndtId},
        {"AmtDtls", Tok::AmtDtls}, {"InstdAmt", Tok::InstdAmt}, {"TxAmt", Tok::TxAmt},
        {"CntrValAmt", Tok::CntrValAmt}, {"AnncdPstngAmt", Tok::AnncdPstngAmt}, {"CcyXchg", Tok::CcyXchg},
        {"SrcCcy", Tok::SrcCcy}, {"TrgtCcy", Tok::TrgtCcy}, {"UnitCcy", Tok::UnitCcy}, {"XchgRate", Tok::XchgRate},
        {"PrtryAmt", Tok::PrtryAmt}, {"RltdPties", Tok::RltdPties}, {"Dbtr", Tok::Dbtr}, {"Cdtr", Tok::Cdtr},
        {"Pty", Tok::Pty}, {"PstlAdr", Tok::PstlAdr}, {"Ctry", Tok::Ctry}, {"AdrLine", Tok::AdrLine},
        {"OrgId", Tok::OrgId}, {"PrvtId", Tok::PrvtId}, {"BICOrBEI", Tok::BICOrBEI}, {"DbtrAcct", Tok::DbtrAcct},
        {"CdtrAcct", Tok::CdtrAcct}, {"UltmtDbtr", Tok::UltmtDbtr}, {"InitgPty", Tok::InitgPty},
        {"RltdAgts", Tok::RltdAgts}, {"CdtrAgt", Tok::CdtrAgt}, {"DbtrAgt", Tok::DbtrAgt}, {"RmtInf", Tok::RmtInf},
        {"Ustrd", Tok::Ustrd}, {"Strd", Tok::Strd}, {"CdtrRefInf", Tok::CdtrRefInf}, {"Ref", Tok::Ref},
        {"AddtlRmtInf", Tok::AddtlRmtInf}, {"Sts", Tok::Sts}, {"FrToDt", Tok::FrToDt}, {"FrDtTm", Tok::FrDtTm},
        {"ToDtTm", Tok::ToDtTm}};
    for (const auto& [name, tok] : names) {
      // Linear probing: a taken slot sends the name to the next one, wrapping from 255 to 0. find
      // walks the same path, so both must use the same slot function and step.
      size_t i = slot(name);
      while (slots_[i].tok != Tok::Other) i = (i + 1) & kMask;
      slots_[i] = {name, tok};
    }
  }

  Tok find(std::string_view name) const {
    // slot reads the first, last and middle characters, so an empty name must be turned away
    // before it is hashed.
    if (name.empty()) return Tok::Other;
    for (size_t i = slot(name);; i = (i + 1) & kMask) {
      const Slot& s = slots_[i];
      // A free slot ends the search, because insertion would have used it. This holds only as long
      // as nothing is ever removed from the table, and the loop ends only because free slots
      // remain.
      if (s.tok == Tok::Other) return Tok::Other;
      // The lengths must match before either comparison runs, as both read as many bytes from the
      // known name as from the given one. The exact comparison goes first, and the slower one is
      // needed only for other letter case or a colliding name.
      if (s.name.size() == name.size() && (sameBytes(s.name, name) || sameLetters(s.name, name))) return s.tok;
    }
  }

 private:
  // The size must be a power of two for the mask to work as a remainder. The names fill less than
  // half of the slots, which keeps probes short; it must stay above their number.
  static constexpr size_t kSize = 256, kMask = kSize - 1;
  struct Slot {
    // A view without a copy: it points at a string literal from the constructor's list, which
    // lives as long as the program.
    std::string_view name;
    Tok tok = Tok::Other;
  };
  // Two names of one length are the same name, letter case aside, where every byte
  // is the known one or, for a letter, the letter in the other case (a letter and
  // its other case differ in the 0x20 bit alone). No call, no table: this runs for
  // every element of files with millions of them.
  static bool sameLetters(std::string_view known, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
      const unsigned char k = static_cast<unsigned char>(known[i]), c = static_cast<unsigned char>(name[i]);
      // The range check keeps non-letters strict: "B" (0x42) matches "b" (0x62), but "0" (0x30)
      // does not match 0x10, though those also differ in 0x20 alone.
      if (k != c && (c != (k ^ 0x20) || (k | 0x20) < 'a' || (k | 0x20) > 'z')) return false;
    }
    return true;
  }
  // Names are nearly always written as known: compared a word at a time first.
  static bool sameBytes(std::string_view known, std::string_view name) {
    const size_t n = name.size();
    if (n >= 8) {
      uint64_t a, b;
      // Compares whole words only and leaves any tail to the read below. memcpy is used because
      // the names need not be aligned for a 64-bit read.
      for (size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&a, known.data() + i, 8);
        std::memcpy(&b, name.data() + i, 8);
        if (a != b) return false;
      }
      // The last eight bytes, overlapping what the loop has compared where the length is no
      // multiple of 8. For the 13 bytes of "BkToCstmrStmt" the loop covers bytes 0-7 and this read
      // covers 5-12, so nothing is read past the end.
      std::memcpy(&a, known.data() + n - 8, 8);
      std::memcpy(&b, name.data() + n - 8, 8);
      return a == b;
    }
    if (n >= 4) {
      // Two overlapping reads cover 4 to 7 bytes: for a length of 6 they are bytes 0-3 and 2-5.
      uint32_t a, b, c, d;
      std::memcpy(&a, known.data(), 4);
      std::memcpy(&b, name.data(), 4);
      std::memcpy(&c, known.data() + n - 4, 4);
      std::memcpy(&d, name.data() + n - 4, 4);
      return a == b && c == d;
    }
    for (size_t i = 0; i < n; ++i)
      if (known[i] != name[i]) return false;
    return true;
  }
  // Folds letters to lower case, but also merges some other characters. That is harmless in the
  // hash, where it can only cause a collision that the comparison in find settles.
  static unsigned char lower(char c) { return static_cast<unsigned char>(c) | 0x20; }
  // Length and three letters tell the names apart well enough for a short probe.
  static size_t slot(std::string_view n) {
    // Needs a name that is not empty. "Ccy" gives 3 * 131 + 99 * 31 + 121 * 7 + 99 = 4408, and
    // 4408 & 255 is slot 56; "CCY" lands there too, which is what lets the lookup ignore case.
    size_t h = n.size() * 131 + lower(n.front()) * 31 + lower(n.back()) * 7 + lower(n[n.size() / 2]);
    return h & kMask;
  }
  std::array<Slot, kSize> slots_{};
};

// Built during static initialisation and only read afterwards, so threads can share it without a
// lock. Static initialisers in other source files must not rely on it being ready.
const TokenTable kTokens;

}  // namespace

// A name that still has its prefix gives Tok::Other; ExpatEvents::token relies on this to know
// when to strip one.
Tok tokenOf(std::string_view localName) { return kTokens.find(localName); }

// The parent decides what a token means: Id is the statement's own id under Stmt, a container
// under Acct, and the account number under AcctOthr. A new element therefore needs a line under
// each parent it can occur in, besides its entry in the name table.
Node childOf(Ctx parent, Tok t) {
  switch (parent) {
    case Ctx::Root:
      if (t == Tok::Document) return container(Ctx::Document);
      break;
    case Ctx::Document:
      if (t == Tok::BkToCstmrStmt || t == Tok::BkToCstmrAcctRpt || t == Tok::BkToCstmrDbtCdtNtfctn)
        return container(Ctx::Message);
      break;
    case Ctx::Message:
      if (t == Tok::GrpHdr) return container(Ctx::GrpHdr);
      // The three kinds share one context from here on, so the rules below serve statements,
      // reports and notifications alike. The result no longer tells which kind it was.
      if (t == Tok::Stmt || t == Tok::Rpt || t == Tok::Ntfctn) return container(Ctx::Stmt);
      break;
    case Ctx::GrpHdr:
      if (t == Tok::MsgId) return leaf(Leaf::GrpMsgId);
      if (t == Tok::CreDtTm) return leaf(Leaf::GrpCreDtTm);
      if (t == Tok::MsgRcpt) return container(Ctx::MsgRcpt);
      break;
    case Ctx::MsgRcpt:
      if (t == Tok::Nm) return leaf(Leaf::GrpNm);
      break;
    case Ctx::Stmt:
      if (t == Tok::Id) return leaf(Leaf::StmtId);
      if (t == Tok::ElctrncSeqNb) return leaf(Leaf::StmtSeqNb);
      if (t == Tok::CreDtTm) return leaf(Leaf::StmtCreDtTm);
      if (t == Tok::FrToDt) return container(Ctx::FrToDt);
      if (t == Tok::Acct) return container(Ctx::Acct);
      if (t == Tok::Bal) return container(Ctx::Bal);
      if (t == Tok::TxsSummry) return container(Ctx::TxsSummry);
      if (t == Tok::Ntry) return container(Ctx::Ntry);
      break;
    // The period the statement covers: what dates a balance the bank left undated.
    case Ctx::FrToDt:
      if (t == Tok::FrDtTm) return leaf(Leaf::StmtFrom);
      if (t == Tok::ToDtTm) return leaf(Leaf::StmtTo);
      break;
    case Ctx::Acct:
      if (t == Tok::Id) return container(Ctx::AcctId);
      if (t == Tok::Ccy) return leaf(Leaf::StmtCcy);
      if (t == Tok::Svcr) return container(Ctx::AcctSvcr);
      break;
    case Ctx::AcctId:
      // An IBAN and an identifier of another kind, one level deeper in AcctOthr, both end up as
      // StmtAccount.
      if (t == Tok::IBAN) return leaf(Leaf::StmtAccount);
      if (t == Tok::Othr || t == Tok::PrtryAcct) return container(Ctx::AcctOthr);  // PrtryAcct: version .001.01
      break;
    case Ctx::AcctOthr:
      if (t == Tok::Id) return leaf(Leaf::StmtAccount);
      break;
    case Ctx::AcctSvcr:
      if (t == Tok::FinInstnId) return container(Ctx::AcctSvcrFin);
      break;
    case Ctx::AcctSvcrFin:
      if (t == Tok::BIC || t == Tok::BICFI) return leaf(Leaf::StmtBIC);
      break;
    case Ctx::Bal:
      if (t == Tok::Tp) return container(Ctx::BalTp);
      if (t == Tok::Amt) return leaf(Leaf::BalAmt);
      if (t == Tok::CdtDbtInd) return leaf(Leaf::BalCdtDbtInd);
      // Dt occurs twice in a row in a balance: the outer one is this container, the inner one,
      // under BalDt, is the leaf with the date. BookgDt and ValDt follow the same pattern under
      // names of their own.
      if (t == Tok::Dt) return container(Ctx::BalDt);
      break;
    case Ctx::BalTp:
      if (t == Tok::CdOrPrtry) return container(Ctx::BalCdOrPrtry);
      break;
    case Ctx::BalCdOrPrtry:
      // The standard code and the bank's own are separate leaves, so one cannot pass for the
      // other.
      if (t == Tok::Cd) return leaf(Leaf::BalTp);
      if (t == Tok::Prtry) return leaf(Leaf::BalPrtry);
      break;
    case Ctx::BalDt:
      if (t == Tok::Dt) return leaf(Leaf::BalDate);
      if (t == Tok::DtTm) return leaf(Leaf::BalDateTime);
      break;
    case Ctx::TxsSummry:
      if (t == Tok::TtlNtries) return container(Ctx::TtlNtries);
      break;
    case Ctx::TtlNtries:
      if (t == Tok::NbOfNtries) return leaf(Leaf::TotalEntries);
      break;
    case Ctx::Ntry:
      if (t == Tok::NtryRef) return leaf(Leaf::NtryRef);
      if (t == Tok::AcctSvcrRef) return leaf(Leaf::NtryAcctSvcrRef);
      if (t == Tok::Amt) return leaf(Leaf::NtryAmt);
      if (t == Tok::CdtDbtInd) return leaf(Leaf::NtryCdtDbtInd);
      // The status: its code written directly in Sts, or (from .001.08 on) in Sts/Cd.
      if (t == Tok::Sts) return container(Ctx::NtrySts);
      if (t == Tok::AddtlNtryInf) return leaf(Leaf::AddtlNtryInf);
      if (t == Tok::BookgDt) return container(Ctx::BookgDt);
      if (t == Tok::ValDt) return container(Ctx::ValDt);
      if (t == Tok::BkTxCd) return container(Ctx::BkTxCd);
      if (t == Tok::NtryDtls) return container(Ctx::NtryDtls);
      break;
    case Ctx::NtrySts:
      // Only the nested form becomes a leaf; a code written directly in Sts arrives as text inside
      // a container.
      if (t == Tok::Cd) return leaf(Leaf::NtrySts);
      break;
    case Ctx::BookgDt:
      if (t == Tok::Dt) return leaf(Leaf::BookgDate);
      if (t == Tok::DtTm) return leaf(Leaf::BookgDateTime);
      break;
    case Ctx::ValDt:
      if (t == Tok::Dt) return leaf(Leaf::ValDate);
      if (t == Tok::DtTm) return leaf(Leaf::ValDateTime);
      break;
    case Ctx::BkTxCd:
      if (t == Tok::Domn) return container(Ctx::Domn);
      if (t == Tok::Prtry) return container(Ctx::BkPrtry);
      break;
    case Ctx::Domn:
      if (t == Tok::Cd) return leaf(Leaf::DomnCd);
      if (t == Tok::Fmly) return container(Ctx::Fmly);
      break;
    case Ctx::Fmly:
      if (t == Tok::Cd) return leaf(Leaf::FmlyCd);
      if (t == Tok::SubFmlyCd) return leaf(Leaf::SubFmlyCd);
      break;
    case Ctx::BkPrtry:
      if (t == Tok::Cd) return leaf(Leaf::PrtryCd);
      if (t == Tok::Issr) return leaf(Leaf::PrtryIssr);
      break;
    case Ctx::NtryDtls:
      if (t == Tok::Btch) return container(Ctx::Btch);
      if (t == Tok::TxDtls) return container(Ctx::TxDtls);
      break;
    case Ctx::Btch:
      if (t == Tok::PmtInfId) return leaf(Leaf::BtchPmtInfId);
      if (t == Tok::NbOfTxs) return leaf(Leaf::BtchNbOfTxs);
      if (t == Tok::TtlAmt) return leaf(Leaf::BtchTtlAmt);
      // The batch's direction has its own leaf, apart from those of the entry and of a detail.
      if (t == Tok::CdtDbtInd) return leaf(Leaf::BtchCdtDbtInd);
      break;
    case Ctx::TxDtls:
      if (t == Tok::Refs) return container(Ctx::Refs);
      if (t == Tok::AmtDtls) return container(Ctx::AmtDtls);
      if (t == Tok::RltdPties) return container(Ctx::RltdPties);
      if (t == Tok::RltdAgts) return container(Ctx::RltdAgts);
      if (t == Tok::RmtInf) return container(Ctx::RmtInf);
      if (t == Tok::AddtlTxInf) return leaf(Leaf::AddtlTxInf);
      // A batch entry can hold credits and debits (camt.054, and camt.053 from
      // .001.08 on): a detail's own direction is the direction of its row.
      if (t == Tok::CdtDbtInd) return leaf(Leaf::DetailCdtDbtInd);
      // From version .001.03 on a detail carries its own amount; without it every
      // detail of a batch would count the whole entry.
      if (t == Tok::Amt) return leaf(Leaf::DetailAmount);
      break;
    case Ctx::Refs:
      if (t == Tok::MsgId) return leaf(Leaf::RefsMsgId);
      if (t == Tok::AcctSvcrRef) return leaf(Leaf::RefsAcctSvcrRef);
      if (t == Tok::EndToEndId) return leaf(Leaf::RefsEndToEndId);
      if (t == Tok::MndtId) return leaf(Leaf::RefsMndtId);
      break;
    case Ctx::AmtDtls:
      if (t == Tok::InstdAmt) return container(Ctx::InstdAmt);
      if (t == Tok::TxAmt) return container(Ctx::TxAmt);
      if (t == Tok::CntrValAmt) return container(Ctx::CntrValAmt);
      if (t == Tok::AnncdPstngAmt) return container(Ctx::AmtOther);
      if (t == Tok::PrtryAmt) return container(Ctx::PrtryAmt);
      break;
    case Ctx::InstdAmt:
      // CcyXchg is not accepted here, unlike under the next three amounts, so an exchange given
      // with the instructed amount is ignored.
      if (t == Tok::Amt) return leaf(Leaf::InstructedAmount);
      break;
    case Ctx::TxAmt:
      // The same leaf as an Amt directly in TxDtls, so a detail holding both yields DetailAmount
      // twice.
      if (t == Tok::Amt) return leaf(Leaf::DetailAmount);
      if (t == Tok::CcyXchg) return container(Ctx::CcyXchg);
      break;
    case Ctx::CntrValAmt:
      if (t == Tok::Amt) return leaf(Leaf::CounterValue);
      if (t == Tok::CcyXchg) return container(Ctx::CcyXchg);
      break;
    case Ctx::AmtOther:
      if (t == Tok::Amt) return leaf(Leaf::OtherDetailAmount);
      if (t == Tok::CcyXchg) return container(Ctx::CcyXchg);
      break;
    case Ctx::CcyXchg:
      // Three amounts lead to this one context, so the leaves do not show which amount the rate
      // belongs to.
      if (t == Tok::SrcCcy) return leaf(Leaf::SrcCcy);
      if (t == Tok::TrgtCcy) return leaf(Leaf::TrgtCcy);
      if (t == Tok::UnitCcy) return leaf(Leaf::UnitCcy);
      if (t == Tok::XchgRate) return leaf(Leaf::XchgRate);
      break;
    case Ctx::PrtryAmt:
      // Only the type is taken; the Amt beside it falls through to Ignored.
      if (t == Tok::Tp) return leaf(Leaf::PrtryAmtTp);
      break;
    case Ctx::RltdPties:
      // Debtor and creditor share one context, as do their accounts below. Which side a name or
      // account belongs to cannot be told from the result, only from the token that opened it.
      if (t == Tok::Dbtr || t == Tok::Cdtr) return container(Ctx::Party);
      if (t == Tok::DbtrAcct || t == Tok::CdtrAcct) return container(Ctx::PartyAcct);
      if (t == Tok::Prtry) return container(Ctx::RltdPrtry);
      if (t == Tok::UltmtDbtr) return container(Ctx::UltmtDbtr);
      if (t == Tok::InitgPty) return container(Ctx::InitgPty);
      break;
    case Ctx::Party:  // newer versions wrap the party in Pty
      // Returning the same context makes the wrapper transparent: Cdtr/Nm and Cdtr/Pty/Nm both
      // give PartyNm. UltmtDbtr and InitgPty do the same.
      if (t == Tok::Pty) return container(Ctx::Party);
      if (t == Tok::Nm) return leaf(Leaf::PartyNm);
      if (t == Tok::PstlAdr) return container(Ctx::PartyAdr);
      if (t == Tok::Id) return container(Ctx::PartyId);
      break;
    case Ctx::PartyAdr:
      if (t == Tok::Ctry) return leaf(Leaf::PartyCtry);
      if (t == Tok::AdrLine) return leaf(Leaf::PartyAdrLine);
      break;
    case Ctx::PartyId:
      // PrvtId is not followed here, so a private person's identification is ignored for an
      // ordinary party.
      if (t == Tok::OrgId) return container(Ctx::PartyOrgId);
      break;
    case Ctx::PartyOrgId:
      if (t == Tok::BICOrBEI) return leaf(Leaf::PartyBIC);
      break;
    case Ctx::PartyAcct:
      if (t == Tok::Id) return container(Ctx::PartyAcctId);
      break;
    case Ctx::PartyAcctId:
      if (t == Tok::IBAN) return leaf(Leaf::PartyAccount);
      if (t == Tok::Othr) return container(Ctx::PartyAcctOthr);
      break;
    case Ctx::PartyAcctOthr:
      if (t == Tok::Id) return leaf(Leaf::PartyAccount);
      break;
    case Ctx::UltmtDbtr:
      if (t == Tok::Pty) return container(Ctx::UltmtDbtr);
      if (t == Tok::Nm) return leaf(Leaf::UltmtNm);
      break;
    case Ctx::InitgPty:
      if (t == Tok::Pty) return container(Ctx::InitgPty);
      if (t == Tok::Nm) return leaf(Leaf::InitgPtyNm);
      break;
    case Ctx::RltdPrtry:
      if (t == Tok::Tp) return leaf(Leaf::RltdPrtryTp);
      if (t == Tok::Pty) return container(Ctx::RltdPrtryPty);
      break;
    case Ctx::RltdPrtryPty:
      if (t == Tok::Id) return container(Ctx::RltdPrtryPtyId);
      break;
    case Ctx::RltdPrtryPtyId:
      // Both kinds are followed here, so the leaf PrvtId can also hold an organisation's
      // identifier.
      if (t == Tok::OrgId || t == Tok::PrvtId) return container(Ctx::RltdPrtryIdKind);
      break;
    case Ctx::RltdPrtryIdKind:
      if (t == Tok::Othr) return container(Ctx::RltdPrtryOthr);
      break;
    case Ctx::RltdPrtryOthr:
      if (t == Tok::Id) return leaf(Leaf::PrvtId);
      break;
    case Ctx::RltdAgts:
      // Both agents share a context too; only the opening token tells them apart.
      if (t == Tok::CdtrAgt || t == Tok::DbtrAgt) return container(Ctx::Agent);
      break;
    case Ctx::Agent:
      if (t == Tok::FinInstnId) return container(Ctx::AgentFin);
      break;
    case Ctx::AgentFin:
      if (t == Tok::BIC || t == Tok::BICFI) return leaf(Leaf::AgentBIC);
      break;
    case Ctx::RmtInf:
      if (t == Tok::Ustrd) return leaf(Leaf::Ustrd);
      if (t == Tok::Strd) return container(Ctx::Strd);
      break;
    case Ctx::Strd:
      if (t == Tok::CdtrRefInf) return container(Ctx::CdtrRefInf);
      if (t == Tok::AddtlRmtInf) return leaf(Leaf::AddtlRmtInf);
      break;
    case Ctx::CdtrRefInf:
      if (t == Tok::Ref) return leaf(Leaf::RmtInfRef);
      break;
    case Ctx::Leaf:
    // Nothing below an ignored element is looked at again, so a familiar name such as Amt inside
    // an unknown branch is not taken for a real value.
    case Ctx::Ignored:
      break;
  }
  // Reached by each break above, and by Tok::Other under any parent. A context added without a
  // case of its own would also end here and lose its children without an error.
  return container(Ctx::Ignored);
}

}  // namespace tallymar::camt
