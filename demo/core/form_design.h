// The form as designed: every button's caption (trailing blanks are part of them) and
// whether it works while a device call runs, every field's initial text and the
// design-time items of the fixed combo boxes. The window and the form logic are built
// from these tables and tests check the window against them.
#pragma once

#include <array>
#include <string_view>

namespace tapbench::design {

struct InitialText {
  const char* name;
  const char* text;
};

// What a button does while a device call runs (the control lets the window's events
// run while it waits for a machine, so clicks arrive in the middle of a call). The
// window disables by this column and the form logic refuses by it.
enum class WhileBusy {
  Refused,   // drives the device or the card list: disabled, a click is refused
  Usable,    // touches neither: stays usable
  StopOnly,  // the auto-restart button: its stop always works, its start is refused
};

struct Button {
  const char* name;
  const char* text;
  WhileBusy while_busy;
};

inline constexpr WhileBusy kRefused = WhileBusy::Refused;

// clang-format off
inline constexpr std::array<Button, 41> kButtons{{
    {"Command1", "设置费率", kRefused},        {"Command2", "设置扣费模式", kRefused},
    {"Command4", "清空FLASH", kRefused},       {"Command5", "打开串口", kRefused},
    {"Command6", "关闭串口", kRefused},        {"Command7", "获取记录总数", kRefused},
    {"Command8", "获取指定记录  ", kRefused},  {"Command9", "删除全部记录 ", kRefused},
    {"Command10", "获取当前记录", kRefused},   {"Command11", "chkTest", WhileBusy::Usable},
    {"Command12", "设置时间", kRefused},       {"Command13", "打开红外", kRefused},
    {"Command14", "关闭红外", kRefused},       {"Command15", "设备重起", kRefused},
    {"Command16", "设置黑白名单", kRefused},   {"Command17", "获取设备参数", kRefused},
    {"Command18", "下载挂失卡号", kRefused},   {"Command19", "删除挂失卡号", kRefused},
    {"Command20", "Add", kRefused},            {"Command21", "设置扣费间隔", kRefused},
    {"Command22", "Clear", kRefused},          {"Command23", "删除指定记录  ", kRefused},
    {"Command24", "还原出厂设置", kRefused},   {"Command25", "读卡", kRefused},
    {"Command26", "清空黑名单", kRefused},     {"Command27", "修改机号  ", kRefused},
    {"Command28", "获取所有记录", kRefused},   {"Command29", "广播设置显示", kRefused},
    {"Command30", "设置1台显示", kRefused},    {"Command31", "自动重起", WhileBusy::StopOnly},
    {"Command32", "清空列表", WhileBusy::Usable}, {"Command33", "充值最大值", kRefused},
    {"Command34", "记录标志复位", kRefused},   {"Command35", "放水测试", kRefused},
    {"Command36", "日限额", kRefused},         {"Command37", "显示消费余额", kRefused},
    {"Command38", "显示剩余时间", kRefused},   {"Command39", "扣费脉冲数量", kRefused},
    {"Command40", "设置工作模式", kRefused},   {"Command41", "打开流量计检测", kRefused},
    {"Command42", "关闭流量计检测", kRefused},
}};
// clang-format on

// The designed button of this object name, or nullptr.
constexpr const Button* FindButton(std::string_view name) {
  for (const Button& b : kButtons) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

// clang-format off
inline constexpr std::array<InitialText, 14> kFields{{
    {"Text1", "1"},  {"Text2", "0000000000"}, {"Text3", "5"},  {"Text4", "1"},  {"Text5", "1"},
    {"Text6", "1"},  {"Text7", "10"},         {"Text8", "1"},  {"Text9", "1"},  {"Text10", "1"},
    {"Text11", "0"}, {"Text12", "0"},         {"Text13", "0"}, {"Text14", "0"},
}};
// clang-format on

inline constexpr std::array<const char*, 2> kListModes{"黑名单", "白名单"};
inline constexpr std::array<const char*, 4> kDisplayModes{"时间", "机号", "节电", "显示用户信息"};
inline constexpr std::array<const char*, 2> kChargingModes{"先暂停", "先扣费"};
// Filled at start-up rather than at design time.
inline constexpr std::array<const char*, 5> kWorkModes{"普通计时", "普通计量", "限额计时", "限额计量", "无卡消费"};
inline constexpr std::array<const char*, 2> kVersions{"新版", "老版"};

}  // namespace tapbench::design
