// Joining paths as text; the disk is never consulted.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// `relative` may hold several "/"-separated components.
std::string appendPath(std::string_view directory, std::string_view relative);

} // namespace tidepool
