/*
 * Looks up a member's name by identifier in the control's type information, falling back to
 * "member N", and turns a dispatch variant into a double when it holds a boolean, any arithmetic
 * type or text that parses as a number.
 */
#include "demo/core/member_names.h"

#include <type_traits>

namespace tapbench {

QString MemberName(const std::vector<rivo::MemberInfo>& type_info, rivo::DispId id) {
  for (const rivo::MemberInfo& m : type_info) {
    if (m.id == id) return QString::fromStdString(m.name);
  }
  return QString("member %1").arg(static_cast<int32_t>(id));
}

std::optional<double> VariantNumber(const rivo::Variant& v) {
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          // True reads as -1.0 and false as 0.0, not 1 and 0.
          return x ? -1.0 : 0.0;
        } else if constexpr (std::is_arithmetic_v<T>) {
          return static_cast<double>(x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          bool ok = false;
          // Blanks around the text are ignored, so " 42 " gives 42; text such as "abc" gives
          // nullopt.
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
