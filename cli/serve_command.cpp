/*
 * `rivo serve` starts the site console, a web server over the record store, or with --add-user
 * adds an account to its password file and stops. Serve builds ServeOptions from the options and
 * an optional site file, then blocks SIGINT and SIGTERM before the server starts. It runs the
 * server on the calling thread and lets a second thread wait for those signals to stop it. AddUser
 * reads the password from standard input, asking twice at a terminal.
 */
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/collect_command.h"
#include "collect/host_facts.h"
#include "collect/site.h"
#include "serve/accounts.h"
#include "serve/console_server.h"

namespace rivo::cli {
namespace {

// listen defaults to the loopback address, where logins are asked for only when --users is given.
struct ServeArgs {
  std::string store;
  std::string site_file;
  std::string listen = "127.0.0.1:8080";
  std::string users;
  std::string tls_cert, tls_key;
  std::string add_user;
};

// The password file beside the default store unless told.
std::string DefaultUsersFile() {
  // The folder of the default store, plus "console-users".
  return (std::filesystem::path(collect::DefaultStorePath()).parent_path() / "console-users").string();
}

// One line from standard input; from a terminal without echo.
bool ReadPassword(const char* prompt, std::string& password) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  // Echo is turned off only on a terminal; from a pipe the line is read as it is, with no prompt.
  if (terminal) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, password));
  if (terminal) {
    // The saved settings are put back even when getline fails, so the terminal does not stay
    // without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // A trailing carriage return, as from a CR LF line ending, is not part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return ok;
}

int AddUser(const ServeArgs& a) {
  const std::string file = a.users.empty() ? DefaultUsersFile() : a.users;
  std::string password, again;
  if (!ReadPassword("password: ", password)) {
    std::fprintf(stderr, "rivo serve: no password given\n");
    return 2;
  }
  // The password is confirmed only at a terminal; a script piping in one line is not asked twice.
  if (isatty(STDIN_FILENO) && (!ReadPassword("again: ", again) || again != password)) {
    std::fprintf(stderr, "rivo serve: the passwords differ; nothing changed\n");
    return 2;
  }
  if (const std::string error = serve::AddUser(file, a.add_user, password); !error.empty()) {
    std::fprintf(stderr, "rivo serve: %s; nothing changed\n", error.c_str());
    return 2;
  }
  std::fprintf(stderr, "rivo serve: %s can log in (password file %s)\n", a.add_user.c_str(), file.c_str());
  return 0;
}

int Serve(const ServeArgs& a) {
  std::string error;
  serve::ServeOptions options;
  if (!a.site_file.empty()) {
    options.site = collect::LoadSite(a.site_file, error);
    if (!options.site) {
      std::fprintf(stderr, "rivo serve: %s\n", error.c_str());
      return 2;
    }
  }
  // The store is --store first, then the site file's store, then the default.
  options.store = !a.store.empty()                               ? a.store
                  : options.site && !options.site->store.empty() ? options.site->store
                                                                 : collect::DefaultStorePath();
  const auto listen = serve::ParseListen(a.listen, error);
  if (!listen) {
    std::fprintf(stderr, "rivo serve: %s\n", error.c_str());
    return 2;
  }
  options.host = listen->first;
  options.port = listen->second;
  // A password file given, or an address others can reach: logins are needed.
  if (!a.users.empty() || !serve::IsLoopback(options.host)) {
    options.users_file = a.users.empty() ? DefaultUsersFile() : a.users;
  }
  options.tls_cert = a.tls_cert;
  options.tls_key = a.tls_key;

  // Signals are taken by one thread that stops the server, so the others never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // The mask is set before Start, so every thread started afterwards inherits it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto server = serve::ConsoleServer::Start(options, error);
  if (!server) {
    std::fprintf(stderr, "rivo serve: %s\n", error.c_str());
    return 2;
  }
  // The URL is flushed at once, so a script reading standard output through a pipe sees it before
  // Run blocks.
  std::printf("rivo serve: %s\n", server->Url().c_str());
  std::fflush(stdout);
  std::thread stopper([&] {
    int signal = 0;
    // Waits for SIGINT or SIGTERM; Stop then lets Run return on the main thread.
    sigwait(&stop_signals, &signal);
    server->Stop();
  });
  server->Run();
  // Run ended by itself (it cannot, short of a failure): let the stopper go too.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace

void AddServeCommand(CLI::App& app, std::function<int()>& run) {
  auto args = std::make_shared<ServeArgs>();
  CLI::App* c = app.add_subcommand("serve", "the site console: a read-only web view of the record store");
  c->add_option("--store", args->store, "SQLite file or postgresql:// URI (default: the site file's, else the user's)");
  c->add_option("--site", args->site_file, "site file: its lines and machines show even with nothing stored");
  c->add_option("--listen", args->listen, "HOST:PORT; any address but 127.0.0.1 (or ::1) needs an account")
      ->capture_default_str();
  c->add_option(
      "--users", args->users,
      "password file: logins are needed (default off the loopback address: console-users beside the default store)");
  c->add_option("--tls-cert", args->tls_cert, "certificate (PEM) for HTTPS");
  c->add_option("--tls-key", args->tls_key, "its private key (PEM)");
  c->add_option("--add-user", args->add_user,
                "add the account NAME (or give it a new password) and stop; the password is read from standard input");
  // A non-empty --add-user picks AddUser instead of starting the server.
  c->callback([&run, args] { run = [args] { return args->add_user.empty() ? Serve(*args) : AddUser(*args); }; });
}

}  // namespace rivo::cli
