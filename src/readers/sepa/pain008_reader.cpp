// SepaPain008::Read: one credit row of Transactions per direct debit.
#include "sepa/pain008.h"

#include "platform/encoding.h"
#include "readers/sepa/pain_reader_support.h"
#include "store/text_helpers.h"

using namespace tallymar::sepa::detail;
using pugi::xml_node;

void SepaPain008::Read() {
  runImport(fSEPAfile, "51", [this](const xml_node& root, PainRow& row) {
    const std::string fileName = fSEPAfile.filename().string();

    auto readDebit = [&](const xml_node& txNode, const PAIN08batch& batch) {
      PAIN08transactions tx;
      forEachChild(txNode, [&](const xml_node& c) {
        if (isNamed(c, "PmtId")) {
          along(c, {"EndToEndId"}, [&](const xml_node& n) { take(n, tx.TRANSEndToEndId); });
        } else if (isNamed(c, "InstdAmt")) {
          if (auto v = valueOf(c)) {
            tx.TRANSamount = numberOf(*v);
            tx.TRANScurrency = tallymar::platform::toUtf8(c.attribute("Ccy").value());
          }
        } else if (isNamed(c, "DrctDbtTx")) {
          along(c, {"MndtRltdInf"}, [&](const xml_node& m) {
            forEachChild(m, [&](const xml_node& n) {
              if (isNamed(n, "MndtId")) take(n, tx.DEBTORmandaatID);
              else if (isNamed(n, "DtOfSgntr")) take(n, tx.DEBTORmandaatDate);
            });
          });
        } else if (isNamed(c, "DbtrAgt")) {
          along(c, {"FinInstnId", "BIC"}, [&](const xml_node& n) { take(n, tx.DEBTORbic); });
        } else if (isNamed(c, "Dbtr")) {
          forEachChild(c, [&](const xml_node& p) {
            if (isNamed(p, "Nm")) take(p, tx.DEBTORname);
            else if (isNamed(p, "CtryOfRes")) take(p, tx.DEBTORcountry);
            else if (isNamed(p, "PstlAdr"))
              // The country in the address and CtryOfRes fill the same field:
              // whichever comes later wins.
              forEachChild(p, [&](const xml_node& a) {
                if (isNamed(a, "AdrLine")) {
                  if (auto v = valueOf(a)) tx.DEBTORadres.push_back(std::move(*v));
                } else if (isNamed(a, "Ctry")) {
                  take(a, tx.DEBTORcountry);
                }
              });
          });
        } else if (isNamed(c, "DbtrAcct")) {
          along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, tx.DEBTORiban); });
        } else if (isNamed(c, "RmtInf")) {
          along(c, {"Ustrd"}, [&](const xml_node& n) { take(n, tx.TRANSdescription); });
        }
      });

      row.set("MsgId", HEADid);
      row.set("CreDtTm", HEADcrtdateTime);
      row.set("StmtCreDtTm", HEADcrtdateTime);
      row.set("Nm", HEADinitpartyNM);
      row.setCount("BtchNbOfTxs", batch.BATCHtotalitems);
      row.setNumber("BtchTtlAmt", batch.BATCHctrlSUM);
      row.set("PmtInfId", batch.BATCHid);
      row.set("StmtId", batch.BATCHid);
      row.set("StmtIBAN", batch.CREDITORiban);
      row.set("StmtBIC", batch.CREDITORbic);
      row.set("StmtCcy", tx.TRANScurrency);
      // A pain file has no booking: the message's creation date-time stands in
      // for both dates, kept whole.
      row.set("BookgDt", HEADcrtdateTime);
      row.set("ValDt", HEADcrtdateTime);
      row.setNumber("AmtDtlsAmt", tx.TRANSamount);
      row.setNumber("Amt", tx.TRANSamount);
      row.set("CdtDbtInd", "CRDT");
      row.set("RefsEndToEndId", tx.TRANSEndToEndId);
      row.set("PartyType", "Dbtr");
      row.set("PartyNm", tx.DEBTORname);
      row.set("PartyIBAN", tx.DEBTORiban);
      row.set("PartyBIC", tx.DEBTORbic);
      row.set("PartyCtry", tx.DEBTORcountry);
      row.set("PartyAdress", tallymar::join(tx.DEBTORadres, " "));
      row.set("Ustrd", tx.TRANSdescription);
      row.set("FileName", fileName);
      row.add();
    };

    auto readBatch = [&](const xml_node& pmtInf) {
      PAIN08batch batch;
      forEachChild(pmtInf, [&](const xml_node& c) {
        if (isNamed(c, "PmtInfId")) take(c, batch.BATCHid);
        else if (isNamed(c, "PmtMtd")) take(c, batch.BATCHmethod);
        else if (isNamed(c, "BtchBookg")) take(c, batch.BATCHBtchBookg);
        else if (isNamed(c, "NbOfTxs")) {
          if (auto v = valueOf(c)) batch.BATCHtotalitems = countOf(*v);
        } else if (isNamed(c, "CtrlSum")) {
          if (auto v = valueOf(c)) batch.BATCHctrlSUM = numberOf(*v);
        } else if (isNamed(c, "ReqdColltnDt")) take(c, batch.BATCHcollectDate);
        else if (isNamed(c, "PmtTpInf")) {
          forEachChild(c, [&](const xml_node& t) {
            if (isNamed(t, "SvcLvl")) along(t, {"Cd"}, [&](const xml_node& n) { take(n, batch.BATCHservice); });
            else if (isNamed(t, "LclInstrm"))
              along(t, {"Cd"}, [&](const xml_node& n) { take(n, batch.BATCHincassoINSTR); });
            else if (isNamed(t, "SeqTp")) take(t, batch.BATCHsequence);
          });
        } else if (isNamed(c, "Cdtr")) {
          forEachChild(c, [&](const xml_node& p) {
            if (isNamed(p, "Nm")) take(p, batch.CREDITORname);
            else if (isNamed(p, "CtryOfRes")) take(p, batch.CREDITORcountry);
            else if (isNamed(p, "PstlAdr"))
              along(p, {"AdrLine"}, [&](const xml_node& n) {
                if (auto v = valueOf(n)) batch.CREDITORadres.push_back(std::move(*v));
              });
          });
        } else if (isNamed(c, "CdtrAcct")) {
          along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, batch.CREDITORiban); });
        } else if (isNamed(c, "CdtrAgt")) {
          along(c, {"FinInstnId", "BIC"}, [&](const xml_node& n) { take(n, batch.CREDITORbic); });
        } else if (isNamed(c, "ChrgBr")) {
          take(c, batch.BATCHChrgBr);
        } else if (isNamed(c, "CdtrSchmeId")) {
          along(c, {"Id", "PrvtId", "Othr", "Id"}, [&](const xml_node& n) { take(n, batch.CREDITORidentifier); });
        } else if (isNamed(c, "DrctDbtTxInf")) {
          readDebit(c, batch);
        }
      });
    };

    auto readGroupHeader = [&](const xml_node& hdr) {
      forEachChild(hdr, [&](const xml_node& c) {
        if (isNamed(c, "MsgId")) take(c, HEADid);
        else if (isNamed(c, "CreDtTm")) take(c, HEADcrtdateTime);
        else if (isNamed(c, "NbOfTxs")) {
          if (auto v = valueOf(c)) TRANitotalitems = countOf(*v);
        } else if (isNamed(c, "CtrlSum")) {
          if (auto v = valueOf(c)) TRANctrlSUM = numberOf(*v);
        } else if (isNamed(c, "InitgPty")) {
          along(c, {"Nm"}, [&](const xml_node& n) { take(n, HEADinitpartyNM); });
        }
      });
    };

    forEachChild(root, [&](const xml_node& initiation) {
      if (!isNamed(initiation, "CstmrDrctDbtInitn")) return;
      forEachChild(initiation, [&](const xml_node& c) {
        if (isNamed(c, "GrpHdr")) readGroupHeader(c);
        else if (isNamed(c, "PmtInf")) readBatch(c);
      });
    });
  });
}
