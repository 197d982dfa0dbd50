// A model's usage record gets a random identifier when it is made.
#include "usage/records.h"

#include <utility>

namespace tidepool {

ModelUsage::ModelUsage(std::string name, int64_t tokens)
    : id(randomUuid()), name(std::move(name)), tokens(tokens) {}

} // namespace tidepool
