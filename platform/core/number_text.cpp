// The text of a number: 7 significant digits, a leading blank or "-", plain
// decimals where they fit, else a mantissa and a two-digit exponent.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace valkore {

std::string number_to_text(Num value) {
  const double v = value;
  if (v == 0) return " 0";
  if (!std::isfinite(v)) return std::isnan(v) ? " NaN" : (v < 0 ? "-Inf" : " Inf");

  // Seven significant digits: d.dddddde[+-]x
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", std::fabs(v));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 6);
  const int exp10 = std::atoi(buf + 9);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  std::string out = v < 0 ? "-" : " ";
  const int places = n - 1 - exp10;  // places after the point of the last digit
  if (exp10 < 7 && places <= 7) {
    if (exp10 < 0) {
      out += '.';
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out += digits;
    } else if (n <= exp10 + 1) {
      out += digits;
      out.append(static_cast<size_t>(exp10 + 1 - n), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp10 + 1));
      out += '.';
      out.append(digits, static_cast<size_t>(exp10 + 1));
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  char e[16];
  std::snprintf(e, sizeof e, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
  out += e;
  return out;
}

}  // namespace valkore
