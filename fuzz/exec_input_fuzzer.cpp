// `rivo exec` input: any bytes, cut into lines and run through the session, on a
// control whose serial line is scripted (nothing answers) and whose clock is
// virtual, so no call touches a device or takes real time.
//
// Checks: nothing crashes or overflows, and every answer is one line of JSON.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/exec_session.h"
#include "control/host/host_seams.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace {

using rivo::DispatchObject;
using rivo::DispId;
using rivo::InvokeResult;
using rivo::MemberInfo;
using rivo::Variant;

// The control as the session sees it, except that Delaytime is held at one second:
// a fuzzed Delaytime of 2^31 - 1 would make every silent call run for ages of
// virtual passes without finding anything more.
class ShortCalls final : public DispatchObject {
 public:
  explicit ShortCalls(std::unique_ptr<DispatchObject> control) : control_(std::move(control)) {}

  const std::vector<MemberInfo>& TypeInfo() const override { return control_->TypeInfo(); }
  InvokeResult Invoke(DispId id, std::vector<Variant>& args) override {
    if (id == DispId::Delaytime && !args.empty()) args[0] = int32_t{1};
    return control_->Invoke(id, args);
  }
  InvokeResult Invoke(const std::string& name, std::vector<Variant>& args) override {
    if (name == "Delaytime" && !args.empty()) args[0] = int32_t{1};
    return control_->Invoke(name, args);
  }
  void SetPropertyChangedSink(std::function<void(const std::string&)> sink) override {
    control_->SetPropertyChangedSink(std::move(sink));
  }
  const rivo::Picture& LogoPicture() const override { return control_->LogoPicture(); }

 private:
  std::unique_ptr<DispatchObject> control_;
};

struct Harness {
  Harness() {
    // The card methods find no reader library and fail at once; nothing is shown.
    setenv("RIVO_READER_LIB", "/nonexistent/rivo-fuzz/libUsbMf010.so", 1);
    unsetenv("RIVO_TRACE");
    rivo::host::SetCriticalMessage([](const std::string&) {});
  }
  rivo::testkit::VirtualTime time;
  rivo::testkit::ScriptedPort port;
  rivo::testkit::ScopedPlatform use{&port};
  ShortCalls control{rivo::CreateObject("VOLSTEN.CRivo")};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness;  // lives for the whole run
  harness->port.writes.clear();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  rivo::cli::ExecOptions options;
  options.max_line_bytes = 4096;  // small, so the fuzzer reaches the limit too
  rivo::cli::RunExec(harness->control, in, out, options);

  std::istringstream answers(out.str());
  for (std::string line; std::getline(answers, line);) {
    if (nlohmann::json::parse(line, nullptr, false).is_discarded()) std::abort();
  }
  return 0;
}
