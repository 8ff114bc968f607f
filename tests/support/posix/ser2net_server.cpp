/*
 * Runs ser2net as a child process that serves serial devices on loopback TCP ports, one port per
 * Ser2netLine. The constructor picks the ports and a temporary directory. Start writes the YAML
 * configuration there, forks and execs ser2net with its output going to a log, and polls until
 * every port listens, the child ends or 10 seconds pass. Kill ends and reaps the child, and the
 * destructor also removes the directory.
 */
#include "tests/support/ser2net_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace rivo::testkit {
namespace {

// Returns the first executable ser2net among fixed directories, or "" when there is none, which
// Start reports as not installed.
std::string FindSer2net() {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin", "/sbin"}) {
    const std::string path = std::string(dir) + "/ser2net";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

}  // namespace

int FreeLocalPort() {
  // Bound to port 0, the kernel picks a free port; closed again, it stays free
  // until someone takes it (ports are handed out in turn, so not soon).
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

Ser2net::Ser2net(std::vector<Ser2netLine> lines) : lines_(std::move(lines)) {
  // Ports are picked up front so that Address can answer before Start; each port stays free only
  // until something else binds it.
  for (size_t i = 0; i < lines_.size(); ++i) ports_.push_back(FreeLocalPort());
  char tmpl[] = "/tmp/rivo-ser2net-XXXXXX";
  if (::mkdtemp(tmpl) != nullptr) dir_ = tmpl;
}

Ser2net::~Ser2net() {
  Kill();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string Ser2net::Address(size_t i) const {
  return std::string(lines_.at(i).rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(ports_.at(i));
}

// Whether 127.0.0.1:port is in LISTEN state, told from /proc/net/tcp: connecting
// to find out would make ser2net open the device and hold it for a moment.
bool Ser2net::Listening(int port) const {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char wanted[16];
  // This is the port as a colon and four uppercase hex digits, e.g. 8080 gives ":1F90", which is
  // matched against the end of the local address column; "0A" in the state column is LISTEN.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) return true;
  }
  return false;
}

bool Ser2net::Start() {
  error_.clear();
  const std::string program = FindSer2net();
  if (program.empty()) {
    error_ = "ser2net is not installed (Debian package ser2net; scripts/bootstrap installs it)";
    return false;
  }
  if (dir_.empty()) {
    error_ = "no directory for ser2net's configuration";
    return false;
  }
  const std::string config = dir_ + "/ser2net.yaml";
  {
    // The inner scope closes the file so the configuration is complete on disk before ser2net
    // reads it. Each line's accepter adds the telnet rfc2217 layer only for rfc2217 lines, and the
    // connector opens the device at the line's baud with n81 framing.
    std::ofstream out(config);
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Ser2netLine& l = lines_[i];
      out << "connection: &line" << i << "\n"
          << "  accepter: " << (l.rfc2217 ? "telnet(rfc2217),tcp(nodelay)," : "tcp(nodelay),") << "127.0.0.1,"
          << ports_[i] << "\n"
          << "  connector: serialdev," << l.device << "," << l.baud << "n81,local\n"
          << "  options:\n"
          << "    kickolduser: true\n"
          << "    chardelay: " << (l.chardelay ? "true" : "false") << "\n";
    }
  }
  const std::string log = dir_ + "/ser2net.log";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // -n: stay in the foreground; -d: messages to stderr (into the log); -P: a pid
    // file of its own instead of the system's.
    const std::string pidfile = dir_ + "/ser2net.pid";
    // In the child, a failed log redirect exits with 126 and a failed exec with 127; _exit skips
    // the parent's atexit handlers and stdio flushing.
    if (std::freopen(log.c_str(), "w", stderr) == nullptr) ::_exit(126);
    ::dup2(::fileno(stderr), STDOUT_FILENO);
    ::execl(program.c_str(), "ser2net", "-n", "-d", "-c", config.c_str(), "-P", pidfile.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    bool all = true;
    for (int port : ports_) all = all && Listening(port);
    if (all) return true;
    int status = 0;
    // A child that has already exited is reaped here, so pid_ is cleared and Kill will not signal
    // a pid that is gone.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      error_ = "ser2net ended at start: " + text.str();
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      error_ = "ser2net did not listen within 10 s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Ser2net::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace rivo::testkit
