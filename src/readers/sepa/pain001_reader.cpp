// SepaPain001::Read: one debit row of Transactions per credit transfer.
#include "sepa/pain001.h"

#include "platform/encoding.h"
#include "readers/sepa/pain_reader_support.h"
#include "store/text_helpers.h"

using namespace tallymar::sepa::detail;
using pugi::xml_node;

void SepaPain001::Read() {
  runImport(fSEPAfile, "50", [this](const xml_node& root, PainRow& row) {
    const std::string fileName = fSEPAfile.filename().string();

    auto readTransfer = [&](const xml_node& txNode, const PAIN01batch& batch) {
      PAIN01transactions tx;
      forEachChild(txNode, [&](const xml_node& c) {
        if (isNamed(c, "PmtId")) {
          along(c, {"EndToEndId"}, [&](const xml_node& n) { take(n, tx.TRANSEndToEndId); });
        } else if (isNamed(c, "Amt")) {
          along(c, {"InstdAmt"}, [&](const xml_node& n) {
            if (auto v = valueOf(n)) {
              tx.TRANSamount = numberOf(*v);
              tx.TRANScurrency = tallymar::platform::toUtf8(n.attribute("Ccy").value());
            }
          });
        } else if (isNamed(c, "CdtrAgt")) {
          along(c, {"FinInstnId", "BIC"}, [&](const xml_node& n) { take(n, tx.CREDITORbic); });
        } else if (isNamed(c, "Cdtr")) {
          forEachChild(c, [&](const xml_node& p) {
            if (isNamed(p, "Nm")) take(p, tx.CREDITORname);
            else if (isNamed(p, "CtryOfRes")) take(p, tx.CREDITORcountry);
            else if (isNamed(p, "PstlAdr"))
              along(p, {"AdrLine"}, [&](const xml_node& n) {
                if (auto v = valueOf(n)) tx.CREDITORadres.push_back(std::move(*v));
              });
          });
        } else if (isNamed(c, "CdtrAcct")) {
          along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, tx.CREDITORiban); });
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
      row.set("StmtIBAN", batch.DEBTORiban);
      row.set("StmtBIC", batch.DEBTORbic);
      row.set("StmtCcy", tx.TRANScurrency);
      // A pain file has no booking: the message's creation date-time stands in
      // for both dates, kept whole.
      row.set("BookgDt", HEADcrtdateTime);
      row.set("ValDt", HEADcrtdateTime);
      row.setNumber("AmtDtlsAmt", tx.TRANSamount);
      row.setNumber("Amt", tx.TRANSamount);
      row.set("CdtDbtInd", "DBIT");
      row.set("RefsEndToEndId", tx.TRANSEndToEndId);
      row.set("PartyType", "Cdtr");
      row.set("PartyNm", tx.CREDITORname);
      row.set("PartyIBAN", tx.CREDITORiban);
      row.set("PartyBIC", tx.CREDITORbic);
      row.set("PartyCtry", tx.CREDITORcountry);
      row.set("PartyAdress", tallymar::join(tx.CREDITORadres, " "));
      row.set("Ustrd", tx.TRANSdescription);
      row.set("FileName", fileName);
      row.add();
    };

    auto readBatch = [&](const xml_node& pmtInf) {
      PAIN01batch batch;
      forEachChild(pmtInf, [&](const xml_node& c) {
        if (isNamed(c, "PmtInfId")) take(c, batch.BATCHid);
        else if (isNamed(c, "NbOfTxs")) {
          if (auto v = valueOf(c)) batch.BATCHtotalitems = countOf(*v);
        } else if (isNamed(c, "CtrlSum")) {
          if (auto v = valueOf(c)) batch.BATCHctrlSUM = numberOf(*v);
        } else if (isNamed(c, "DbtrAcct")) {
          along(c, {"Id", "IBAN"}, [&](const xml_node& n) { take(n, batch.DEBTORiban); });
        } else if (isNamed(c, "DbtrAgt")) {
          along(c, {"FinInstnId", "BIC"}, [&](const xml_node& n) { take(n, batch.DEBTORbic); });
        } else if (isNamed(c, "CdtTrfTxInf")) {
          readTransfer(c, batch);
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
      if (!isNamed(initiation, "CstmrCdtTrfInitn")) return;
      forEachChild(initiation, [&](const xml_node& c) {
        if (isNamed(c, "GrpHdr")) readGroupHeader(c);
        else if (isNamed(c, "PmtInf")) readBatch(c);
      });
    });
  });
}
