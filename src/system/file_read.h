// Whole-file reads into a reusable buffer with zeroed padding after the content.
#pragma once

#include "system/instant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct stat;

namespace tidepool {

class ByteBuffer {
public:
    const char* data() const { return bytes_.get(); }
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // Bytes that may be read from data(): the content plus its padding.
    size_t capacity() const { return capacity_; }

    // Keeps room for `size` bytes; the content is kept only up to `keep` bytes.
    void reserve(size_t size, size_t keep);
    void setSize(size_t size) { size_ = size; }
    // Gives the memory back.
    void release();

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Who a file is and how it stood when its status was read. The status change time moves on every
// write, rename or touch and cannot be set back, so equal stamps mean unchanged content.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    Instant modified{};
    Instant changed{};
    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStampOf(const struct stat& status);

// A regular file open for reading. Opening fails for anything else, and never blocks on a FIFO
// or device. It is read up to the size it had when it was opened, so that a reader never runs
// after a writer that keeps appending; a file cut shorter meanwhile ends early.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's status at opening.
    const FileStamp& stamp() const { return stamp_; }
    // Up to `size` bytes; 0 at the end, −1 on an error.
    long read(char* into, size_t size);
    // Makes read() go on from `offset`, which is at most the size at opening.
    bool skipTo(int64_t offset);
    // Exactly `size` bytes at `offset`, leaving read() where it was.
    bool readAt(char* into, size_t size, int64_t offset) const;

private:
    int fd_ = -1;
    size_t left_ = 0; // of the size at opening
    FileStamp stamp_;
};

// Reads the regular file at `path` whole, followed by `padding` zero bytes. Fails for anything
// that is not a regular file (never blocking on a FIFO or device), or that cannot be opened or
// read, or that holds more than `maxBytes`: then no more than `maxBytes` + 1 bytes are read. A
// file that changes while it is read gives what was read, up to its size at opening.
bool readWholeFile(const std::string& path, ByteBuffer& buffer, size_t padding,
                   size_t maxBytes = SIZE_MAX);

} // namespace tidepool
