// `rivo serve`: the site console, a read-only web view of a record store.
//
// It listens on 127.0.0.1 unless told otherwise; on any other address (or on any
// address when given a password file) every page, API call and download needs a login (accounts from a password file,
// see serve/accounts.h; sessions, see serve/sessions.h). With a certificate and key it speaks HTTPS only. Requests are
// bounded: bodies of at most kMaxBodyBytes, request lines and headers of at most 8 KiB each (the HTTP library's
// limits), pages of at most kMaxPageSize records. Every response forbids inline script and framing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "collect/site.h"

namespace rivo::serve {

inline constexpr std::size_t kMaxBodyBytes = 16 * 1024;

struct ServeOptions {
  std::string store;                  // as `rivo records --store` takes it
  std::optional<collect::Site> site;  // lines and machines to show even when nothing is stored
  std::string host = "127.0.0.1";
  int port = 8080;         // 0: any free port (see ConsoleServer::Port)
  std::string users_file;  // the password file: logins are needed; it must be given unless `host` is loopback
  std::string tls_cert, tls_key;
  std::string chart_js;  // Chart.js to serve; "" for Debian's libjs-chart.js
};

// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopback(const std::string& host);

// "HOST:PORT", "[V6]:PORT" or ":PORT" (127.0.0.1). Nothing, with `error` set, when
// it is none of these or the port is not 0..65535.
std::optional<std::pair<std::string, int>> ParseListen(const std::string& text, std::string& error);

class ConsoleServer {
 public:
  // Checks everything it needs (the store can be read, Chart.js, the accounts when a
  // login is needed, the certificate and key) and binds the address. Nothing, with
  // `error` set, when any of it fails.
  static std::unique_ptr<ConsoleServer> Start(const ServeOptions& options, std::string& error);
  ~ConsoleServer();

  int Port() const;
  std::string Url() const;  // "http://127.0.0.1:8080/"

  // Serves until Stop (from another thread or a signal handler's thread).
  void Run();
  void Stop();

  struct Impl;

 private:
  explicit ConsoleServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rivo::serve
