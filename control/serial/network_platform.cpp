#include "control/serial/network_platform.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "control/serial/line_settings.h"
#include "control/serial/network_address.h"
#include "control/serial/device_name.h"
#include "control/serial/port_variables.h"
#include "control/serial/socket_ops.h"
#include "control/serial/system_errors.h"
#include "control/serial/telnet_session.h"

namespace rivo::serial {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Handles of this backend are numbers of its own, not sockets: a port keeps its
// handle across reconnections. They are odd and above 2^30, where no descriptor
// (Linux allows at most 2^20 per process) and no Windows handle (a multiple of 4) lies.
constexpr Handle kFirstHandle = (Handle{1} << 30) + 1;

// The most taken off a socket per look; more waits for the next.
constexpr size_t kReceiveChunk = 4096;

// The text of the calling thread's last failure of this backend, for ErrorText.
struct Failure {
  int code = 0;
  std::string text;
};
thread_local Failure t_failure;

int Fail(int code, std::string text) {
  t_failure = Failure{code, std::move(text)};
  return code;
}

struct Connection {
  std::mutex mu;
  std::string device;
  NetworkAddress address;
  net::Socket socket = net::kNoSocket;
  std::optional<telnet::Session> telnet;  // RFC 2217 only
  Bytes input;                            // line bytes come and not yet read
  Timeouts timeouts;
  std::optional<LineState> line;  // as last applied; sent again after a reconnection
  int rts = -1, dtr = -1;         // as last sent; -1 until then
  Failure down;                   // why the connection is down; code 0 while it is up
  bool reconnect_tried = false;   // since the last write
  bool away = false;              // the last attempt to connect again failed
  bool purge_pending = false;     // RFC 2217: the server's purge waits to go out with the next request

  bool Up() const { return socket != net::kNoSocket; }
  bool Rfc2217() const { return address.scheme == NetworkScheme::kRfc2217; }

  void Drop(int code, std::string why) {
    net::Close(socket);
    socket = net::kNoSocket;
    down = Failure{code, std::move(why)};
  }

  int FailDown() { return Fail(down.code, down.text); }

  int Connect() {
    std::string why;
    net::Socket s = net::kNoSocket;
    if (int err = net::Connect(address.host, address.port, kConnectTimeoutMs, s, why)) {
      return Fail(err, "connect to " + address.Endpoint() + ": " + why);
    }
    socket = s;
    down = Failure{};
    rts = dtr = -1;
    purge_pending = false;
    if (Rfc2217()) {
      telnet.emplace();
      if (int err = SendRaw(telnet->Greeting())) return err;
    }
    return 0;
  }

  // Sends bytes as they are (line bytes already escaped). A failure drops the connection.
  int SendRaw(const Bytes& bytes) {
    size_t sent = 0;
    const uint64_t limit = uint64_t{timeouts.write_total_multiplier} * bytes.size() + timeouts.write_total_constant;
    const uint32_t limit_ms = static_cast<uint32_t>(std::min<uint64_t>(limit, 0xFFFFFFFFu));
    if (int err = net::Send(socket, bytes.data(), bytes.size(), limit_ms, sent)) {
      // Part of a frame may be on its way: the stream is no use any more.
      Drop(err, err == kErrorTimedOut ? "the device server at " + address.Endpoint() + " took no data for " +
                                            std::to_string(limit_ms) + " ms"
                                      : "sending to " + address.Endpoint() + ": " + net::ErrorText(err));
      return FailDown();
    }
    return 0;
  }

