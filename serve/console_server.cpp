/*
 * Runs the console's web server on cpp-httplib: HTML pages, the JSON API and streamed downloads
 * over a record store, with an optional password login. ConsoleServer::Start builds an Impl
 * holding the reader pool, the overview totals, the accounts, the sessions and the login throttle.
 * It counts the totals once, registers the routes, binds the port, and then starts a keeper thread
 * that refreshes the totals every kKeeperPeriod. Run serves requests until Stop; run_mutex guards
 * the running and stopped flags and the keeper's stop flag. Each request leases a reader from the
 * pool, and a store error becomes a 503.
 */
#include "serve/console_server.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <thread>

#include "collect/record_export.h"
#include "serve/accounts.h"
#include "serve/api.h"
#include "serve/console_queries.h"
#include "serve/pages.h"
#include "serve/reader_pool.h"
#include "serve/sessions.h"
#include "serve/static_files.h"
#include "serve/view_request.h"

namespace rivo::serve {
namespace {

constexpr const char* kCookie = "rivo_session";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
// How many missing positions the machine page lists.
constexpr int kMissingShown = 50;
constexpr auto kKeeperPeriod = std::chrono::seconds(25);
// The keeper recounts positions before a slow count's reuse window runs out, so requests keep
// finding a fresh count.
static_assert(kKeeperPeriod < PositionTotals::kReuseFor);

// Writes into a response as it streams; a client that went away ends the writing.
class SinkBuffer : public std::streambuf {
 public:
  explicit SinkBuffer(httplib::DataSink& sink) : sink_(sink) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Returning 0 once the client is gone makes the ostream fail. That ends the export's writing
    // and shows up as `!out` in Download.
    return sink_.is_writable() && sink_.write(s, static_cast<size_t>(n)) ? n : 0;
  }
  int_type overflow(int_type c) override {
    // EOF here is a flush request, not a character: it reports success without writing anything.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  httplib::DataSink& sink_;
};

std::string CookieValue(const httplib::Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    // Splits "a=1; rivo_session=xyz" at each ';' and drops leading spaces, which gives "xyz". The
    // first item with the name wins, and "" is returned when no item has it.
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(at, end - at);
    item.erase(0, item.find_first_not_of(' '));
    if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

// These paths answer errors and missing logins with JSON rather than with a page or a redirect.
bool IsApiPath(const std::string& path) { return path.rfind("/api/", 0) == 0 || path.rfind("/download/", 0) == 0; }

}  // namespace

// Any 127.x address counts as loopback; Start requires an account for any other host.
bool IsLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

std::optional<std::pair<std::string, int>> ParseListen(const std::string& text, std::string& error) {
  const std::size_t colon = text.rfind(':');
  std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
  const std::string port_text = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  const bool digits =
      !port_text.empty() && port_text.size() <= 5 && port_text.find_first_not_of("0123456789") == std::string::npos;
  // At most five digits, so stoi cannot overflow. Port 0 passes, and Start then lets the system
  // pick a port.
  if (colon == std::string::npos || !digits || std::stoi(port_text) > 65535) {
    error = "--listen: \"" + text + "\" is not HOST:PORT (e.g. 127.0.0.1:8080 or 0.0.0.0:8443)";
    return std::nullopt;
  }
  return std::make_pair(host, std::stoi(port_text));
}

struct ConsoleServer::Impl {
  ServeOptions options;
  std::unique_ptr<httplib::Server> http;
  int port = 0;
  ReaderPool readers;
  OverviewTotals totals;
  std::optional<Accounts> accounts;  // set when a login is needed
  Sessions sessions;
  LoginThrottle throttle;
  std::vector<StaticFile> files;
  std::mutex run_mutex;
  // running is true while Run is inside listen; stopped is set by Stop and keeps a later Run from
  // listening.
  bool running = false;
  bool stopped = false;

  // The keeper counts the overview's totals in the background, so that where counting
  // is slow (machines holding many records) no request waits for it.
  std::thread keeper;
  std::condition_variable keeper_wake;
  // Set under run_mutex by the destructor and checked by the keeper's wait.
  bool keeper_stop = false;

