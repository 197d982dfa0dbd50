// readWholeFile and RegularFile on open, fstat and read.
#include "system/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

// Reads regular files through a descriptor that RegularFile opens, checks and closes. The
// constructor notes the size, and read() counts left_ down from it, so readWholeFile() meets an
// end even while the file grows. readWholeFile() fills a ByteBuffer piece by piece and sets its
// size only on success; after a failure the bytes may be overwritten while size() keeps its former
// value.
void ByteBuffer::reserve(size_t size, size_t keep) {
    if (size <= capacity_ && bytes_) {
        return;
    }
    std::unique_ptr<char[]> grown(new char[size]);
    // `keep` must not exceed the old capacity, since that many bytes are copied from the old
    // block.
    if (keep > 0) {
        std::memcpy(grown.get(), bytes_.get(), keep);
    }
    bytes_ = std::move(grown);
    capacity_ = size;
}

void ByteBuffer::release() {
    bytes_.reset();
    size_ = 0;
    capacity_ = 0;
}

FileStamp fileStampOf(const struct stat& status) {
    const auto instant = [](const timespec& time) {
        // Nanoseconds are cut, not rounded, to microseconds: 1999 ns becomes 1 µs.
        return Instant(std::chrono::seconds(time.tv_sec) +
                       std::chrono::microseconds(time.tv_nsec / 1000));
    };
    return FileStamp{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                     static_cast<int64_t>(status.st_size), instant(status.st_mtim),
                     instant(status.st_ctim)};
}

RegularFile::RegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    // The check is made on the open descriptor, not the path, so the file checked is the one that
    // is read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return;
    }
    fd_ = fd;
    left_ = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
    stamp_ = fileStampOf(status);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

long RegularFile::read(char* into, size_t size) {
    size = std::min(size, left_);
    if (size == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got > 0) {
            left_ -= static_cast<size_t>(got);
        }
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool RegularFile::skipTo(int64_t offset) {
    if (offset < 0 || offset > stamp_.size || lseek(fd_, offset, SEEK_SET) != offset) {
        return false;
    }
    left_ = static_cast<size_t>(stamp_.size - offset);
    return true;
}

bool RegularFile::readAt(char* into, size_t size, int64_t offset) const {
    while (size > 0) {
        const ssize_t got = pread(fd_, into, size, offset);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        into += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool readWholeFile(const std::string& path, ByteBuffer& buffer, size_t padding, size_t maxBytes) {
    RegularFile file(path);
    if (!file.isOpen()) {
        return false;
    }
    buffer.reserve(64 * 1024 + padding, 0);
    size_t filled = 0;
    for (;;) {
        // With 64 bytes of padding the first buffer holds 65600 bytes and is full at 65536;
        // doubling leaves room for content and padding again.
        if (filled == buffer.capacity() - padding) {
            buffer.reserve(buffer.capacity() * 2, filled);
        }
        // One byte beyond the bound tells a file that is too large from one that just fits.
        const size_t room = buffer.capacity() - padding - filled;
        // SIZE_MAX is handled apart because adding 1 to it would wrap to 0. With a bound of 10 and
        // 10 bytes filled, one more byte is asked for: getting it means failure, getting none
        // means the file fits.
        const size_t wanted = maxBytes == SIZE_MAX ? room : std::min(room, maxBytes + 1 - filled);
        const long got = file.read(buffer.data() + filled, wanted);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            return false;
        }
        filled += static_cast<size_t>(got);
        if (filled > maxBytes) {
            return false;
        }
    }
    std::memset(buffer.data() + filled, 0, padding);
    buffer.setSize(filled);
    return true;
}

} // namespace tidepool
