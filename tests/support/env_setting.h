// Sets an environment variable for a scope and puts the old value back; TZ changes take effect
// at once.
#pragma once

#include <optional>
#include <string>

namespace tidepool::test {

class EnvSetting {
public:
    // A null `value` unsets the variable.
    EnvSetting(const char* name, const char* value);
    ~EnvSetting();
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace tidepool::test
