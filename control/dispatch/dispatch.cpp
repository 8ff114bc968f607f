/*
 * Implements the dispatch interface over one CRivo per object. A call by identifier or by name
 * finds its entry in the shared member table. Call then checks the argument count, coerces each
 * argument to its declared type, and only then runs the entry's thunk on the owned control.
 * By-reference results are copied back into the caller's arguments. TypeLibrary and each object's
 * TypeInfo give the same list, built once from the member table.
 */
#include "control/dispatch/dispatch.h"

#include <algorithm>
#include <cctype>

#include "control/dispatch/coercion.h"
#include "control/dispatch/member_table.h"

namespace rivo {

namespace {

// Names match ignoring ASCII case, so "opencomm" finds OpenComm.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

InvokeResult Error(DispatchError e, std::string message) {
  InvokeResult r;
  r.error = e;
  // The message leads with the error kind, e.g. "type mismatch: SetPulseValue argument 3 (nValue):
  // \"abc\" is not a number", and value stays empty.
  r.message = std::string(DispatchErrorName(e)) + ": " + message;
  return r;
}

// One control behind the dispatch interface.
class RivoObject final : public DispatchObject {
 public:
  const std::vector<MemberInfo>& TypeInfo() const override { return TypeLibrary(); }

  InvokeResult Invoke(DispId id, std::vector<Variant>& args) override {
    // The first entry with a matching identifier wins.
    for (const auto& m : dispatch::Members())
      if (m.info.id == id) return Call(m, args);
    return Error(DispatchError::UnknownMember, "no member with identifier " + std::to_string(static_cast<int>(id)));
  }

  InvokeResult Invoke(const std::string& name, std::vector<Variant>& args) override {
    for (const auto& m : dispatch::Members())
      if (SameName(m.info.name, name)) return Call(m, args);
    return Error(DispatchError::UnknownMember, "no member named \"" + name + "\"");
  }

  void SetPropertyChangedSink(std::function<void(const std::string&)> sink) override {
    control_.OnPropertyChanged(std::move(sink));
  }

  const Picture& LogoPicture() const override { return control_.LogoPicture(); }

 private:
  InvokeResult Call(const dispatch::Member& m, std::vector<Variant>& args) {
    // Any non-method is a property: no argument reads it and one argument writes it. A read-only
    // property has no put thunk and is refused with ReadOnly.
    const bool property = m.info.kind != MemberKind::Method;
    if (property) {
      if (args.empty()) return Done(m.call, args);
      if (args.size() != 1)
        return Error(DispatchError::BadParamCount,
                     m.info.name + " takes no argument to read or one to write, got " + std::to_string(args.size()));
      if (!m.put) return Error(DispatchError::ReadOnly, m.info.name + " cannot be written");
      std::vector<Variant> coerced(1);
      std::string why;
      // The written value is coerced to the property's value type, and the put thunk's empty
      // variant becomes the call's value.
      if (auto e = dispatch::Coerce(args[0], m.info.result, coerced[0], why); e != DispatchError::None)
        return Error(e, m.info.name + ": " + why);
      return Done(m.put, coerced);
    }

    if (args.size() != m.info.params.size())
      return Error(DispatchError::BadParamCount, m.info.name + " takes " + std::to_string(m.info.params.size()) +
                                                     " arguments, got " + std::to_string(args.size()));
    // Coerce every argument before the call, so a refused one leaves the control untouched.
    std::vector<Variant> coerced(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      std::string why;
      const ParamInfo& p = m.info.params[i];
      if (auto e = dispatch::Coerce(args[i], p.type, coerced[i], why); e != DispatchError::None)
        return Error(e, m.info.name + " argument " + std::to_string(i + 1) + " (" + p.name + "): " + why);
    }
    InvokeResult r = Done(m.call, coerced);
    // Only by-reference arguments are written back, and they return coerced even when the member
    // left them alone: text "5" passed for an Int32 reference comes back as the integer 5.
    // By-value arguments stay as the host passed them.
    for (size_t i = 0; i < args.size(); ++i)
      if (m.info.params[i].by_ref) args[i] = std::move(coerced[i]);
    return r;
  }

  InvokeResult Done(const dispatch::Thunk& thunk, std::vector<Variant>& args) {
    InvokeResult r;
    // Done never sets an error; the member's own result, success or failure, travels in value.
    r.value = thunk(control_, args);
    return r;
  }

  // Every call, the property-changed sink and the logo go to this one control.
  CRivo control_;
};

}  // namespace

const char* DispatchErrorName(DispatchError error) {
  switch (error) {
    case DispatchError::None: return "ok";
    case DispatchError::UnknownMember: return "unknown member";
    case DispatchError::BadParamCount: return "bad parameter count";
    case DispatchError::Overflow: return "overflow";
    case DispatchError::TypeMismatch: return "type mismatch";
    case DispatchError::ReadOnly: return "read-only property";
  }
  return "?";
}

const std::vector<MemberInfo>& TypeLibrary() {
  // Built on first call, in the member table's order.
  static const std::vector<MemberInfo> info = [] {
    std::vector<MemberInfo> v;
    for (const auto& m : dispatch::Members()) v.push_back(m.info);
    return v;
  }();
  return info;
}

std::unique_ptr<DispatchObject> CreateObject(const std::string& class_name, std::string* error) {
  // The class name is compared exactly, case included.
  if (class_name == kClassName) return std::make_unique<RivoObject>();
  if (error) *error = "class not registered";
  return nullptr;
}

}  // namespace rivo
