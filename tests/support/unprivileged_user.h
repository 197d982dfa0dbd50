// Runs a check as a user that permissions bind, also when the tests run as root.
#pragma once

#include <functional>

namespace tidepool::test {

// The user and group `check` runs as when the tests run as root: nobody and nogroup.
constexpr unsigned UNPRIVILEGED_ID = 65534;

// Runs `check` in a child process as UNPRIVILEGED_ID when the tests run as root, where
// permissions do not bind, else here. Whether it returned true. The child's failures cannot
// reach the test's own, so `check` reports what it found by its result (and on stderr).
bool asUnprivilegedUser(const std::function<bool()>& check);

} // namespace tidepool::test
