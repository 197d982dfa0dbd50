// tidepool-snapshot --follow: the snapshot printed again each time what it prints changes.
#pragma once

#include "usage/records.h"

#include <functional>
#include <string>

// Prints `render` of the snapshot, then a new line each time the rendering would change
// (updatedAt aside), within a second of a change to the transcripts or the rate-limit cache,
// re-tallied at least once a minute. Ends with 0 on SIGTERM or SIGINT or when the output is
// closed, 1 when the output fails otherwise.
int followSnapshot(const std::function<std::string(const tidepool::UsageData&)>& render);
