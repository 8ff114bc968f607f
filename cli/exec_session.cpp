#include "cli/exec_session.h"

#include <chrono>
#include <iostream>

#include "cli/json_variant.h"

namespace rivo::cli {

namespace {
std::string ErrorLine(const std::string& text) { return nlohmann::json{{"error", text}}.dump(); }
}  // namespace

std::string ExecLine(DispatchObject& control, const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return "";

  const nlohmann::json call = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (call.is_discarded()) return ErrorLine("malformed JSON: " + line);
  if (!call.is_array() || call.empty() || !call[0].is_string())
    return ErrorLine("a call is a JSON array starting with the member name, e.g. [\"OpenComm\", 1, 9600]");

  std::vector<Variant> args;
  for (size_t i = 1; i < call.size(); ++i) {
    std::string why;
    auto v = ToVariant(call[i], why);
    if (!v) return ErrorLine("type mismatch: argument " + std::to_string(i) + ": " + why);
    args.push_back(std::move(*v));
  }

  const auto start = std::chrono::steady_clock::now();
  const InvokeResult r = control.Invoke(call[0].get<std::string>(), args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok()) return ErrorLine(r.message);

  nlohmann::json out_args = nlohmann::json::array();
  for (const auto& a : args) out_args.push_back(ToJson(a));
  nlohmann::json answer;
  answer["result"] = ToJson(r.value);
  answer["args"] = out_args;
  answer["ms"] = static_cast<double>(static_cast<int64_t>(ms * 10)) / 10;
  return answer.dump();
}

int RunExec(DispatchObject& control, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    const std::string answer = ExecLine(control, line);
    if (!answer.empty()) out << answer << std::endl;
  }
  return in.bad() ? 1 : 0;
}

}  // namespace rivo::cli
