// Reading numbers out of the form's text fields. A field that is not a number, or
// whose value lies outside what its command can carry, is refused with a message
// naming the field and what it accepts, before anything is sent.
#pragma once

#include <QString>
#include <optional>

namespace tapbench {

struct NumericField {
  const char* name;    // object name, e.g. "Text1"
  const char* label;   // what it holds, as the operator calls it, e.g. "机号"
  const char* beside;  // the button it stands beside when no label names it, or nullptr
  long long min;
  long long max;
};

// The form's numeric fields and what each accepts.
namespace fields {
inline constexpr NumericField kMachine{"Text1", "机号", nullptr, 0, 255};
inline constexpr NumericField kCostInterval{"Text3", "扣费间隔", nullptr, 0, 255};
inline constexpr NumericField kRecordPosition{"Text4", "记录位置", "Command8", 0, 16777215};
inline constexpr NumericField kDeletePosition{"Text5", "记录位置", "Command23", 0, 65535};
inline constexpr NumericField kNewMachine{"Text6", "新机号", "Command27", 0, 255};
inline constexpr NumericField kTopUpMaximum{"Text7", "数值（也是自动重起的间隔秒数）", "Command33", 0, 65535};
inline constexpr NumericField kRateA{"Text8", "卡片费率 A", nullptr, 0, 255};
inline constexpr NumericField kRateB{"Text9", "卡片费率 B", nullptr, 0, 255};
inline constexpr NumericField kRateC{"Text10", "卡片费率 C", nullptr, 0, 255};
inline constexpr NumericField kOpenTestTime{"Text11", "放水时间", "Command35", 0, 65535};
inline constexpr NumericField kDailyOrPulse{"Text12", "数值（日限额和扣费脉冲数量共用）", "Command36", 0, 65535};
inline constexpr NumericField kFirstMachine{"Text13", "起始机号", "Command4", 0, 255};
inline constexpr NumericField kLastMachine{"Text14", "结束机号", "Command4", 0, 255};
inline constexpr NumericField kCardNumber{"Text2", "卡号", "Command25", -2147483648LL, 2147483647LL};
inline constexpr NumericField kPort{"Combo1", "串口", nullptr, 1, 255};
}  // namespace fields

// Decimal digits with an optional sign, blanks around them allowed. nullopt for
// anything else, fractions ("1.5", "2.0", "1e3") included: every numeric field is a
// whole number, and a fraction is refused rather than rounded.
std::optional<long long> ParseWholeNumber(const QString& text);

// The field as the window shows it: its label, or the button it stands beside
// ("“获取指定记录”旁的记录位置"). Object names never reach the operator.
QString ShownName(const NumericField& field);

// The message shown when `text` does not fit `field`.
QString RefusalMessage(const NumericField& field, const QString& text);

}  // namespace tapbench