  // Takes everything the socket holds into `input` (Telnet removed, answered).
  // 0, or the failure that dropped the connection.
  int Pull() {
    if (!Up()) return 0;
    uint8_t buffer[kReceiveChunk];
    for (;;) {
      size_t got = 0;
      bool closed = false;
      if (int err = net::Receive(socket, buffer, sizeof buffer, got, closed)) {
        Drop(err, "the connection to " + address.Endpoint() + " failed: " + net::ErrorText(err));
        return FailDown();
      }
      if (closed) {
        Drop(net::kErrorConnectionLost, "the device server at " + address.Endpoint() + " closed the connection");
        return FailDown();
      }
      if (got == 0) return 0;
      if (!telnet) {
        input.insert(input.end(), buffer, buffer + got);
      } else {
        Bytes reply;
        telnet->Feed(buffer, got, input, reply);
        if (telnet->Broken()) {
          Drop(net::kErrorProtocol,
               "the device server at " + address.Endpoint() + " broke the Telnet protocol: " + telnet->Fault());
          return FailDown();
        }
        if (!reply.empty()) {
          if (int err = SendRaw(reply)) return err;
        }
      }
      if (got < sizeof buffer) return 0;
    }
  }

  // Waits for the socket up to `deadline`; 0 also when time ran out.
  int WaitAndPull(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    bool readable = false;
    if (int err = net::WaitReadable(socket, static_cast<uint32_t>(std::max<int64_t>(left, 0)), readable)) {
      return Fail(err, "waiting on " + address.Endpoint() + ": " + net::ErrorText(err));
    }
    return readable ? Pull() : 0;
  }

  // Sends the line settings and waits until the server has taken the COM-port
  // option and confirmed the rate.
  int ApplyLine(const LineState& state) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    const std::string at = "the device server at " + address.Endpoint();
    const std::string limit = std::to_string(kConnectTimeoutMs / 1000) + " s";
    while (telnet->com_port() == telnet::Session::ComPort::kAsked) {
      if (Clock::now() >= deadline)
        return Fail(kErrorTimedOut, at + " did not take the COM-port option within " + limit);
      if (int err = WaitAndPull(deadline)) return err;
      if (!Up()) return FailDown();
    }
    if (telnet->com_port() == telnet::Session::ComPort::kRefused) {
      return Fail(net::kErrorProtocol, at + " refused the COM-port option (RFC 2217): it cannot set the line");
    }
    telnet->ForgetConfirmedBaud();
    if (int err = SendRaw(telnet::LineSettingsMessages(state))) return err;
    while (!telnet->ConfirmedBaud()) {
      if (Clock::now() >= deadline)
        return Fail(kErrorTimedOut, at + " did not confirm the line settings within " + limit);
      if (int err = WaitAndPull(deadline)) return err;
      if (!Up()) return FailDown();
    }
    if (*telnet->ConfirmedBaud() != state.baud) {
      return Fail(kErrorInvalidArgument, at + " set its line to " + std::to_string(*telnet->ConfirmedBaud()) +
                                             " baud when asked for " + std::to_string(state.baud));
    }
    return 0;
  }

  // Connects again once per exchange when the connection is down.
  int EnsureUp() {
    if (Up()) return 0;
    if (reconnect_tried) return FailDown();
    reconnect_tried = true;
    if (int err = Connect()) {
      away = true;
      down = t_failure;
      return err;
    }
    if (Rfc2217() && line) {
      if (int err = ApplyLine(*line)) {
        away = true;
        Drop(err, t_failure.text);
        return FailDown();
      }
    }
    away = false;
    return 0;
  }

  int SendControl(int& known, bool on, uint8_t on_value, uint8_t off_value) {
    if (known == static_cast<int>(on)) return 0;  // the server's line is so already
    if (int err = SendRaw(telnet::ComPortMessage(telnet::kSetControl, {on ? on_value : off_value}))) return err;
    known = on ? 1 : 0;
    return 0;
  }
};

class NetworkBackend final : public NetworkPlatform {
 public:
  int OpenAddress(const std::string& device, Handle& handle) override {
    handle = kInvalidHandle;
    auto parsed = ParseNetworkAddress(device);
    if (auto* why = std::get_if<std::string>(&parsed))
      return Fail(kErrorInvalidArgument, "\"" + device + "\": " + *why);
    auto c = std::make_shared<Connection>();
    c->device = device;
    c->address = std::get<NetworkAddress>(parsed);
    if (int err = c->Connect()) {
      c->Drop(err, t_failure.text);
      return c->FailDown();
    }
    std::lock_guard lock(mu_);
    handle = next_;
    next_ += 2;
    connections_[handle] = std::move(c);
    return 0;
  }

