// Builders of transcript lines for fixtures.
#pragma once

#include "system/instant.h"

#include <string>
#include <string_view>

namespace tidepool::test {

std::string stamp(Instant at);

// An assistant line with the three counted figures written as the given JSON texts.
std::string assistantLine(Instant at, std::string_view model, std::string_view input,
                          std::string_view output, std::string_view cacheCreation);

// An assistant line of `model` with input 10, output 20 and cache creation 30 (60 tokens).
std::string assistantLine(Instant at, std::string_view model = "claude-opus-4-6");

Instant secondsBefore(Instant at, double seconds);

// The instant an RFC 3339 text names; throws for a text that names none, a fault of the fixture.
Instant instantAt(std::string_view rfc3339);

} // namespace tidepool::test
