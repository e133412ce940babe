#pragma once
// Text rules of the CAMT.053 export: what makes a stored value safe to place in the
// XML, and what makes it fit the element the schema gives it.
#include <cstddef>
#include <string>
#include <string_view>

namespace tallymar::camt {

// Appends a stored value, ready for element content or an attribute value, to
// `out`: characters XML does not allow dropped, cut to its first `maxChars`
// characters, and the XML entities of escapeXMLdata put in.
void appendXml(std::string& out, std::string_view text, size_t maxChars = std::string_view::npos);

// The same as a new text.
std::string xmlText(std::string_view text);

// The first `count` characters (code points) of UTF-8 text.
std::string_view leftChars(std::string_view text, size_t count);

// The last `count` characters (code points) of UTF-8 text.
std::string_view rightChars(std::string_view text, size_t count);

// A stored value for a length-limited text element: disallowed characters dropped,
// cut to `maxChars` characters, escaped.
std::string xmlTextMax(std::string_view text, size_t maxChars);

// True when the text holds at least one character XML allows.
bool hasXmlText(std::string_view text);

// A free text as it is written before escaping: disallowed characters dropped, cut
// to its first `maxChars` characters, and its first ":86:" (the MT940 field tag)
// taken out. Escaping afterwards gives the same result as taking the tag out of
// the escaped text, since no entity holds a ":".
void cleanFreeText(std::string& out, std::string_view text, size_t maxChars);

// An account identification that fits the IBAN form of the schema
// ([A-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}).
bool looksLikeIban(std::string_view text);

// A stored date for a date element: a text that begins with a YYYY-MM-DD calendar
// date followed by a time or a time zone (as some readers store it) gives that
// date; any other text is returned as it is.
std::string_view datePart(std::string_view text);

// A stored date for an entry's date element: a calendar date, with the time zone
// it may carry (2017-04-11+02:00), as it is; a date-time cut to its date; empty
// for a text that is no calendar date.
std::string_view entryDate(std::string_view text);

}  // namespace tallymar::camt
