#include "collect/link_settings.h"

namespace rivo::collect {

std::string LinkSettingsProblem(const LineSpec& line) {
  // The gap only ends replies in fast mode; a gap on a seed-timed line would read as
  // a setting in force when it is not.
  if (line.frame_gap_ms != 0 && !line.fast) return "frame_gap_ms: only used with fast = true";
  return "";
}

void ApplyLinkSettings(CRivo& control, const LineSpec& line) {
  control.SetFastMode(line.fast ? 1 : 0);
  control.SetEchoSuppress(line.echo ? 1 : 0);
  control.SetFrameGap(line.frame_gap_ms);
  // The collector reads replies by their frame wherever the line's replies are
  // frames, in either timing (by default): a reply with wrong check bytes is never a record.
  control.SetFrameCheck(
      static_cast<int32_t>(FrameCheckNamed(line.frame_check).value_or(protocol::FrameCheck::kAutomatic)));
}

std::optional<protocol::FrameCheck> FrameCheckNamed(const std::string& name) {
  if (name == "auto") return protocol::FrameCheck::kAutomatic;
  if (name == "on") return protocol::FrameCheck::kOn;
  if (name == "off") return protocol::FrameCheck::kOff;
  return std::nullopt;
}

}  // namespace rivo::collect
