// The kept estimate: when it is reused, what makes it unusable, and how it is stored.
#include "statusline/estimate_cache.h"

#include "support/file_text.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tidepool {
namespace {

using test::fileText;
using test::folderListing;
using test::modeOf;
using test::TempTree;
using test::writeText;

// The tests write an estimate as a JSON entry holding its two fractions, the time it was made and
// the projects folder it was made for, then read it back under changed conditions. The first group
// works on text alone through estimateEntryText and freshEstimate; the second goes through
// storeEstimate and loadFreshEstimate on real files in a temporary tree. Both share one folder
// name and one instant, so an entry is refused only for the condition a test changes.
constexpr const char* projects = "/home/me/.claude/projects";
// The microsecond part is not zero on purpose: a stamp cut to milliseconds would be 456
// microseconds early, and the entry aged exactly 60 seconds would already count as too old.
const Instant madeAt{std::chrono::microseconds(1767200000123456)};

TEST(FreshEstimate, ReadsBackItsOwnEntryExactlyWhileItIsYoung) {
    // Fractions that a short decimal form would not give back exactly.
    const Estimate estimate{0.1 + 0.2, 1.0 / 3.0};
    const std::string text = estimateEntryText(estimate, madeAt, projects);
    // Both ends of the range are inclusive: an age of 0 and one of 60 seconds are fresh, while one
    // microsecond outside either end is not.
    const struct {
        double ageSeconds;
        bool fresh;
    } cases[] = {
        {0, true},
        {0.000001, true},
        {59.999999, true},
        {60, true},
        {60.000001, false},
        {3600, false},
        // From the future: a clock set back, or an entry written by hand.
        {-0.000001, false},
        {-30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageSeconds);
        const auto read = freshEstimate(text, plusSeconds(madeAt, c.ageSeconds), projects);
        ASSERT_EQ(read.has_value(), c.fresh);
        if (c.fresh) {
            // Exact comparison is meant here, since the text must carry enough digits to restore
            // the same double.
            EXPECT_EQ(read->fraction5h, estimate.fraction5h);
            EXPECT_EQ(read->fraction7d, estimate.fraction7d);
        }
    }
}

TEST(FreshEstimate, AnEntryForOtherTranscriptsDoesNotCount) {
    const std::string text = estimateEntryText({0.5, 0.25}, madeAt, projects);
    EXPECT_TRUE(freshEstimate(text, madeAt, projects).has_value());
    // The age is zero in all three calls, so only the folder differs. An empty folder name is no
    // wildcard and matches nothing here.
    EXPECT_FALSE(freshEstimate(text, madeAt, "/srv/other/.claude/projects").has_value());
    EXPECT_FALSE(freshEstimate(text, madeAt, "").has_value());
}

TEST(FreshEstimate, UnreadableEntriesAreRefused) {
    const std::string stamp = std::to_string(madeAt.time_since_epoch().count());
    const std::string where = std::string(R"("projects": ")") + projects + "\"";
    // From the fourth on, each text is a valid entry with a single defect: the closing brace
    // missing, a member missing, a number given as a string, a negative fraction, or 1e400, which
    // is past a double's range. One defect is enough to refuse the whole entry.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct5h": 0.5, "pct7d": 0.25)",
        "{" + where + R"(, "pct5h": 0.5, "pct7d": 0.25})",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct7d": 0.25})",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct5h": 0.5})",
        "{" + where + R"(, "made_at_us": ")" + stamp + R"(", "pct5h": 0.5, "pct7d": 0.25})",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct5h": "0.5", "pct7d": 0.25})",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct5h": -0.5, "pct7d": 0.25})",
        "{" + where + R"(, "made_at_us": )" + stamp + R"(, "pct5h": 1e400, "pct7d": 0.25})",
        std::string(R"({"made_at_us": )") + stamp + R"(, "pct5h": 0.5, "pct7d": 0.25})",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // Reading at the very instant of the stamp rules out age as the reason for a refusal.
        EXPECT_FALSE(freshEstimate(text, madeAt, projects).has_value());
    }
    // The same members in another order, and whole numbers, are an entry.
    const auto reordered =
        freshEstimate(R"({"pct7d": 0, "pct5h": 2, )" + where + R"(, "made_at_us": )" + stamp + "}",
                      madeAt, projects);
    ASSERT_TRUE(reordered.has_value());
    // 2 means 200 percent: a fraction above 1 is accepted, unlike a negative one.
    EXPECT_EQ(reordered->fraction5h, 2.0);
    EXPECT_EQ(reordered->fraction7d, 0.0);
}

