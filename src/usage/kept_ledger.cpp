// The kept ledger's file format, and its checks on reading.
#include "usage/kept_ledger.h"

#include "system/atomic_file.h"
#include "system/private_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace tidepool {

namespace {

// Turns ledgers into the bytes of a kept file and back, and gives nothing when a file does not
// match what the caller asks for. keptLedgerBytes writes the payload with Encoder and then fills
// in the header; ledgersFromBytes checks that header before Decoder reads the payload and
// TranscriptLedger::restore takes each folder's state. putLedger and takeLedger must handle the
// same fields in the same order, since the format carries no field names. loadKeptLedgers and
// storeKeptLedgers connect this to the disk, and loadKeptLedgersWalking runs the load beside the
// folder walks.
constexpr char MAGIC[8] = {'t', 'i', 'd', 'e', 'l', 'e', 'd', 'g'};
// Raised whenever what is written changes, so that an older file is refused.
constexpr uint32_t FORMAT_VERSION = 3;
// The least one record takes: its instant after the record before, its tokens and its model,
// each a variable-length number of at least one byte.
constexpr size_t RECORD_BYTES = 3;
// The least one file takes without its records: its key, stamp, line end, flag, two hashes,
// byte count and time of its next reading, and two lists of records with their counts and token
// widths.
constexpr size_t FILE_BYTES = 16 + 40 + 8 + 1 + 8 + 8 + 4 + 8 + 2 * (8 + 1);
// A writer killed before its rename leaves its temporary file; one this old is no writer's.
constexpr double STALE_TEMPORARY_SECONDS = 600;

// Appends to a string owned by the caller, which must outlive the encoder. Fixed-size numbers are
// copied in the machine's own byte order.
class Encoder {
public:
    explicit Encoder(std::string& out) : out_(out) {}

    template <typename T> void put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    void put(std::string_view text) {
        put(static_cast<uint32_t>(text.size()));
        out_.append(text);
    }
    void put(Instant at) { put(static_cast<int64_t>(at.time_since_epoch().count())); }
    void put(const FileStamp& stamp) {
        put(stamp.device);
        put(stamp.inode);
        put(stamp.size);
        put(stamp.modified);
        put(stamp.changed);
    }
    // Seven bits a byte, low first; the high bit says another byte follows.
    void putVarint(uint64_t value) {
        char bytes[10];
        size_t length = 0;
        while (value >= 0x80) {
            bytes[length++] = static_cast<char>((value & 0x7f) | 0x80);
            value >>= 7;
        }
        bytes[length++] = static_cast<char>(value);
        out_.append(bytes, length);
    }
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1 and
    // -2 become 0, 1, 2 and 3. Without this, -1 would take ten bytes.
    void putSigned(int64_t value) {
        putVarint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
    // A file's records come nearly in time order with small token counts: each instant as the
    // step from the one before, and the tokens as 64-bit numbers unless one needs more.
    void put(const std::vector<CountedRecord>& records) {
        put(static_cast<uint64_t>(records.size()));
        // One flag covers the whole list: a single record whose tokens do not survive the trip
        // through 64 bits makes the list store each count at full width.
        const bool wide = std::any_of(records.begin(), records.end(), [](const auto& record) {
            return record.tokens != static_cast<TokenSum>(static_cast<int64_t>(record.tokens));
        });
        put(static_cast<uint8_t>(wide ? 1 : 0));
        int64_t before = 0;
        for (const CountedRecord& record : records) {
            const int64_t at = record.at.time_since_epoch().count();
            // The subtraction is done unsigned because a signed one could overflow, which is
            // undefined; the decoder's unsigned addition wraps back to the same instant. Instants
            // 1000, 1500 and 1400 are written as 1000, 500 and -100.
            putSigned(
                static_cast<int64_t>(static_cast<uint64_t>(at) - static_cast<uint64_t>(before)));
            before = at;
            if (wide) {
                put(record.tokens);
            } else {
                putSigned(static_cast<int64_t>(record.tokens));
            }
            // Model indexes are shifted by one so that 0 can mean no model. The sum is made in 64
            // bits, where a 32-bit index cannot overflow.
            putVarint(record.model == CountedRecord::NO_MODEL ? 0 : uint64_t{record.model} + 1);
        }
    }

private:
    std::string& out_;
};

// Reads what Encoder wrote; any read past the end fails, and so does every later one.
class Decoder {
public:
    explicit Decoder(std::string_view in) : in_(in) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && in_.empty(); }

