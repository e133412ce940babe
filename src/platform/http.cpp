/*
 * Runs one blocking GET per call on a libcurl handle of its own. While curl_easy_perform runs,
 * appendBody gathers the body in the reply; the status is read only after it succeeds. Calls share
 * just the one-time global set-up. urlEncode stands apart, for values put into a url beforehand,
 * as httpGet encodes nothing itself.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tallymar::platform {

namespace {

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may call this many times per reply; returning any other count than it was given would
// abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

HttpReply httpGet(const std::string& url, const std::vector<std::string>& headers, long timeoutSeconds) {
  initialiseCurl();
  HttpReply reply;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    reply.error = "cannot start an HTTP request";
    return reply;
  }
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, curl_slist_free_all);

  // Starts empty, so a failure for which libcurl writes no detail falls back to the general text
  // of its code.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  // Signals cannot interrupt a worker thread's time-out; libcurl must not use them.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    reply.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    reply.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    // A transfer that broke off may have delivered part of the body, which must not pass for a
    // reply.
    reply.body.clear();
    return reply;
  }
  // An HTTP error such as 404 also ends up here, with its body kept; callers must check status.
  reply.transferred = true;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

std::string urlEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so bytes above 127 index kHex correctly: 0xC3 gives 12 and 3, hence "%C3".
  for (unsigned char ch : text) {
    const bool unreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                            ch == '-' || ch == '_' || ch == '.' || ch == '~';
    if (unreserved) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

}  // namespace tallymar::platform
