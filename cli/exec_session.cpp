#include "cli/exec_session.h"

#include <chrono>
#include <iostream>
#include <optional>

#include "cli/json_variant.h"

namespace rivo::cli {

namespace {

using nlohmann::json;

// Output never fails on text it did not check: bytes that are not UTF-8 (a
// control's answer could in principle hold some) become U+FFFD instead of throwing.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string ErrorLine(const std::string& text) { return Dump(json{{"error", text}}); }

// The quoted token of a parser message such as "number overflow parsing '1e400'".
std::string QuotedToken(const std::string& message) {
  const size_t open = message.find('\'');
  const size_t close = message.rfind('\'');
  return open == std::string::npos || close <= open ? "" : message.substr(open + 1, close - open - 1);
}

// Reads one line as one JSON text. Nesting is counted while parsing and values
// beyond kMaxNesting are dropped unbuilt, so no depth reaches a recursive walk.
std::optional<json> ParseCall(const std::string& line, std::string& error) {
  // The parser would stop at a NUL and quietly take what came before it.
  if (const size_t nul = line.find('\0'); nul != std::string::npos) {
    error = "malformed JSON: a NUL byte at byte " + std::to_string(nul + 1) + " of the line";
    return std::nullopt;
  }
  bool too_deep = false;
  const json::parser_callback_t limit = [&too_deep](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::array_start || event == json::parse_event_t::object_start;
    if (opens && depth >= kMaxNesting) too_deep = true;
    return !too_deep;
  };
  std::optional<json> call;
  try {
    call = json::parse(line, limit);
  } catch (const json::out_of_range& e) {
    // A float beyond what a double holds.
    error = "overflow: " + Excerpt(QuotedToken(e.what())) + " is beyond any number";
  } catch (const json::exception& e) {
    const auto* parse = dynamic_cast<const json::parse_error*>(&e);
    error = "malformed JSON" + (parse ? " at byte " + std::to_string(parse->byte) : std::string()) +
            " (not a JSON text in UTF-8): " + Excerpt(line);
  }
  if (too_deep) {
    error = "malformed JSON: values nest deeper than " + std::to_string(kMaxNesting) + " levels";
    return std::nullopt;
  }
  return call;
}

enum class LineRead { kLine, kTooLong, kEnd };

// Reads up to the next newline, keeping at most `limit` bytes: the rest of an
// overlong line is read and dropped as it comes, never held.
LineRead ReadLimitedLine(std::istream& in, std::string& line, size_t limit) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false, too_long = false;
  for (;;) {
    const int ch = buffer->sbumpc();
    if (ch == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::kEnd;
      break;
    }
    any = true;
    if (ch == '\n') break;
    if (line.size() < limit)
      line.push_back(static_cast<char>(ch));
    else
      too_long = true;
  }
  return too_long ? LineRead::kTooLong : LineRead::kLine;
}

}  // namespace

std::string ExecLine(DispatchObject& control, const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return "";

  std::string error;
  const std::optional<json> parsed = ParseCall(line, error);
  if (!parsed) return ErrorLine(error);
  const json& call = *parsed;
  if (!call.is_array() || call.empty() || !call[0].is_string())
    return ErrorLine("a call is a JSON array starting with the member name, e.g. [\"OpenComm\", 1, 9600]");

  std::vector<Variant> args;
  for (size_t i = 1; i < call.size(); ++i) {
    ArgumentError why;
    auto v = ToVariant(call[i], why);
    if (!v)
      return ErrorLine(std::string(DispatchErrorName(why.kind)) + ": argument " + std::to_string(i) + ": " + why.why);
    args.push_back(std::move(*v));
  }

  const auto start = std::chrono::steady_clock::now();
  const InvokeResult r = control.Invoke(call[0].get<std::string>(), args);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok()) return ErrorLine(r.message);

  json out_args = json::array();
  for (const auto& a : args) out_args.push_back(ToJson(a));
  json answer;
  answer["result"] = ToJson(r.value);
  answer["args"] = out_args;
  answer["ms"] = static_cast<double>(static_cast<int64_t>(ms * 10)) / 10;
  return Dump(answer);
}

int RunExec(DispatchObject& control, std::istream& in, std::ostream& out, const ExecOptions& options) {
  std::string line;
  for (;;) {
    const LineRead read = ReadLimitedLine(in, line, options.max_line_bytes);
    if (read == LineRead::kEnd) break;
    std::string answer;
    if (read == LineRead::kTooLong) {
      answer = ErrorLine("line skipped: longer than the limit of " + std::to_string(options.max_line_bytes) +
                         " bytes (rivo exec --max-line BYTES)");
    } else {
      answer = ExecLine(control, line);
    }
    if (!answer.empty()) out << answer << std::endl;
  }
  return in.bad() ? 1 : 0;
}

}  // namespace rivo::cli
