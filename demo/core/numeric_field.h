// Reading numbers out of the form's text fields. A field that is not a number, or
// whose value lies outside what its command can carry, is refused with a message
// naming the field and what it accepts, before anything is sent.
#pragma once

#include <QString>
#include <optional>

namespace tapbench {

struct NumericField {
  const char* name;   // object name, e.g. "Text1"
  const char* label;  // what the operator calls it, e.g. "机号"
  long long min;
  long long max;
};

// The form's numeric fields and what each accepts.
namespace fields {
inline constexpr NumericField kMachine{"Text1", "机号", 0, 255};
inline constexpr NumericField kCostInterval{"Text3", "扣费间隔", 0, 255};
inline constexpr NumericField kRecordPosition{"Text4", "指定记录位置", 0, 16777215};
inline constexpr NumericField kDeletePosition{"Text5", "删除记录位置", 0, 65535};
inline constexpr NumericField kNewMachine{"Text6", "新机号", 0, 255};
inline constexpr NumericField kTopUpMaximum{"Text7", "充值最大值/自动重起间隔", 0, 65535};
inline constexpr NumericField kRateA{"Text8", "费率A", 0, 255};
inline constexpr NumericField kRateB{"Text9", "费率B", 0, 255};
inline constexpr NumericField kRateC{"Text10", "费率C", 0, 255};
inline constexpr NumericField kOpenTestTime{"Text11", "放水测试时间", 0, 65535};
inline constexpr NumericField kDailyOrPulse{"Text12", "日限额/扣费脉冲数量", 0, 65535};
inline constexpr NumericField kFirstMachine{"Text13", "清空FLASH起始机号", 0, 255};
inline constexpr NumericField kLastMachine{"Text14", "清空FLASH结束机号", 0, 255};
inline constexpr NumericField kCardNumber{"Text2", "卡号", -2147483648LL, 2147483647LL};
}  // namespace fields

// Decimal text, blanks around it allowed; a fraction goes to the nearest integer, an
// exact half to the even one. nullopt when the text is not a finite number.
std::optional<long long> ParseWholeNumber(const QString& text);

// The message shown when `text` does not fit `field`.
QString RefusalMessage(const NumericField& field, const QString& text);

}  // namespace tapbench