  explicit Impl(const ServeOptions& o) : options(o), readers(o.store) {}
  // Stops and joins the keeper before any member it uses is destroyed.
  ~Impl() {
    {
      const std::lock_guard lock(run_mutex);
      keeper_stop = true;
    }
    keeper_wake.notify_all();
    if (keeper.joinable()) keeper.join();
  }

  void Keep() {
    std::unique_lock lock(run_mutex);
    // wait_for returns true once keeper_stop is set, which ends the loop; a timeout returns false
    // and runs one refresh.
    while (!keeper_wake.wait_for(lock, kKeeperPeriod, [this] { return keeper_stop; })) {
      // The lock is released while counting, so Run, Stop and the destructor are not held up by a
      // slow count.
      lock.unlock();
      try {
        ReaderPool::Lease reader = readers.Take();
        totals.records.Update(*reader);
        // recount=true counts positions afresh even inside the reuse window, and requests then
        // serve this fresh count.
        totals.positions.Get(*reader, true);
      } catch (const collect::StoreError&) {
        // The next request says what is wrong with the store.
      }
      lock.lock();
    }
  }

  bool Secure() const { return !options.tls_cert.empty(); }

  std::string UserOf(const httplib::Request& req) {
    // "" means no user. That is always the case when login is off, and also for a missing or
    // unknown session cookie.
    if (!accounts) return "";
    const std::string token = CookieValue(req, kCookie);
    if (token.empty()) return "";
    return sessions.UserOf(token).value_or("");
  }

  PageFrame Frame(const httplib::Request& req) {
    return {PickLanguage(req.get_header_value("Accept-Language")), UserOf(req)};
  }

  const collect::Site* Site() const { return options.site ? &*options.site : nullptr; }

  // The body depends on the path: JSON for the API and downloads, an error page for everything
  // else.
  void Fail(const httplib::Request& req, httplib::Response& res, int status, Word word, const std::string& detail) {
    res.status = status;
    if (IsApiPath(req.path)) {
      res.set_content(JsonError(detail), kJson);
    } else {
      res.set_content(ErrorPage(Frame(req), word, detail), kHtml);
    }
  }

