/*
 * CRivo's public methods forward to Impl, which keeps the reply time limit, the exchange mode, the
 * last error text and the exchange state between calls. Device methods go through Impl::Run: the
 * machine number is checked, Request builds the frame, RunExchange sends it within a time limit,
 * and the outcome sets or clears LastError. OpenComm stores its result in the same exchange state,
 * where ExchangeFailure later reads it.
 */
#include "control/rivo.h"

#include "control/rivo_impl.h"

#include "control/protocol/field_encoding.h"
#include "control/protocol/frame.h"
#include "control/serial/comm.h"

namespace rivo {

CRivo::CRivo() : impl_(std::make_unique<Impl>()) {}
CRivo::~CRivo() = default;
// Moving transfers the Impl pointer, so a moved-from control holds none; the header limits it to
// destruction or assignment.
CRivo::CRivo(CRivo&&) noexcept = default;
CRivo& CRivo::operator=(CRivo&&) noexcept = default;

int32_t CRivo::Delaytime() const { return impl_->delaytime_; }
void CRivo::OnPropertyChanged(std::function<void(const std::string& name)> notify) {
  impl_->notify_ = std::move(notify);
}
const std::string& CRivo::LastError() const { return impl_->last_error_; }
int32_t CRivo::FastMode() const { return impl_->mode_.fast ? 1 : 0; }
// Any nonzero value switches the mode on, and the getters give back 1 or 0, so a 5 set is read
// back as 1.
void CRivo::SetFastMode(int32_t on) { impl_->mode_.fast = on != 0; }
int32_t CRivo::EchoSuppress() const { return impl_->mode_.echo ? 1 : 0; }
void CRivo::SetEchoSuppress(int32_t on) { impl_->mode_.echo = on != 0; }
int32_t CRivo::FrameGap() const { return impl_->mode_.gap_ms; }
void CRivo::SetFrameGap(int32_t ms) { impl_->mode_.gap_ms = ms; }
int32_t CRivo::FrameCheck() const { return static_cast<int32_t>(impl_->mode_.frame_check); }

int32_t CRivo::OpenComm(int16_t ComPort, int32_t BaudRate) {
  if (BaudRate <= 0) {
    // Refused before the device is touched: a port left open on a bad rate would
    // stay locked against every other program.
    impl_->Fail("BaudRate " + std::to_string(BaudRate) + " is not a line rate (1 or more): the port was not opened");
    return impl_->work_.last_port_result = -1;
  }
  const std::string settings = "baud=" + std::to_string(BaudRate) + " parity=N data=8 stop=1";
  // Ports 10 and above are opened through the "\\.\" device prefix, e.g. port 12 as "\\.\COM12";
  // lower ports keep their plain name.
  const std::string name = ComPort < 10 ? "COM" + std::to_string(ComPort) : "\\\\.\\COM" + std::to_string(ComPort);
  impl_->work_.last_port_result = serial::CommOpen(ComPort, name, settings);
  if (impl_->work_.last_port_result != 0) {
    std::string text;
    // On failure the stored result becomes the code CommGetError reports, and that code is what
    // OpenComm returns.
    impl_->work_.last_port_result = serial::CommGetError(text);
    impl_->Fail(text);
  } else {
    impl_->Succeed();
  }
  return impl_->work_.last_port_result;
}

int32_t CRivo::CloseComm(int16_t ComPort) {
  const int32_t result = serial::CommClose(ComPort);
  if (result != 0) {
    std::string text;
    serial::CommGetError(text);
    impl_->Fail(text);
  } else {
    impl_->Succeed();
  }
  return result;
}

void CRivo::SetDelaytime(int32_t seconds) {
  impl_->delaytime_ = seconds;
  // The notification carries only the name "Delaytime", not the value.
  if (impl_->notify_) impl_->notify_("Delaytime");
}

bool CRivo::Impl::InRange(const char* name, int64_t value, int64_t lo, int64_t hi) {
  if (value >= lo && value <= hi) return true;
  Fail(std::string(name) + " " + std::to_string(value) + " is outside " + std::to_string(lo) + ".." +
       std::to_string(hi) + ": nothing was sent");
  return false;
}

std::optional<Bytes> CRivo::Impl::Request(const protocol::CommandDescriptor& command, int64_t machine,
                                          const Bytes& data) {
  auto frame = protocol::BuildRequest(static_cast<uint8_t>(machine), command, data);
  // BuildRequest gives nothing when the data size differs from the command's data_length; the
  // caller then sends nothing and returns -1.
  if (!frame) {
    Fail(std::string(command.method) + ": " + std::to_string(data.size()) +
         " data bytes built where the command carries " + std::to_string(command.data_length) + ": nothing was sent");
  }
  return frame;
}

int32_t CRivo::Impl::Run(const protocol::CommandDescriptor& command, int16_t port, int64_t machine, const Bytes& data,
                         Bytes& reply) {
  if (!MachineOk(machine)) return -1;
  const auto frame = Request(command, machine, data);
  if (!frame) return -1;
  // A command with its own positive time limit ignores Delaytime; with no fixed limit and
  // Delaytime 5 the exchange gets 5 s.
  const double limit = command.fixed_time_limit > 0 ? command.fixed_time_limit : delaytime_;
  const int32_t result = protocol::RunExchange(port, *frame, command, limit, ModeFor(port), work_, reply);
  if (result == 0) {
    Succeed();
  } else {
    // ExchangeFailure explains from work_, the state this exchange ran with, so it has to run
    // before the next exchange reuses it.
    Fail(ExchangeFailure(command.method, port, machine, limit));
  }
  return result;
}

protocol::ExchangeMode CRivo::Impl::ModeFor(int16_t port) { return protocol::ModeForPort(mode_, port); }

void CRivo::SetFrameCheck(int32_t check) {
  if (!impl_->InRange("FrameCheck", check, 0, 3)) return;
  impl_->mode_.frame_check = static_cast<protocol::FrameCheck>(check);
  impl_->Succeed();
}

std::string CRivo::Impl::ExchangeFailure(const char* method, int16_t port, int64_t machine, double limit) {
  const std::string where = " on port " + std::to_string(port);
  switch (work_.outcome) {
    case protocol::Outcome::LineBusy:
      return std::string(method) + ": the line" + where + " never went quiet within " +
             std::to_string(static_cast<int>(limit)) + " s: nothing was sent";
    default: {
      std::string text = std::string(method) + ": no complete reply from machine " + std::to_string(machine) + where +
                         " within " + std::to_string(static_cast<int>(limit)) + " s";
      // Reads that failed (a port not open, a device gone) say more than the silence.
      if (work_.last_port_result < 0) {
        std::string why;
        serial::CommGetError(why);
        // The port error is added only when it differs from the write error, which the WriteFailed
        // clause below prints anyway.
        if (why != work_.write_error) text += " (" + why + ")";
      }
      // So does a request that never went out (a stalled device, a port not open).
      if (work_.outcome == protocol::Outcome::WriteFailed) {
        text += ": the request could not be written (" + work_.write_error + ")";
      }
      // And a reply that came but was not a good frame.
      if (!work_.refusal.empty()) text += " (refused: " + work_.refusal + ")";
      return text;
    }
  }
}

int32_t CRivo::Impl::Run(const protocol::CommandDescriptor& command, int16_t port, int64_t machine, const Bytes& data) {
  Bytes reply;
  // The reply is collected into a local and discarded; only the result reaches the caller.
  return Run(command, port, machine, data, reply);
}

int32_t CRivo::Impl::RunValue(const protocol::CommandDescriptor& command, int16_t port, int64_t machine,
                              const char* name, int64_t value, int64_t max, int width, const Bytes& prefix) {
  if (!MachineOk(machine) || !InRange(name, value, 0, max)) return -1;
  // The data is the prefix followed by the value in width bytes: value 300, width 2 and an empty
  // prefix give 01 2C.
  return Run(command, port, machine, protocol::Join(prefix, protocol::BigEndian(static_cast<uint32_t>(value), width)));
}

}  // namespace rivo
