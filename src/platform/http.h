#pragma once
// HTTP GET over libcurl: the one place the program talks to a web service.
#include <string>
#include <vector>

namespace tallymar::platform {

struct HttpReply {
  bool transferred = false;  // a reply came back (whatever its status)
  long status = 0;           // the HTTP status code, 0 when nothing came back
  std::string body;
  std::string error;         // why nothing came back (connection, time-out, ...)
  bool timedOut = false;     // nothing came back within the time allowed
};

// GETs `url` with the given request headers ("Name: value"), giving up after
// `timeoutSeconds` in all (a stalled server included). Only http and https are
// followed, at most five redirects.
HttpReply httpGet(const std::string& url, const std::vector<std::string>& headers, long timeoutSeconds);

// The text with every byte outside the unreserved URL characters percent-encoded,
// for a value placed inside a request address.
std::string urlEncode(const std::string& text);

}  // namespace tallymar::platform