  static std::string JsonError(const std::string& detail) {
    return nlohmann::json{{"error", detail}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // Runs `body` with a reader; a store failure becomes a 503 and drops the reader.
  template <typename Body>
  void WithReader(const httplib::Request& req, httplib::Response& res, Body body) {
    try {
      ReaderPool::Lease lease = readers.Take();
      try {
        // The inner catch drops the failed lease and rethrows. The outer catch, which also covers
        // a failing Take, sends the 503.
        body(*lease);
      } catch (const collect::StoreError&) {
        lease.Drop();
        throw;
      }
    } catch (const collect::StoreError& e) {
      Fail(req, res, 503, Word::kStoreFailed, e.what());
    }
  }

  enum class Needs { kNothing, kMachine, kCard };

  // The view the request asks for; false (and a 400 sent) when a parameter is wrong
  // or one the page needs is missing.
  bool View(const httplib::Request& req, httplib::Response& res, ViewRequest& view, Needs needs = Needs::kNothing) {
    std::string error;
    auto parsed = ParseView(req.params, error);
    // A page's own needs are checked only when parsing succeeded.
    if (parsed && needs == Needs::kMachine && (!parsed->filter.line || !parsed->filter.machine)) {
      error = "line and machine are needed";
    } else if (parsed && needs == Needs::kCard && !parsed->filter.card) {
      error = "card: a card number is needed";
    }
    if (!error.empty()) {
      Fail(req, res, 400, Word::kBadRequest, error);
      return false;
    }
    view = std::move(*parsed);
    return true;
  }

  void Routes();
  void Login(const httplib::Request& req, httplib::Response& res);
  void Download(const httplib::Request& req, httplib::Response& res, collect::ExportFormat format);
};

void ConsoleServer::Impl::Routes() {
  httplib::Server& s = *http;
  // Bodies larger than kMaxBodyBytes are refused with 413, which the error handler below turns
  // into a message.
  s.set_payload_max_length(kMaxBodyBytes);
  // The number of seconds a client may take to send its request.
  s.set_read_timeout(10);
  // Sent with every response.
  s.set_default_headers({
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
       "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  });
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Requests pass when login is off, for the login page and the files it shows, and when they
    // carry a live session.
    if (!accounts || req.path == "/login" || req.path == "/static/console.css" || req.path == "/favicon.svg" ||
        !UserOf(req).empty()) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    if (IsApiPath(req.path)) {
      res.status = 401;
      res.set_content(JsonError("log in first"), kJson);
    } else {
      res.status = 303;
      res.set_header("Location", "/login");
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A response that already has a body, or a redirect from the pre-routing handler, is left as
    // it is. Only 404 and 413 are rewritten.
    if (!res.body.empty() || res.status == 303) return;
    if (res.status == 404) {
      Fail(req, res, 404, Word::kNotFound, req.path);
    } else if (res.status == 413) {
      Fail(req, res, 413, Word::kBadRequest, "the request is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    }
  });
  s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    // Any other exception from a handler becomes a 500 with a fixed message rather than the
    // exception's text.
    Fail(req, res, 500, Word::kStoreFailed, "internal error");
  });

  for (const StaticFile& f : files) {
    std::string pattern;
    // Route patterns are regular expressions, so dots are escaped: "/static/console.css" then
    // matches only itself.
    for (char c : f.path) pattern += (c == '.' ? std::string("\\.") : std::string(1, c));
    // Captures a reference into `files`, which Start fills before Routes and never changes
    // afterwards.
    s.Get(pattern, [&f](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(f.body, f.type.c_str());
    });
  }

  s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    WithReader(req, res, [&](collect::StoreReader& reader) {
      res.set_content(OverviewPage(Frame(req), ReadOverview(reader, Site(), totals)), kHtml);
    });
  });
  s.Get("/machine", [this](const httplib::Request& req, httplib::Response& res) {
    ViewRequest view;
    if (!View(req, res, view, Needs::kMachine)) return;
    WithReader(req, res, [&](collect::StoreReader& reader) {
      // One lease serves all three reads, so the status, the record page and the missing positions
      // come from the same reader.
      MachineView m{ReadMachineStatus(reader, Site(), totals, *view.filter.line, *view.filter.machine), view,
                    ReadRecordPage(reader, view.filter, view.before, view.size),
                    MissingPositions(reader, *view.filter.line, *view.filter.machine, kMissingShown)};
      res.set_content(MachinePage(Frame(req), m), kHtml);
    });
  });
  s.Get("/card", [this](const httplib::Request& req, httplib::Response& res) {
    ViewRequest view;
    if (!View(req, res, view, Needs::kCard)) return;
    WithReader(req, res, [&](collect::StoreReader& reader) {
      CardView c{ReadCardTotals(reader, *view.filter.card), view,
                 ReadRecordPage(reader, view.filter, view.before, view.size)};
      res.set_content(CardPage(Frame(req), c), kHtml);
    });
  });
  s.Get("/runs",
        [this](const httplib::Request& req, httplib::Response& res) { res.set_content(RunsPage(Frame(req)), kHtml); });

  s.Get("/api/overview", [this](const httplib::Request& req, httplib::Response& res) {
    WithReader(req, res, [&](collect::StoreReader& reader) {
      res.set_content(OverviewJson(ReadOverview(reader, Site(), totals)), kJson);
    });
  });
  s.Get("/api/daily", [this](const httplib::Request& req, httplib::Response& res) {
    ViewRequest view;
    if (!View(req, res, view)) return;
    WithReader(req, res, [&](collect::StoreReader& reader) {
      res.set_content(DailyJson(ReadDailySums(reader, view.filter)), kJson);
    });
  });
  s.Get("/api/records", [this](const httplib::Request& req, httplib::Response& res) {
    ViewRequest view;
    if (!View(req, res, view)) return;
    WithReader(req, res, [&](collect::StoreReader& reader) {
      res.set_content(RecordPageJson(ReadRecordPage(reader, view.filter, view.before, view.size)), kJson);
    });
  });
  s.Get("/api/card", [this](const httplib::Request& req, httplib::Response& res) {
    ViewRequest view;
    if (!View(req, res, view, Needs::kCard)) return;
    WithReader(req, res, [&](collect::StoreReader& reader) {
      res.set_content(CardJson(ReadCardTotals(reader, *view.filter.card)), kJson);
    });
  });
  s.Get("/download/records\\.csv", [this](const httplib::Request& req, httplib::Response& res) {
    Download(req, res, collect::ExportFormat::kCsv);
  });
  s.Get("/download/records\\.jsonl", [this](const httplib::Request& req, httplib::Response& res) {
    Download(req, res, collect::ExportFormat::kJsonLines);
  });

  s.Get("/login", [this](const httplib::Request& req, httplib::Response& res) {
    if (!accounts) {
      res.status = 303;
      res.set_header("Location", "/");
      return;
    }
    // false and 0: no error is shown and there is no wait.
    res.set_content(LoginPage(Frame(req), false, 0), kHtml);
  });
  s.Post("/login", [this](const httplib::Request& req, httplib::Response& res) { Login(req, res); });
  s.Post("/logout", [this](const httplib::Request& req, httplib::Response& res) {
    // Closes whatever session the cookie names, then clears the cookie in the browser with
    // Max-Age=0.
    sessions.Close(CookieValue(req, kCookie));
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
                                     (Secure() ? "; Secure" : ""));
    res.status = 303;
    res.set_header("Location", accounts ? "/login" : "/");
  });
}

void ConsoleServer::Impl::Login(const httplib::Request& req, httplib::Response& res) {
  if (!accounts) {
    res.status = 303;
    res.set_header("Location", "/");
    return;
  }
  const std::string user = req.get_param_value("user");
  const std::string password = req.get_param_value("password");
  // The frame has no user, because the one logging in is not yet known.
  const PageFrame frame{PickLanguage(req.get_header_value("Accept-Language")), ""};
  // The throttle is asked before Verify, so a throttled attempt costs no hash check.
  const auto wait = throttle.WaitFor(req.remote_addr, user);
  if (wait.count() > 0) {
    res.status = 429;
    res.set_header("Retry-After", std::to_string(wait.count()));
    res.set_content(LoginPage(frame, true, static_cast<long>(wait.count())), kHtml);
    return;
  }
  if (!accounts->Verify(user, password)) {
    // Only failed checks are counted against this address and name.
    throttle.Failed(req.remote_addr, user);
    res.status = 401;
    res.set_content(LoginPage(frame, true, 0), kHtml);
    return;
  }
  throttle.Succeeded(req.remote_addr, user);
  // HttpOnly keeps scripts from reading the token, SameSite=Strict keeps requests from other sites
  // from carrying it, and Secure is added only over TLS.
  res.set_header("Set-Cookie", std::string(kCookie) + "=" + sessions.Open(user) +
                                   "; Path=/; HttpOnly; SameSite=Strict" + (Secure() ? "; Secure" : ""));
  res.status = 303;
  res.set_header("Location", "/");
}

void ConsoleServer::Impl::Download(const httplib::Request& req, httplib::Response& res, collect::ExportFormat format) {
  ViewRequest view;
  if (!View(req, res, view)) return;
  // The reader is taken before the answer starts, so a store that cannot be read is a
  // 503, not an empty file.
  std::shared_ptr<ReaderPool::Lease> lease;
  try {
    // The provider runs after this handler returns, so it shares the lease and keeps the reader
    // until the stream ends.
    lease = std::make_shared<ReaderPool::Lease>(readers.Take());
  } catch (const collect::StoreError& e) {
    Fail(req, res, 503, Word::kStoreFailed, e.what());
    return;
  }
  const bool csv = format == collect::ExportFormat::kCsv;
  res.set_header("Content-Disposition",
                 csv ? "attachment; filename=\"records.csv\"" : "attachment; filename=\"records.jsonl\"");
  res.set_chunked_content_provider(csv ? "text/csv; charset=utf-8" : "application/x-ndjson; charset=utf-8",
                                   [lease, filter = view.filter, format](size_t, httplib::DataSink& sink) {
                                     SinkBuffer buffer(sink);
                                     std::ostream out(&buffer);
                                     try {
                                       // The whole export is written in this one call to the
                                       // provider.
                                       collect::ExportRecords(**lease, filter, format, out);
                                     } catch (const collect::StoreError&) {
                                       // Without the closing chunk the client sees the download as broken, not short.
                                       lease->Drop();
                                       return false;
                                     }
                                     // If the client left, `out` has failed; returning false ends
                                     // the response without the closing chunk.
                                     if (!out) return false;
                                     // done sends the closing chunk, which tells the client the
                                     // file is complete.
                                     sink.done();
                                     return true;
                                   });
}

ConsoleServer::ConsoleServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ConsoleServer::~ConsoleServer() = default;

std::unique_ptr<ConsoleServer> ConsoleServer::Start(const ServeOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>(options);
  try {
    // The totals are counted once here; requests then read only what is new.
    ReaderPool::Lease reader = impl->readers.Take();
    impl->totals.records.Update(*reader);
    impl->totals.positions.Get(*reader);
  } catch (const collect::StoreError& e) {
    error = e.what();
    return nullptr;
  }
  // RIVO_CHARTJS_PATH is used when no chart_js path is given.
  auto files = LoadStaticFiles(options.chart_js.empty() ? RIVO_CHARTJS_PATH : options.chart_js, error);
  if (!files) return nullptr;
  impl->files = std::move(*files);
  // A host that is not loopback needs accounts; giving a users file for a loopback host turns
  // login on as well.
  if (!IsLoopback(options.host) || !options.users_file.empty()) {
    if (options.users_file.empty()) {
      error = "listening on " + options.host + " needs an account: add one with rivo serve --add-user NAME";
      return nullptr;
    }
    impl->accounts = Accounts::Load(options.users_file, error);
    if (!impl->accounts) return nullptr;
    // An empty file would leave no one able to log in.
    if (impl->accounts->Empty()) {
      error = "listening on " + options.host + " needs an account, and " + options.users_file +
              " has none: add one with rivo serve --add-user NAME";
      return nullptr;
    }
  }
  // The two TLS options must be given both or neither.
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    error = "TLS needs both --tls-cert and --tls-key";
    return nullptr;
  }
  if (!options.tls_cert.empty()) {
    impl->http = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
    // The SSLServer constructor loads the certificate and the key; is_valid reports whether that
    // failed.
    if (!impl->http->is_valid()) {
      error = "cannot use the certificate " + options.tls_cert + " with the key " + options.tls_key;
      return nullptr;
    }
  } else {
    impl->http = std::make_unique<httplib::Server>();
  }
  // Routes needs both `http` and `files` set, so it comes after them.
  impl->Routes();
  if (options.port == 0) {
    // bind_to_any_port returns the chosen port, or a negative number on failure.
    impl->port = impl->http->bind_to_any_port(options.host);
  } else if (impl->http->bind_to_port(options.host, options.port)) {
    impl->port = options.port;
  }
  // port stays 0 when bind_to_port fails.
  if (impl->port <= 0) {
    error = "cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + std::strerror(errno);
    return nullptr;
  }
  // Started last, so any failure above returns with no thread to join. The raw pointer stays valid
  // because Impl's destructor joins the thread.
  impl->keeper = std::thread([raw = impl.get()] { raw->Keep(); });
  return std::unique_ptr<ConsoleServer>(new ConsoleServer(std::move(impl)));
}

int ConsoleServer::Port() const { return impl_->port; }

std::string ConsoleServer::Url() const {
  const std::string& host = impl_->options.host;
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(impl_->Secure() ? "https" : "http") + "://" + shown + ":" + std::to_string(impl_->port) + "/";
}

void ConsoleServer::Run() {
  {
    const std::lock_guard lock(impl_->run_mutex);
    // Stop has already run, so Run returns without listening.
    if (impl_->stopped) return;
    impl_->running = true;
  }
  // Blocks until the server is stopped.
  impl_->http->listen_after_bind();
  const std::lock_guard lock(impl_->run_mutex);
  impl_->running = false;
}

void ConsoleServer::Stop() {
  std::unique_lock lock(impl_->run_mutex);
  impl_->stopped = true;
  // Run may not have started listening yet, when a stop would go unheard: until Run is
  // over, stop again.
  while (impl_->running) {
    lock.unlock();
    // Repeated every 5 ms until Run clears running.
    impl_->http->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lock.lock();
  }
}

}  // namespace rivo::serve
