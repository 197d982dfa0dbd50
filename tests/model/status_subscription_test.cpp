// StatusSubscription: queued deliveries of the latest pct5h, pct7d and isLoading.
#include "model/status_subscription.h"

#include "model/stats_model.h"
#include "model/support/event_wait.h"
#include "model/support/gated_loader.h"
#include "snapshot_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace tidepool::test {
namespace {

// Records what a StatusSubscription hands its handler while a GatedLoader decides when each of the
// model's loads may finish. Every delivery is stored with the menu title read at that moment, so
// tests can compare the values passed in with the model's own state. Loads are numbered from 0:
// building the model starts load 0 and a refresh() starts the next. Deliveries run on a later
// main-thread turn, so tests must drain or wait before they look.
struct Delivery {
    StatusValues values;
    QString titleAtDelivery;
};

using Triple = std::tuple<double, double, bool>;

// Drops the title, leaving tuples that EXPECT_EQ can compare as whole sequences, order and count
// included.
std::vector<Triple> triples(const std::vector<Delivery>& deliveries) {
    std::vector<Triple> result;
    for (const Delivery& delivery : deliveries) {
        result.emplace_back(delivery.values.pct5h, delivery.values.pct7d,
                            delivery.values.isLoading);
    }
    return result;
}

class StatusSubscriptionTest : public testing::Test {
protected:
    // The caller's handle keeps deliveries coming. The handler writes through `this`, so the
    // handle must not outlive the fixture.
    std::unique_ptr<StatusSubscription> subscribe() {
        return std::make_unique<StatusSubscription>(model, [this](const StatusValues& values) {
            deliveries.push_back({values, model.menuTitle()});
        });
    }

    GatedLoader gate;
    // Takes its loader from `gate`, which is therefore declared first and destroyed after the
    // model.
    StatsModel model{gate.loader()};
    std::vector<Delivery> deliveries;
};

TEST_F(StatusSubscriptionTest, DeliversTheCurrentValuesOnceOnALaterTurn) {
    const auto subscription = subscribe();
    EXPECT_TRUE(deliveries.empty());
    drainMainThreadJobs();
    EXPECT_EQ(triples(deliveries), (std::vector<Triple>{{0.0, 0.0, true}}));
}

TEST_F(StatusSubscriptionTest, ACompletedRefreshGivesFourDeliveries) {
    const auto subscription = subscribe();
    gate.release(0, transcriptSnapshot());
    ASSERT_TRUE(
        waitUntil([&] { return !deliveries.empty() && !deliveries.back().values.isLoading; }));
    // The first entry is the subscription's initial delivery; then each changed value brings its
    // own, pct5h before pct7d before isLoading.
    EXPECT_EQ(triples(deliveries),
              (std::vector<Triple>{
                  {0.0, 0.0, true}, {0.62, 0.0, true}, {0.62, 0.3, true}, {0.62, 0.3, false}}));

    // Without this, the last delivery of the first round, already not loading, would end the next
    // wait at once.
    deliveries.clear();
    model.refresh();
    gate.release(1, cacheSnapshot());
    ASSERT_TRUE(
        waitUntil([&] { return !deliveries.empty() && !deliveries.back().values.isLoading; }));
    // Gives a surplus fifth delivery the chance to arrive before the sequence is compared.
    drainMainThreadJobs();
    EXPECT_EQ(
        triples(deliveries),
        (std::vector<Triple>{
            {0.62, 0.3, true}, {0.1234, 0.3, true}, {0.1234, 0.5, true}, {0.1234, 0.5, false}}));
}

TEST_F(StatusSubscriptionTest, TheHandlerReadsTheModelAsAssigned) {
    gate.release(0, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    const auto subscription = subscribe();
    drainMainThreadJobs();
    // Discards the initial delivery, so the four awaited below all come from the refresh.
    deliveries.clear();

    model.refresh();
    // Load 1 is still held here, so the delivery for isLoading turning true reads the loading
    // title.
    drainMainThreadJobs();
    gate.release(1, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 4; }));
    std::vector<QString> titles;
    for (const Delivery& delivery : deliveries) {
        titles.push_back(delivery.titleAtDelivery);
    }
    const QString published = QString::fromUtf8("12%\u00B750%");
    // The last three handlers run after the whole result is assigned: the one passed {0.1234, 0.3,
    // true} already reads 50% for the week.
    EXPECT_EQ(titles,
              (std::vector<QString>{QStringLiteral("\u2026"), published, published, published}));
}

TEST_F(StatusSubscriptionTest, AnEndedSubscriptionDeliversNothingMore) {
    // Load 0 must have started for the refresh to be load 1. Load 0 is never released.
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    auto subscription = subscribe();
    model.refresh();
    // Nothing has been drained since subscribe(), so its initial delivery is still queued and must
    // be dropped too.
    subscription.reset();
    gate.release(1, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    drainMainThreadJobs();
    EXPECT_TRUE(deliveries.empty());
}

} // namespace
} // namespace tidepool::test