    // After a failure this returns zero and consumes nothing, so callers may take a run of fields
    // and check ok() once at the end.
    template <typename T> T take() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (!ok_ || in_.size() < sizeof(T)) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, in_.data(), sizeof(T));
        in_.remove_prefix(sizeof(T));
        return value;
    }
    // The view points into the decoder's input, so text that must outlive the input has to be
    // copied, as takeLedger does with the model names.
    std::string_view text() {
        const auto length = take<uint32_t>();
        if (!ok_ || in_.size() < length) {
            ok_ = false;
            return {};
        }
        const std::string_view text = in_.substr(0, length);
        in_.remove_prefix(length);
        return text;
    }
    Instant instant() { return Instant{std::chrono::microseconds(take<int64_t>())}; }
    FileStamp stamp() {
        FileStamp stamp;
        stamp.device = take<uint64_t>();
        stamp.inode = take<uint64_t>();
        stamp.size = take<int64_t>();
        stamp.modified = instant();
        stamp.changed = instant();
        return stamp;
    }
    // A count of items of at least `itemBytes` each, refused when the rest cannot hold them.
    uint64_t count(size_t itemBytes) {
        const auto count = take<uint64_t>();
        if (ok_ && count > in_.size() / itemBytes) {
            ok_ = false;
        }
        return ok_ ? count : 0;
    }
    uint64_t varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64 && ok_ && !in_.empty(); shift += 7) {
            const auto byte = static_cast<uint8_t>(in_.front());
            in_.remove_prefix(1);
            value |= uint64_t{byte & 0x7fu} << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        // Reached when the input ran out in the middle of a number, or when a tenth byte still
        // announced another one.
        ok_ = false;
        return 0;
    }
    // Undoes putSigned: the lowest bit becomes a mask of all zeros or all ones. For example, 1
    // gives 0 xor all ones, which is -1, and 2 gives 1 xor 0, which is 1.
    int64_t signedVarint() {
        const uint64_t value = varint();
        return static_cast<int64_t>((value >> 1) ^ (~(value & 1) + 1));
    }
    // Records of `models` models at most.
    void records(std::vector<CountedRecord>& into, size_t models) {
        const uint64_t n = count(RECORD_BYTES);
        const auto wide = take<uint8_t>();
        if (wide > 1) {
            ok_ = false;
        }
        into.clear();
        into.reserve(ok_ ? n : 0);
        uint64_t at = 0;
        for (uint64_t i = 0; i < n && ok_; ++i) {
            at += static_cast<uint64_t>(signedVarint());
            const TokenSum tokens = wide == 1 ? take<TokenSum>() : TokenSum{signedVarint()};
            const uint64_t model = varint();
            // The stored number is one above the index, so with 3 models 0 to 3 are accepted and 4
            // fails. This keeps an index from pointing past the model list.
            if (model > models) {
                ok_ = false;
            }
            into.push_back(CountedRecord{
                tokens, Instant{std::chrono::microseconds(static_cast<int64_t>(at))},
                model == 0 ? CountedRecord::NO_MODEL : static_cast<uint32_t>(model - 1)});
        }
    }

private:
    std::string_view in_;
    bool ok_ = true;
};

void putLedger(Encoder& out, const TranscriptLedger& ledger) {
    out.put(ledger.now());
    out.put(static_cast<uint64_t>(ledger.models().size()));
    for (const std::string& model : ledger.models()) {
        // The view is needed to choose the text overload: a std::string passed directly would
        // match the template, whose static_assert rejects it.
        out.put(std::string_view(model));
    }
    uint64_t files = 0;
    // The number of files goes before the files themselves, so they are counted in a pass of their
    // own. Both passes must visit the same files, or the reader loses its place.
    ledger.forEachCounted([&files](uint64_t, uint64_t, const LedgerFile&) { ++files; });
    out.put(files);
    ledger.forEachCounted([&out](uint64_t device, uint64_t inode, const LedgerFile& counted) {
        out.put(device);
        out.put(inode);
        out.put(counted.read);
        out.put(counted.wholeLines);
        out.put(static_cast<uint8_t>(counted.counts ? 1 : 0));
        out.put(counted.lastBytesHash);
        out.put(counted.firstBytesHash);
        out.put(counted.lastByteCount);
        out.put(counted.rereadAt);
        out.put(counted.records);
        out.put(counted.tail);
    });
}

// About what the ledgers take written: most records take less than 10 bytes.
size_t expectedBytes(const FolderLedgers& ledgers) {
    size_t bytes = KEPT_LEDGER_HEADER_BYTES;
    for (const auto& [folder, ledger] : ledgers) {
        ledger.forEachCounted([&bytes](uint64_t, uint64_t, const LedgerFile& counted) {
            bytes += FILE_BYTES + 10 * (counted.records.size() + counted.tail.size());
        });
    }
    return bytes;
}

