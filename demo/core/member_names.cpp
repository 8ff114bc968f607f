#include "demo/core/member_names.h"

#include <array>
#include <type_traits>

namespace tapbench {
namespace {

// Slot order: identifier 1 is the first entry.
constexpr std::array<const char*, 43> kNames{
    "OpenComm",         "CloseComm",         "GetMachineParms",  "SetSpareShow",      "ForceGetrecord",
    "SetDisplay",       "SetOneDisplay",     "SetMaxaddMoney",   "SetInfrared",       "SetInfraredDistance",
    "SetOpenTest",      "SetChkFlowmeter",   "SetPulseValue",    "ResetRecordFlags",  "SetInfraredNoCard",
    "SetConsumerType",  "SetMachineWorkMode", "RenMachineNum",   "setUsersModal",     "DownUsers",
    "DelOneLoseCard",   "SetDayMaxmoney",    "DelAllLoseCard",   "RevertFactroy",     "ErasyFlash",
    "SetLevelMoney",    "setCostIn",         "reStart",          "SetTime",           "GetRecordCount",
    "GetOneRecord",     "GetOneRecordForCharger", "DeloneRecord", "Delaytime",        "DelALLRecord",
    "GetCurRecord",     "IniCard",           "CretaeUserCard",   "ReadUserCard",      "LastError",
    "FastMode",         "EchoSuppress",      "FrameGap",
};

}  // namespace

QString MemberName(rivo::DispId id) {
  const auto index = static_cast<std::size_t>(static_cast<int32_t>(id) - 1);
  if (index < kNames.size()) return QString::fromLatin1(kNames[index]);
  return QString("member %1").arg(static_cast<int32_t>(id));
}

std::optional<double> VariantNumber(const rivo::Variant& v) {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          return x ? -1.0 : 0.0;
        } else if constexpr (std::is_arithmetic_v<T>) {
          return static_cast<double>(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          bool ok = false;
          const double d = QString::fromStdString(x).trimmed().toDouble(&ok);
          if (ok) return d;
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      v);
}

}  // namespace tapbench