  int Open(const std::string& name, Handle& handle) override {
    handle = kInvalidHandle;
    const std::optional<int> n = ComNumberOf(name);
    const std::optional<std::string> device = n ? NamedDevice(*n) : std::nullopt;
    if (!device || !IsNetworkDevice(*device)) return Fail(kErrorInvalidArgument, name + " names no network address");
    const int err = OpenAddress(*device, handle);
    // Name the variable the address came from, where the address was the fault.
    if (err == kErrorInvalidArgument) t_failure.text = PortVariable(*n) + "=" + t_failure.text;
    return err;
  }

  int SetQueueSizes(Handle handle, uint32_t, uint32_t) override { return Find(handle) ? 0 : BadHandle(); }

  int Purge(Handle handle, uint32_t mask) override {
    return With(handle, [&](Connection& c) {
      if (int err = c.EnsureUp()) return err;
      if (mask & kPurgeRxClear) {
        if (int err = c.Pull()) return err;
        c.input.clear();
        // The server's purge goes out with the next request, in the same segment
        // and so before it: one packet and one wake-up of the server less per
        // exchange. COM-port messages go only to a server that took the option (at
        // open it has not answered yet, and there is nothing of this connection to drop).
        c.purge_pending = c.Rfc2217() && c.telnet->com_port() == telnet::Session::ComPort::kAccepted;
      }
      return 0;
    });
  }

  int SetTimeouts(Handle handle, const Timeouts& timeouts) override {
    return With(handle, [&](Connection& c) {
      c.timeouts = timeouts;
      return 0;
    });
  }

  int GetLineState(Handle handle, LineState& state) override {
    return With(handle, [&](Connection& c) {
      state = c.line.value_or(LineState{});
      return 0;
    });
  }

  int BuildLineState(const std::string& settings, LineState& state) override {
    return ParseLineSettings(settings, state);
  }

  int SetLineState(Handle handle, const LineState& state) override {
    return With(handle, [&](Connection& c) {
      if (c.Rfc2217()) {
        if (!c.Up()) return c.FailDown();
        if (int err = c.ApplyLine(state)) return err;
      }
      c.line = state;
      return 0;
    });
  }

  int Close(Handle handle) override {
    std::shared_ptr<Connection> c;
    {
      std::lock_guard lock(mu_);
      auto it = connections_.find(handle);
      if (it == connections_.end()) return BadHandle();
      c = std::move(it->second);
      connections_.erase(it);
    }
    std::lock_guard lock(c->mu);
    net::Close(c->socket);
    c->socket = net::kNoSocket;
    return 0;
  }

  int QueryStatus(Handle handle, uint32_t& error_flags, int32_t& waiting) override {
    error_flags = 0;
    waiting = 0;
    return With(handle, [&](Connection& c) {
      const int err = c.Pull();
      // Bytes that came before a drop are the line's: they are read first.
      waiting = static_cast<int32_t>(std::min<size_t>(c.input.size(), 0x7FFFFFFF));
      if (waiting > 0) return 0;
      if (err) return err;
      return c.Up() ? 0 : c.FailDown();
    });
  }

  int Read(Handle handle, uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    return With(handle, [&](Connection& c) {
      got = std::min(capacity, c.input.size());
      std::copy_n(c.input.begin(), got, buffer);
      c.input.erase(c.input.begin(), c.input.begin() + static_cast<std::ptrdiff_t>(got));
      return 0;
    });
  }