// Builds the state in memory for restore to take. keptHours comes from the caller, since the file
// holds it once for all folders.
std::optional<LedgerState> takeLedger(Decoder& in, int64_t keptHours) {
    LedgerState state;
    state.keptHours = keptHours;
    state.now = in.instant();
    // The 4 is the length prefix of each name, the least an empty name takes.
    state.models.resize(in.count(4));
    for (std::string& model : state.models) {
        model = in.text();
    }
    state.files.resize(in.count(FILE_BYTES));
    for (LedgerState::File& file : state.files) {
        LedgerFile& counted = file.counted;
        file.device = in.take<uint64_t>();
        file.inode = in.take<uint64_t>();
        counted.read = in.stamp();
        counted.wholeLines = in.take<int64_t>();
        const auto counts = in.take<uint8_t>();
        counted.counts = counts == 1;
        counted.lastBytesHash = in.take<uint64_t>();
        counted.firstBytesHash = in.take<uint64_t>();
        counted.lastByteCount = in.take<int32_t>();
        counted.rereadAt = in.instant();
        in.records(counted.records, state.models.size());
        in.records(counted.tail, state.models.size());
        // The flag must be 0 or 1, and the sizes must nest: the hashed last bytes lie within the
        // whole lines, and those within the file's size. With a size of 500, whole lines of 480
        // pass and 501 are refused.
        if (counts > 1 || counted.wholeLines < 0 || counted.wholeLines > counted.read.size ||
            counted.lastByteCount < 0 || counted.lastByteCount > counted.wholeLines) {
            return std::nullopt;
        }
    }
    // One check is enough for all the reads above, because a failed decoder yields only zeros and
    // empty lists from then on.
    if (!in.ok()) {
        return std::nullopt;
    }
    return state;
}

// Gives an empty string both for a path without a slash and for one directly below the root:
// "/c/d" gives "/c", while "/c" and "c" give nothing.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// A folder that cannot be examined counts as not private. Ownership is compared with the effective
// user, not the real one.
bool isPrivateFolder(const std::string& folder) {
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 &&
           isPrivateFolderOf(status.st_uid, status.st_mode, geteuid());
}

} // namespace

std::string keptLedgerPathIn(const std::string& cacheFolder, int64_t keptHours,
                             std::string_view account) {
    if (cacheFolder.empty()) {
        return std::string();
    }
    const std::string named = account.empty() ? std::string() : std::string(account) + "-";
    return cacheFolder + "/tidepool/ledger-" + named + std::to_string(keptHours) + "h.bin";
}

// The standard does not fix what std::hash returns from one program to another, so a file written
// by a build with a different library may fail this check and be refused.
uint64_t keptLedgerChecksum(std::string_view payload) {
    return std::hash<std::string_view>{}(payload);
}

std::string keptLedgerBytes(const FolderLedgers& ledgers, const std::vector<std::string>& folders,
                            int64_t keptHours) {
    std::string bytes;
    bytes.reserve(expectedBytes(ledgers));
    // Leaves room for the header, whose length and checksum are known only once the payload is
    // complete.
    bytes.resize(KEPT_LEDGER_HEADER_BYTES);
    Encoder out(bytes);
    out.put(keptHours);
    out.put(static_cast<uint64_t>(folders.size()));
    for (const std::string& folder : folders) {
        out.put(std::string_view(folder));
        // Throws std::out_of_range when a folder has no ledger, which the callers here do not
        // catch.
        putLedger(out, ledgers.at(folder));
    }
    // Taken after the last write, since appending may move the string's memory and leave an
    // earlier view dangling.
    const std::string_view payload = std::string_view(bytes).substr(KEPT_LEDGER_HEADER_BYTES);
    std::string header;
    Encoder head(header);
    // The 8 bytes of MAGIC, two 4-byte numbers and two 8-byte ones make up the 32 header bytes
    // exactly. Any other sum would shift the payload when the header is put in place.
    header.append(MAGIC, sizeof(MAGIC));
    head.put(FORMAT_VERSION);
    head.put(uint32_t{0});
    head.put(static_cast<uint64_t>(payload.size()));
    head.put(keptLedgerChecksum(payload));
    bytes.replace(0, KEPT_LEDGER_HEADER_BYTES, header);
    return bytes;
}

