/*
 * Listens on a loopback port and answers HTTP requests from one background thread. The constructor
 * has the socket listening before it starts that thread, which polls for connections and takes
 * each through reading, recording, the handler and the reply before accepting the next. The
 * handler therefore runs on the server thread, not the test's. The stop flag ends the loops, and
 * the mutex guards the recorded requests that tests copy out.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "platform/plain_text.h"
#include "platform/text_case.h"

namespace tallymar::test {

LocalHttpServer::LocalHttpServer(std::function<Reply(const Request&)> handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
    ::close(listener_);
    // The destructor does not run when a constructor throws, so the listener is closed by hand
    // first.
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // The thread must end before the listener closes, since it still polls that descriptor.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string LocalHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice the stop flag even when no client connects.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void LocalHttpServer::answer(int client) {
  // Read the request head, for at most two seconds and 64 KiB.
  std::string head;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_ &&
         std::chrono::steady_clock::now() < giveUp) {
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  Request request;
  const size_t lineEnd = head.find("\r\n");
  const std::vector<std::string> first = split(head.substr(0, lineEnd), " ");
  // "GET /rates?x=1 HTTP/1.1" splits into three parts, and the middle one is the target.
  if (first.size() >= 2) request.target = first[1];
  for (const std::string& line : split(head, "\r\n"))
    if (startsWithIgnoreCase(line, "Accept:")) request.accept = trim(line.substr(7));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply goes out, so a client holding its reply finds its request listed.
    // The lock ends before the handler runs, so a handler may call requests().
    requests_.push_back(request);
  }
  const Reply reply = handler_(request);
  // Stall in small steps, so that stopping the server never waits long.
  for (int waited = 0; waited < reply.stallMilliseconds && !stop_; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nContent-Type: " +
                               reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
  size_t sent = 0;
  while (sent < response.size()) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed connection
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace tallymar::test