  int Write(Handle handle, const uint8_t* data, size_t count, size_t& written) override {
    written = 0;
    return With(handle, [&](Connection& c) {
      const int up = c.EnsureUp();
      c.reconnect_tried = false;
      if (up) return up;
      Bytes bytes;
      if (c.purge_pending) {
        bytes = telnet::ComPortMessage(telnet::kPurgeData, {telnet::kPurgeServerReceive});
        c.purge_pending = false;
      }
      if (c.telnet) {
        telnet::AppendEscaped(bytes, data, count);
      } else {
        bytes.assign(data, data + count);
      }
      if (int err = c.SendRaw(bytes)) return err;
      written = count;
      return 0;
    });
  }

  int WaitForInput(Handle handle, uint32_t timeout_us, bool& ready) override {
    ready = false;
    return With(handle, [&](Connection& c) {
      const auto deadline = Clock::now() + std::chrono::microseconds(timeout_us);
      for (;;) {
        if (!c.input.empty()) {
          ready = true;
          return 0;
        }
        if (!c.Up()) return c.FailDown();
        if (int err = c.WaitAndPull(deadline)) return err;
        // Telnet alone (a negotiation, a notice) is no input; wait on.
        if (c.input.empty() && Clock::now() >= deadline) return 0;
      }
    });
  }

  uint32_t InputLatencyUs(Handle) override { return kNetworkInputLatencyUs; }

  int SetModemLine(Handle handle, EscapeFunction function) override {
    return With(handle, [&](Connection& c) {
      if (!c.Rfc2217()) return 0;  // raw TCP: the server keeps its lines as they are
      if (!c.Up()) return c.FailDown();
      switch (function) {
        case EscapeFunction::SetRts: return c.SendControl(c.rts, true, telnet::kRtsOn, telnet::kRtsOff);
        case EscapeFunction::ClrRts: return c.SendControl(c.rts, false, telnet::kRtsOn, telnet::kRtsOff);
        case EscapeFunction::SetDtr: return c.SendControl(c.dtr, true, telnet::kDtrOn, telnet::kDtrOff);
        case EscapeFunction::ClrDtr: return c.SendControl(c.dtr, false, telnet::kDtrOn, telnet::kDtrOff);
        case EscapeFunction::SetBreak:
          return c.SendRaw(telnet::ComPortMessage(telnet::kSetControl, {telnet::kBreakOn}));
        case EscapeFunction::ClrBreak:
          return c.SendRaw(telnet::ComPortMessage(telnet::kSetControl, {telnet::kBreakOff}));
      }
      return Fail(kErrorInvalidArgument, "no such modem line");
    });
  }

  bool Gone(Handle handle) override {
    std::shared_ptr<Connection> c = Find(handle);
    if (!c) return false;
    std::lock_guard lock(c->mu);
    return c->away && !c->Up();
  }

  std::optional<std::string> TakeFailureText(int code) override {
    Failure f = std::move(t_failure);
    t_failure = Failure{};
    if (f.code != code || f.text.empty()) return std::nullopt;
    return f.text;
  }

  void ForgetFailure() override { t_failure = Failure{}; }

  std::string ErrorText(int code) override { return TakeFailureText(code).value_or(net::ErrorText(code)); }

 private:
  std::shared_ptr<Connection> Find(Handle handle) {
    std::lock_guard lock(mu_);
    auto it = connections_.find(handle);
    return it == connections_.end() ? nullptr : it->second;
  }

  static int BadHandle() { return Fail(kErrorInvalidHandle, "not a network port that is open"); }

  template <typename F>
  int With(Handle handle, F f) {
    std::shared_ptr<Connection> c = Find(handle);
    if (!c) return BadHandle();
    std::lock_guard lock(c->mu);
    return f(*c);
  }

  std::mutex mu_;
  Handle next_ = kFirstHandle;
  std::map<Handle, std::shared_ptr<Connection>> connections_;
};

}  // namespace

NetworkPlatform& TheNetworkPlatform() {
  static NetworkBackend backend;
  return backend;
}

}  // namespace rivo::serial