std::optional<FolderLedgers> ledgersFromBytes(std::string_view bytes,
                                              const std::vector<std::string>& folders,
                                              int64_t keptHours) {
    try {
        if (bytes.size() < KEPT_LEDGER_HEADER_BYTES ||
            std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0) {
            return std::nullopt;
        }
        Decoder head(bytes.substr(sizeof(MAGIC), KEPT_LEDGER_HEADER_BYTES - sizeof(MAGIC)));
        const auto version = head.take<uint32_t>();
        const auto flags = head.take<uint32_t>();
        const auto length = head.take<uint64_t>();
        const auto checksum = head.take<uint64_t>();
        const std::string_view payload = bytes.substr(KEPT_LEDGER_HEADER_BYTES);
        // The payload is decoded only when all of these hold, so a truncated or altered file is
        // normally turned away here. The length must match exactly, not merely fit.
        if (version != FORMAT_VERSION || flags != 0 || length != payload.size() ||
            checksum != keptLedgerChecksum(payload)) {
            return std::nullopt;
        }
        Decoder in(payload);
        // The operands run from left to right, which takes the hours before the folder count, as
        // they were written.
        if (in.take<int64_t>() != keptHours || in.take<uint64_t>() != folders.size()) {
            return std::nullopt;
        }
        FolderLedgers ledgers;
        for (const std::string& folder : folders) {
            // A repeated folder is refused because try_emplace would return the ledger already
            // restored instead of a new one.
            if (in.text() != folder || ledgers.contains(folder)) {
                return std::nullopt;
            }
            std::optional<LedgerState> state = takeLedger(in, keptHours);
            if (!state ||
                !ledgers.try_emplace(folder, keptHours).first->second.restore(std::move(*state))) {
                return std::nullopt;
            }
        }
        // Bytes left after the last folder mean that the contents do not fit the format, even when
        // each part decoded.
        if (!in.atEnd()) {
            return std::nullopt;
        }
        return ledgers;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<FolderLedgers> loadKeptLedgers(const std::string& path,
                                             const std::vector<std::string>& folders,
                                             int64_t keptHours) {
    ByteBuffer buffer;
    // An empty path is what keptLedgerPathIn gives without a cache folder, and it counts as
    // nothing kept.
    if (path.empty() || !readPrivateFile(path, buffer, KEPT_LEDGER_LIMIT)) {
        return std::nullopt;
    }
    return ledgersFromBytes(std::string_view(buffer.data(), buffer.size()), folders, keptHours);
}

std::optional<FolderLedgers> loadKeptLedgersWalking(const std::string& path,
                                                    const std::vector<std::string>& folders,
                                                    int64_t keptHours,
                                                    const std::vector<std::string>& walked,
                                                    std::vector<std::vector<FoundFile>>& walks) {
    std::optional<FolderLedgers> kept;
    const auto load = [&] {
        try {
            // An exception leaving a thread's function would end the program, so running out of
            // memory is turned into having nothing kept.
            kept = loadKeptLedgers(path, folders, keptHours);
        } catch (const std::bad_alloc&) {
            kept.reset();
        }
    };
    // Declared after the result and the lambda it uses, so it is destroyed first: if a walk
    // throws, its destructor joins the thread while both still exist.
    std::jthread loading;
    try {
        loading = std::jthread(load);
    } catch (const std::system_error&) {
        // When no thread can be started, the load runs here before the walks, with the same
        // result.
        load();
    }
    walks.clear();
    for (const std::string& folder : walked) {
        walks.push_back(findFilesWithExtension(folder, "jsonl"));
    }
    // The result must not be read before this join, as the other thread writes it without a lock.
    // After a load on this thread there is nothing to join.
    if (loading.joinable()) {
        loading.join();
    }
    return kept;
}

bool storeKeptLedgers(const std::string& path, const FolderLedgers& ledgers,
                      const std::vector<std::string>& folders, int64_t keptHours) {
    const std::string folder = parentOf(path);
    const std::string base = parentOf(folder);
    // The parent is created before the folder inside it. A path with no folder is refused, while a
    // folder without a named parent skips the first step. The last test examines the folder as it
    // now stands.
    if (folder.empty() || (!base.empty() && !ensurePrivateDirectory(base)) ||
        !ensurePrivateDirectory(folder) || !isPrivateFolder(folder)) {
        return false;
    }
    try {
        const std::string bytes = keptLedgerBytes(ledgers, folders, keptHours);
        // Checked before the file is touched, so an existing kept file stays as it was when the
        // new one would be too large.
        if (bytes.size() > KEPT_LEDGER_LIMIT) {
            return false;
        }
        removeStaleTemporaries(path, currentInstant(), STALE_TEMPORARY_SECONDS);
        return replaceCacheFileAtomically(path, bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tidepool
