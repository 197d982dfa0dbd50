// Setting and restoring one environment variable.
#include "support/env_setting.h"

#include <cstdlib>
#include <ctime>

namespace tidepool::test {

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
    // Copied, since the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
    tzset();
}

EnvSetting::~EnvSetting() {
    // No old value means the variable was unset, which differs from set but empty.
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
    tzset();
}

} // namespace tidepool::test
