#include "store/read_state.h"

#include "platform/text_case.h"
#include "store/modules.h"

namespace tallymar {

ReadState::ReadState()
    : entries(CAMTMT940::iNTRYcount),
      details(CAMTMT940::iDETAILcount.load()),
      accounts(CAMTMT940::sIBANread),
      totals(RunRowTotals()),
      entriesAtStart_(entries),
      detailsAtStart_(details),
      accountsAtStart_(accounts.size()) {}

// One account written in two letter cases (nl91abna... and NL91ABNA...) is one
// account: the summary lists it once, as first met.
void ReadState::noteAccount(const std::string& account) {
  for (const std::string& known : accounts)
    if (tallymar::textEqualsIgnoreCase(known, account)) return;
  accounts.push_back(account);
}

void ReadState::publish() const {
  CAMTMT940::iNTRYcount += entries - entriesAtStart_;
  CAMTMT940::iDETAILcount += details - detailsAtStart_;
  for (size_t i = accountsAtStart_; i < accounts.size(); ++i) CAMTMT940::NoteAccount(accounts[i]);
  RunRowTotals() = totals;
}

void ReadState::abandon() {
  db.rollback();
  db.close();
  tally.clear();
}

}  // namespace tallymar
