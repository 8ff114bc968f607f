// A stand-in for the control: records every call (identifier, arguments as sent, time
// on the host clock) and answers from a script, changing by-reference arguments as the
// real control would. Its type information is the real control's; reading LastError
// answers `last_error` and is not recorded (it sends nothing).
#pragma once

#include <functional>
#include <vector>

#include "control/dispatch/dispatch.h"
#include "control/host/host_seams.h"

namespace tapbench::testing {

struct RecordedCall {
  rivo::DispId id;
  std::vector<rivo::Variant> args;
  double at;
};

inline rivo::InvokeResult Returns(int32_t result) {
  rivo::InvokeResult r;
  r.value = result;
  return r;
}

class FakeControl final : public rivo::DispatchObject {
 public:
  FakeControl() {
    logo_.width = 123;
    logo_.height = 45;
    logo_.rgb.assign(static_cast<std::size_t>(logo_.width * logo_.height * 3), 0x40);
  }

  const std::vector<rivo::MemberInfo>& TypeInfo() const override { return rivo::TypeLibrary(); }

  rivo::InvokeResult Invoke(rivo::DispId id, std::vector<rivo::Variant>& args) override {
    if (id == rivo::DispId::LastError && args.empty()) {
      rivo::InvokeResult r;
      r.value = last_error;
      return r;
    }
    calls.push_back({id, args, rivo::host::Now()});
    if (respond) return respond(id, args);
    return Returns(0);
  }
  rivo::InvokeResult Invoke(const std::string&, std::vector<rivo::Variant>&) override {
    rivo::InvokeResult r;
    r.error = rivo::DispatchError::UnknownMember;
    r.message = "unknown member";
    return r;
  }
  void SetPropertyChangedSink(std::function<void(const std::string&)>) override {}
  const rivo::Picture& LogoPicture() const override { return logo_; }

  std::vector<RecordedCall> CallsTo(rivo::DispId id) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls) {
      if (c.id == id) out.push_back(c);
    }
    return out;
  }

  std::vector<RecordedCall> calls;
  std::function<rivo::InvokeResult(rivo::DispId, std::vector<rivo::Variant>&)> respond;
  std::string last_error;

 private:
  rivo::Picture logo_;
};

}  // namespace tapbench::testing
