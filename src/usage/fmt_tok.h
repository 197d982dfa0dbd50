// The one token-count formatter: "999", "45K", "1.2M".
#pragma once

#include <cstdint>
#include <string>

namespace tidepool {

// Plain below 1000, whole (truncated) thousands with "K" below a million, otherwise millions
// with one decimal, rounded from the exact double as printf's "%.1f" does, and "M".
// Independent of the locale.
std::string fmtTok(int64_t n);

} // namespace tidepool
