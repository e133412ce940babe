#pragma once
// A small HTTP server on 127.0.0.1 (a free port) for tests of code that fetches
// over HTTP: each request is answered by a handler, one connection at a time, on
// a thread of its own. No test reaches beyond this machine.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tallymar::test {

class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/xml";
    int stallMilliseconds = 0;  // wait this long before answering (a stalled service)
  };
  struct Request {
    std::string target;  // path and query as sent
    std::string accept;  // the Accept header
  };

  explicit LocalHttpServer(std::function<Reply(const Request&)> handler);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  std::vector<Request> requests() const;

 private:
  void serve();
  void answer(int client);

  std::function<Reply(const Request&)> handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace tallymar::test
