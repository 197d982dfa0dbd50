// Files only this user can have written: a cache that another user, or a folder others may write
// to, could otherwise hand the program.
#pragma once

#include "system/file_read.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace tidepool {

// Whether a file of this owner and mode is `user`'s own: a regular file that `user` owns and no
// one else may read or write.
bool isPrivateFileOf(uid_t owner, mode_t mode, uid_t user);

// Whether a folder of this owner and mode holds only what `user` put there: a directory that
// `user` owns and no one else may write to.
bool isPrivateFolderOf(uid_t owner, mode_t mode, uid_t user);

// Reads the file at `path` whole when it and its folder are private to the effective user and it
// holds at most `maxBytes`; a symbolic link is not followed.
bool readPrivateFile(const std::string& path, ByteBuffer& buffer, size_t maxBytes);

} // namespace tidepool
