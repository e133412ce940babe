#pragma once
// Rates of the European Central Bank without a network, for the conversions the
// tests run at day rates.
#include <string>
#include <utility>
#include <vector>

#include "currency/ecb_rates.h"
#include "platform/http.h"

namespace tallymar::test {

// Answers the rate request with a reply of the ECB's form holding the given day rates.
class DayRates : public ECBfunctions {
 public:
  explicit DayRates(std::vector<std::pair<std::string, std::string>> rates) : rates_(std::move(rates)) {}

 protected:
  tallymar::platform::HttpReply fetch(const std::string&) override {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message:GenericData "
        "xmlns:message=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message\" "
        "xmlns:generic=\"http://www.sdmx.org/resources/sdmxml/schemas/v2_1/data/generic\"><message:DataSet>"
        "<generic:Series>";
    for (const auto& [date, rate] : rates_)
      body += "<generic:Obs><generic:ObsDimension value=\"" + date + "\"/><generic:ObsValue value=\"" + rate +
              "\"/></generic:Obs>";
    body += "</generic:Series></message:DataSet></message:GenericData>";
    return {true, 200, body, ""};
  }

 private:
  std::vector<std::pair<std::string, std::string>> rates_;
};

}  // namespace tallymar::test
