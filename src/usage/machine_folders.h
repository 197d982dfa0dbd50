// Other machines' Claude folders, as the [machines] group of tidepool.conf lists them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// One other machine's Claude folder: a projects/ tree and possibly a rate-limit cache.
struct MachineFolder {
    std::string name;   // the folder's last component, as it is shown
    std::string folder; // with links resolved; what is read
};

// The folders that count, in the order given: absolute paths, and "~" or "~/…" against `home`.
// Other relative paths, folders that do not exist, and a folder that is `ownClaudeDir` or one
// listed before once links are resolved, or whose projects/ resolves to the projects/ of one of
// those, are left out.
std::vector<MachineFolder> machineFoldersFrom(const std::vector<std::string>& configured,
                                              std::string_view home,
                                              const std::string& ownClaudeDir);

// Every configured folder that names a place, whether or not it exists: absolute paths, and "~"
// or "~/…" against `home`, in the order given. What a watch waits for to appear.
std::vector<std::string> listedMachineFolders(const std::vector<std::string>& configured,
                                              std::string_view home);

// The folder that `entry` (as tidepool.conf writes folders) names, with links resolved: an
// absolute path, or "~" or "~/…" against `home`; absent for other relative paths and for a
// folder that does not exist. A path whose resolution has not ended within a second (a mount that
// stopped answering) is given as it stands.
std::optional<std::string> configuredFolder(const std::string& entry, std::string_view home);

// `ownFolder` first, named by the host name, then those of the other machines' folders
// `configured` (as tidepool.conf lists them) that count beside it.
std::vector<MachineFolder> countedMachineFolders(const std::string& ownFolder,
                                                 const std::vector<std::string>& configured);

// The same with this session's Claude folder, claudeDir(), as the own one.
std::vector<MachineFolder> countedMachineFolders(const std::vector<std::string>& configured);

} // namespace tidepool
