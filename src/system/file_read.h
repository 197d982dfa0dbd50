// Whole-file reads into a reusable buffer with zeroed padding after the content.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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
    // Up to `size` bytes; 0 at the end, −1 on an error.
    long read(char* into, size_t size);

private:
    int fd_ = -1;
    size_t left_ = 0; // of the size at opening
};

// Reads the regular file at `path` whole, followed by `padding` zero bytes. Fails for anything
// that is not a regular file (never blocking on a FIFO or device), or that cannot be opened or
// read. A file that changes while it is read gives what was read, up to its size at opening.
bool readWholeFile(const std::string& path, ByteBuffer& buffer, size_t padding);

} // namespace tidepool
