#pragma once
// The mailto: link of the error report: an address, a subject and a body, the
// subject and body cleaned to ASCII and escaped for use in a URL.
#include <string>
#include <string_view>
#include <vector>

namespace tallymar::support {

// Where users send error reports.
inline constexpr const char* kErrorReportAddress = "support@orvenic.nl";

class MaitoLink {
 public:
  virtual ~MaitoLink() = default;
  std::string email;
  std::string subject;
  std::string body;

  // "mailto:" + the cleaned address + "?SUBJECT=" + the cleaned, escaped subject +
  // "&BODY=" + the cleaned, escaped body. The address is not escaped.
  virtual std::string Create() const;
  // The text with each of % ; / ? : @ = & space CR " # | \ ~ LF replaced by its
  // percent escape, the percent sign first so no escape is escaped again.
  static std::string sHTMLproof(std::string_view text);
};

// The error report's rows as the error window shows them: every row followed by
// CR LF, the last one included; no rows give the empty text.
std::string ErrorReportText(const std::vector<std::string>& rows);

// The text with every line end (CR LF, a lone CR, a lone LF) made CR LF.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace tallymar::support
