// The form as designed: every button's caption (trailing blanks are part of them),
// every field's initial text and the design-time items of the fixed combo boxes.
// The window is built from these tables and tests check the window against them.
#pragma once

#include <array>

namespace tapbench::design {

struct Caption {
  const char* name;
  const char* text;
};

inline constexpr std::array<Caption, 41> kButtons{{
    {"Command1", "设置费率"},       {"Command2", "设置扣费模式"},   {"Command4", "清空FLASH"},
    {"Command5", "打开串口"},       {"Command6", "关闭串口"},       {"Command7", "获取记录总数"},
    {"Command8", "获取指定记录  "}, {"Command9", "删除全部记录 "},  {"Command10", "获取当前记录"},
    {"Command11", "chkTest"},       {"Command12", "设置时间"},       {"Command13", "打开红外"},
    {"Command14", "关闭红外"},      {"Command15", "设备重起"},       {"Command16", "设置黑白名单"},
    {"Command17", "获取设备参数"},  {"Command18", "下载挂失卡号"},   {"Command19", "删除挂失卡号"},
    {"Command20", "Add"},           {"Command21", "设置扣费间隔"},   {"Command22", "Clear"},
    {"Command23", "删除指定记录  "}, {"Command24", "还原出厂设置"},   {"Command25", "读卡"},
    {"Command26", "清空黑名单"},    {"Command27", "修改机号  "},     {"Command28", "获取所有记录"},
    {"Command29", "广播设置显示"},  {"Command30", "设置1台显示"},    {"Command31", "自动重起"},
    {"Command32", "清空列表"},      {"Command33", "充值最大值"},     {"Command34", "记录标志复位"},
    {"Command35", "放水测试"},      {"Command36", "日限额"},         {"Command37", "显示消费余额"},
    {"Command38", "显示剩余时间"},  {"Command39", "扣费脉冲数量"},   {"Command40", "设置工作模式"},
    {"Command41", "打开流量计检测"}, {"Command42", "关闭流量计检测"},
}};

inline constexpr std::array<Caption, 14> kFields{{
    {"Text1", "1"},  {"Text2", "0000000000"}, {"Text3", "5"},  {"Text4", "1"},  {"Text5", "1"},
    {"Text6", "1"},  {"Text7", "10"},         {"Text8", "1"},  {"Text9", "1"},  {"Text10", "1"},
    {"Text11", "0"}, {"Text12", "0"},         {"Text13", "0"}, {"Text14", "0"},
}};

inline constexpr std::array<const char*, 2> kListModes{"黑名单", "白名单"};
inline constexpr std::array<const char*, 4> kDisplayModes{"时间", "机号", "节电", "显示用户信息"};
inline constexpr std::array<const char*, 2> kChargingModes{"先暂停", "先扣费"};
// Filled at start-up rather than at design time.
inline constexpr std::array<const char*, 5> kWorkModes{"普通计时", "普通计量", "限额计时", "限额计量", "无卡消费"};
inline constexpr std::array<const char*, 2> kVersions{"新版", "老版"};

}  // namespace tapbench::design