TEST(StoreEstimate, CreatesPrivateFoldersAndAPrivateFileThatLoadsBack) {
    TempTree home;
    const std::string cacheFolder = home.path(".cache");
    const std::string path = estimatePathIn(cacheFolder);
    EXPECT_EQ(path, cacheFolder + "/tidepool/statusline-estimate.json");
    // Nothing has been stored yet; a missing file is simply no estimate.
    EXPECT_FALSE(loadFreshEstimate(path, madeAt, projects).has_value());

    // Two folder levels are missing at this point, .cache and tidepool, and both have to be
    // created with mode 0700.
    ASSERT_TRUE(storeEstimate(path, {0.42, 0.07}, madeAt, projects));
    EXPECT_EQ(modeOf(cacheFolder), 0700u);
    EXPECT_EQ(modeOf(cacheFolder + "/tidepool"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // A single name in the listing shows that no temporary file stays behind.
    EXPECT_EQ(folderListing(cacheFolder + "/tidepool"), "statusline-estimate.json");
    const auto loaded = loadFreshEstimate(path, plusSeconds(madeAt, 10), projects);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->fraction5h, 0.42);
    EXPECT_EQ(loaded->fraction7d, 0.07);

    // Blank space keeps the entry valid; beyond 64 KiB it is not an entry this program wrote.
    const std::string entry = estimateEntryText({0.42, 0.07}, madeAt, projects);
    // The padding brings the file to exactly 65536 bytes, the largest size still read; the next
    // write adds one byte more.
    writeText(path, entry + std::string(64 * 1024 - entry.size(), ' '));
    EXPECT_TRUE(loadFreshEstimate(path, madeAt, projects).has_value());
    writeText(path, entry + std::string(64 * 1024 - entry.size() + 1, ' '));
    EXPECT_FALSE(loadFreshEstimate(path, madeAt, projects).has_value());

    // An object cut off in the middle, as a broken write would leave it, loads as nothing.
    writeText(path, "{\"made_at_us\": 1");
    EXPECT_FALSE(loadFreshEstimate(path, madeAt, projects).has_value());
    EXPECT_FALSE(loadFreshEstimate("", madeAt, projects).has_value());
    // Without a cache folder the path is empty, and both loading and storing refuse an empty path,
    // so callers can pass it on unchecked.
    EXPECT_EQ(estimatePathIn(""), "");
}

TEST(StoreEstimate, AFolderOfAnotherUserIsNotUsed) {
    // chown to another user needs root, so the test is skipped for everyone else.
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    constexpr uid_t nobody = 65534;
    TempTree home;
    const std::string path = estimatePathIn(home.path(".cache"));
    ASSERT_TRUE(storeEstimate(path, {0.42, 0.07}, madeAt, projects));
    const std::string entry = fileText(path);
    // Only the folder changes hands; the file inside still belongs to root. As root could read and
    // write here anyway, the refusals below must come from a check of the folder's owner, not from
    // file permissions.
    ASSERT_EQ(chown(home.path(".cache/tidepool").c_str(), nobody, nobody), 0);
    EXPECT_FALSE(loadFreshEstimate(path, madeAt, projects).has_value());
    EXPECT_FALSE(storeEstimate(path, {0.5, 0.5}, madeAt, projects));
    // The refused store must leave the earlier entry as it was and add no file beside it.
    EXPECT_EQ(fileText(path), entry);
    EXPECT_EQ(folderListing(home.path(".cache/tidepool")), "statusline-estimate.json");
    // Given back, it is used again.
    ASSERT_EQ(chown(home.path(".cache/tidepool").c_str(), 0, 0), 0);
    EXPECT_TRUE(loadFreshEstimate(path, madeAt, projects).has_value());
}

TEST(StoreEstimate, FailsWithoutHarmWhereTheFolderCannotBe) {
    TempTree home;
    // A plain file stands where the cache folder would go, so the folder cannot be made. The store
    // has to report this and must not remove or overwrite the file.
    writeText(home.path(".cache"), "a file in the folder's place");
    EXPECT_FALSE(storeEstimate(estimatePathIn(home.path(".cache")), {0.1, 0.2}, madeAt, projects));
    EXPECT_EQ(fileText(home.path(".cache")), "a file in the folder's place");
    EXPECT_FALSE(storeEstimate("", {0.1, 0.2}, madeAt, projects));
}

} // namespace
} // namespace tidepool
