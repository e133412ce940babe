#pragma once
// Each currency of an account a statement of its own, for the readers whose rows
// each name their own account and currency (JSON, pain): a statement holds the
// money of one currency, and the exports, the balances and the chart take a
// statement's rows as one sum. A payment block (or a JSON file's rows of one
// account) that holds a second currency would sum two, so the rows in another
// currency than the first of their statement go into a statement of their own,
// and an account that comes to hold a currency beside another, in the file or in
// the data set read so far, is named in the import's messages.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/job/job_context.h"
#include "store/job/statement_sink.h"

namespace tallymar::readers {

class AccountCurrencies {
 public:
  // Looks up, on the sink's data set (the connection the file is read on, inside
  // its transaction), the currencies every account of the data set holds; made
  // before the file's first row is stored, so the file's own rows are followed in
  // memory from then on and the connection is not used again (a row writer may
  // hold it). Messages go to the sink, in the language of `job`; `fileName` names
  // the file in them.
  AccountCurrencies(tallymar::StatementSink& sink, const tallymar::JobContext& job, std::string fileName);

  // The statement identification of a row of `account` in `currency`, whose reader
  // gives it `statementId`: that one, unless rows of `statementId` of this file
  // came before in another currency; then the currency is added to it ("PMT-1
  // CHF", or "CHF" alone for an empty one). A row without a currency joins its
  // statement. The first row of a currency its account did not hold, beside
  // another it does hold, is named in the job's messages.
  std::string statementOf(std::string_view account, std::string_view statementId, std::string_view currency);

 private:
  tallymar::StatementSink& sink_;
  const tallymar::JobContext& job_;
  std::string fileName_;
  std::map<std::string, std::vector<std::string>, std::less<>> held_;  // account -> its currencies, first met first
  std::map<std::string, std::string, std::less<>> statements_;        // account and identification -> first currency
};

}  // namespace tallymar::readers
