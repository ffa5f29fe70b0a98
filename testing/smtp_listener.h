// A one-session SMTP server on 127.0.0.1 (a port of its own) that records what it is sent, for tests
// of mail sending. Every wait is bounded, so a client that never comes or stalls ends the session by
// itself; the destructor waits for the session to end.
//
//   testlib::SmtpListener smtp;            // SmtpListener(true) offers AUTH PLAIN
//   ... send to 127.0.0.1:smtp.port() ...
//   smtp.Wait();
//   EXPECT_NE(smtp.data.find("Subject: ..."), std::string::npos);
//   EXPECT_EQ(testlib::Base64Part(smtp.data, "Content-Type: application/pdf"), pdfBytes);
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plr::testlib {

// Base64 text decoded (characters outside the alphabet, such as line breaks, are skipped).
inline std::string DecodeBase64(std::string_view in) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (const char c : in) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else
      continue;
    value = (value << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The content of the message part whose headers contain marker, decoded from base64.
inline std::string Base64Part(const std::string& data, std::string_view marker) {
  const std::size_t at = data.find(marker);
  if (at == std::string::npos) return "<no part>";
  const std::size_t start = data.find("\r\n\r\n", at);
  const std::size_t end = data.find("\r\n--", start);
  return DecodeBase64(data.substr(start + 4, end - start - 4));
}

class SmtpListener {
 public:
  explicit SmtpListener(bool offerAuth = false) : offerAuth_(offerAuth) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 1) != 0) {
      if (listenFd_ >= 0) ::close(listenFd_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SmtpListener() {
    Wait();
    ::close(listenFd_);
  }
  SmtpListener(const SmtpListener&) = delete;
  SmtpListener& operator=(const SmtpListener&) = delete;

  int port() const { return port_; }
  // Waits for the session to end (the client's QUIT, a closed connection or a wait run out).
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<std::string> commands;  // every command line, DATA content excluded
  std::string data;                   // the message as sent after DATA, without the final "."
  std::string authLine;               // the credentials line of AUTH PLAIN

 private:
  static constexpr int kWaitMs = 10000;

  bool ReadLine(int fd, std::string& line) {
    for (;;) {
      const std::size_t eol = buffer_.find("\r\n");
      if (eol != std::string::npos) {
        line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return true;
      }
      if (buffer_.size() > (8u << 20)) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kWaitMs) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  static void Send(int fd, const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

  void Serve() {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Send(fd, "220 test ESMTP\r\n");
    std::string line;
    for (int steps = 0; steps < 100 && ReadLine(fd, line); ++steps) {
      commands.push_back(line);
      const std::string verb = line.substr(0, 4);
      if (verb == "EHLO" || verb == "HELO") {
        Send(fd,
             offerAuth_ ? "250-test\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n" : "250-test\r\n250 8BITMIME\r\n");
      } else if (verb == "AUTH") {
        if (line.size() > 11) {
          authLine = line.substr(11);
        } else {
          Send(fd, "334 \r\n");
          if (!ReadLine(fd, authLine)) break;
        }
        Send(fd, "235 ok\r\n");
      } else if (verb == "DATA") {
        Send(fd, "354 go on\r\n");
        while (ReadLine(fd, line) && line != ".") data += line + "\r\n";
        Send(fd, "250 queued\r\n");
      } else if (verb == "QUIT") {
        Send(fd, "221 bye\r\n");
        break;
      } else {
        Send(fd, "250 ok\r\n");
      }
    }
    ::close(fd);
  }

  bool offerAuth_;
  int listenFd_ = -1;
  int port_ = 0;
  std::string buffer_;
  std::thread thread_;
};

}  // namespace plr::testlib
