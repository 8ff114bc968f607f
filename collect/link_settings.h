// A line's link settings (fast exchange mode, echo suppression, the quiet gap) and
// whether this build's control can honour them. A site that asks for a setting the
// control lacks is refused before anything runs, never quietly read the slow way.
#pragma once

#include <optional>
#include <string>

#include "collect/site.h"
#include "control/protocol/exchange_mode.h"
#include "control/rivo.h"

namespace rivo::collect {

// "" when the control can run `line` as asked, else "FIELD: why not".
std::string LinkSettingsProblem(const LineSpec& line);

// Puts the line's settings on a control before its port is opened.
void ApplyLinkSettings(CRivo& control, const LineSpec& line);

// The frame check a site file names: "auto", "on" or "off"; nothing for another name.
std::optional<protocol::FrameCheck> FrameCheckNamed(const std::string& name);

}  // namespace rivo::collect
