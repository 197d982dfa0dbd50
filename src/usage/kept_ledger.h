// The ledgers of the programs that run and exit, kept in the cache folder between runs so that a
// run reads only what changed since the last one.
#pragma once

#include "usage/transcript_ledger.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// One ledger per transcript folder.
using FolderLedgers = std::map<std::string, TranscriptLedger>;

// A kept file larger than this is refused, and ledgers that would need more are not kept.
constexpr size_t KEPT_LEDGER_LIMIT = 64 * 1024 * 1024;
// The header (format, payload length, checksum) before the payload the checksum covers.
constexpr size_t KEPT_LEDGER_HEADER_BYTES = 32;

// `cacheFolder`/tidepool/ledger-<keptHours>h.bin, or ledger-<account>-<keptHours>h.bin for a
// named account (account_set); empty when `cacheFolder` is.
std::string keptLedgerPathIn(const std::string& cacheFolder, int64_t keptHours,
                             std::string_view account = {});

// The checksum the header holds for `payload`.
uint64_t keptLedgerChecksum(std::string_view payload);

// The kept file's bytes for the ledgers of `folders`, in that order; each must be in `ledgers`
// and kept for `keptHours`.
std::string keptLedgerBytes(const FolderLedgers& ledgers, const std::vector<std::string>& folders,
                            int64_t keptHours);

// The ledgers in `bytes`, when they are one whole kept file of this format, checksum and length,
// for exactly `folders` in that order and kept for `keptHours`; otherwise nothing, and the
// caller starts afresh.
std::optional<FolderLedgers> ledgersFromBytes(std::string_view bytes,
                                              const std::vector<std::string>& folders,
                                              int64_t keptHours);

// ledgersFromBytes of the file at `path`, which must be this user's alone (readPrivateFile) and
// at most KEPT_LEDGER_LIMIT long.
std::optional<FolderLedgers> loadKeptLedgers(const std::string& path,
                                             const std::vector<std::string>& folders,
                                             int64_t keptHours);

// loadKeptLedgers, with the folders `walked` walked meanwhile (findFilesWithExtension, each
// walk into `walks` in their order): the walks on this thread and the file read and decoded on
// another, the two parts of a repeated run that take the longest.
std::optional<FolderLedgers> loadKeptLedgersWalking(const std::string& path,
                                                    const std::vector<std::string>& folders,
                                                    int64_t keptHours,
                                                    const std::vector<std::string>& walked,
                                                    std::vector<std::vector<FoundFile>>& walks);

// Replaces the file at `path` (mode 0600) in one step, creating its folder and that folder's
// parent with mode 0700 when they are missing; the last of several writers wins, and a reader
// never takes a file a writer left unfinished. False, writing nothing, when the ledgers would
// exceed KEPT_LEDGER_LIMIT or the folder is not this user's alone.
bool storeKeptLedgers(const std::string& path, const FolderLedgers& ledgers,
                      const std::vector<std::string>& folders, int64_t keptHours);

} // namespace tidepool
