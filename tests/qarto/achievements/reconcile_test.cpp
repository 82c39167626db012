/*
 * Exercises the syncing of a profile with achievement services, using an in-memory service that
 * logs its calls. The tests prepare a Profile, run reconcile on one service or reconcile_backends
 * on a list, and then look at the report, the call log and the profile. What carries over between
 * runs is a ledger per service, stored under the service's name, with the ids it has accepted and
 * the ids that must not come back. Within a run the order is fixed: pushes first, then the poll,
 * then the import and the evaluation of counters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qarto/achievements/reconcile.hpp"
#include "qarto/profile/profile.hpp"

namespace {

using qarto::achievements::AchievementBackend;
using qarto::achievements::BackendError;
using qarto::achievements::BackendList;
using qarto::achievements::IdSet;
using qarto::achievements::reconcile;
using qarto::achievements::reconcile_backends;
using qarto::achievements::ReconcileReport;
using qarto::profile::BackendLedger;
using qarto::profile::Profile;
using qarto::profile::TimeMap;

// A service that records the calls made to it and answers as configured.
class FakeBackend final : public AchievementBackend {
 public:
  explicit FakeBackend(std::string name) : name_(std::move(name)) {}

  std::string name() const override { return name_; }
  bool is_available() const override { return available; }
  std::expected<IdSet, BackendError> poll() override {
    calls.push_back("poll");
    // A configured error wins over the reported ids, so a failing poll yields no ids even when
    // some are set.
    if (poll_error) return std::unexpected(BackendError{*poll_error});
    return reported;
  }
  std::expected<void, BackendError> push(std::string_view id) override {
    // Logged before the refusal check, so refused pushes show up in the call log as well.
    calls.push_back("push " + std::string(id));
    if (refused.contains(id)) return std::unexpected(BackendError{"offline"});
    // An accepted push becomes part of what later polls report, including the poll that ends the
    // same run. FreshStartIsNotUndoneByTheBackend relies on this to fill the service.
    reported.insert(std::string(id));
    return {};
  }

  bool available = true;
  IdSet reported;
  IdSet refused;
  std::optional<std::string> poll_error;
  // Only push and poll are logged. An empty list therefore means neither was called, though name()
  // or is_available() may have been.
  std::vector<std::string> calls;

 private:
  std::string name_;
};

TEST(Reconcile, EmptyListChangesNothing) {
  Profile p;
  p.earned["a"] = 1;
  const Profile before = p;
  EXPECT_FALSE(reconcile_backends(p, BackendList{}));
  EXPECT_EQ(p, before);
}

TEST(Reconcile, AvailableBackendAlwaysGetsALedger) {
  Profile p;
  BackendList list;
  list.push_back(std::make_unique<FakeBackend>("fake"));
  // Nothing is earned or reported here, yet the result is true: adding the empty ledger already
  // counts as a change.
  EXPECT_TRUE(reconcile_backends(p, list));
  EXPECT_EQ(p.backends, (qarto::profile::BackendMap{{"fake", {}}}));
  // In step now: a second run changes nothing.
  EXPECT_FALSE(reconcile_backends(p, list));
}

TEST(Reconcile, UnavailableBackendIsSkipped) {
  Profile p;
  p.earned["a"] = 1;
  FakeBackend backend("fake");
  backend.available = false;
  // A poll would bring this id in, so the empty report below shows that the service was not
  // consulted.
  backend.reported = {"roll-with-it"};
  EXPECT_EQ(reconcile(p, backend), ReconcileReport{});
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_TRUE(p.backends.empty());
}

TEST(Reconcile, PushesWhatTheBackendHasNotAcceptedInOrder) {
  Profile p;
  p.earned = {{"c", 3}, {"a", 1}, {"b", 2}};
  // With "b" already accepted, "a" and "c" remain. They go out in that order although the
  // initializer names "c" first.
  p.backends["fake"].acked = {"b"};
  FakeBackend backend("fake");
  backend.refused = {"a"};
  const ReconcileReport report = reconcile(p, backend);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"push a", "push c", "poll"}));
  EXPECT_EQ(report.pushed, (IdSet{"c"}));
  // The refusal of "a" neither stops the push of "c" nor gets lost: it is reported as the call, a
  // colon and the service's message.
  EXPECT_EQ(report.errors, std::vector<std::string>{"push a: offline"});
  EXPECT_EQ(p.backends.at("fake").acked, (IdSet{"b", "c"}));
  // The poll does return "c", just accepted, but the profile has already earned it, so it is no
  // import.
  EXPECT_TRUE(report.imported.empty());

  // The refused id is pushed again next time.
  backend.refused.clear();
  backend.calls.clear();
  EXPECT_EQ(reconcile(p, backend).pushed, (IdSet{"a"}));
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"push a", "poll"}));
}

TEST(Reconcile, FailedPollEndsTheRunAfterThePushes) {
  Profile p;
  p.earned = {{"a", 1}};
  p.counters.dice_collected = 1;  // would earn "roll-with-it" if evaluation ran
  FakeBackend backend("fake");
  backend.refused = {"a"};
  backend.poll_error = "offline";
  const ReconcileReport report = reconcile(p, backend);
  EXPECT_EQ(report.errors, (std::vector<std::string>{"push a: offline", "poll: offline"}));
  EXPECT_TRUE(report.imported.empty());
  EXPECT_TRUE(report.triggered.empty());
  EXPECT_FALSE(p.has_earned("roll-with-it"));
}

TEST(Reconcile, ImportsReportedIdsExceptTombstonesAndEvaluates) {
  Profile p;
  p.earned = {{"sausage-1", 7}};
  // The first set holds the accepted ids, the second the tombstones.
  p.backends["fake"] = {{"sausage-1"}, {"a-dozen-eggs"}};
  p.counters.last_alive_exits = 1;
  FakeBackend backend("fake");
  backend.reported = {"sausage-1", "a-dozen-eggs", "roll-with-it", "elsewhere"};
  // Taken before the run, as a lower bound for the time given to imported ids.
  const auto before = qarto::profile::now_seconds();
  const ReconcileReport report = reconcile(p, backend);

  EXPECT_TRUE(report.pushed.empty());
  // Of the four reported ids, "sausage-1" is already earned and "a-dozen-eggs" has a tombstone,
  // which leaves two.
  EXPECT_EQ(report.imported, (IdSet{"elsewhere", "roll-with-it"}));
  // Earned from the last_alive_exits counter during evaluation, and listed apart from the imports.
  EXPECT_EQ(report.triggered, (IdSet{"last-snake-standing"}));
  EXPECT_TRUE(report.errors.empty());
  // An id reported again keeps its first earned time.
  EXPECT_EQ(p.earned.at("sausage-1"), 7u);
  EXPECT_FALSE(p.has_earned("a-dozen-eggs"));
  EXPECT_GE(p.earned.at("roll-with-it"), before);
  EXPECT_TRUE(p.has_unlock("game.ladders"));
  EXPECT_TRUE(p.has_unlock("mode.wso"));
  // Imported ids are pushed back only on the next run.
  EXPECT_EQ(p.backends.at("fake").acked, (IdSet{"sausage-1"}));
}

TEST(Reconcile, FreshStartIsNotUndoneByTheBackend) {
  Profile p;
  p.earned = {{"roll-with-it", 5}};
  FakeBackend backend("fake");
  reconcile(p, backend);
  ASSERT_EQ(p.backends.at("fake").acked, (IdSet{"roll-with-it"}));

  // Passing what the service still reports turns those ids into tombstones. Without them the next
  // poll would import "roll-with-it" again.
  p.fresh_start({{"fake", backend.reported}});
  const ReconcileReport report = reconcile(p, backend);
  EXPECT_TRUE(report.imported.empty());
  EXPECT_TRUE(p.earned.empty());
  EXPECT_EQ(p.backends.at("fake"), (BackendLedger{{}, {"roll-with-it"}}));
}

TEST(Reconcile, EveryBackendOfTheListRunsInOrder) {
  Profile p;
  BackendList list;
  auto first = std::make_unique<FakeBackend>("one");
  first->reported = {"roll-with-it"};
  auto second = std::make_unique<FakeBackend>("two");
  // Taken before the move. Moving the unique_ptr leaves the object where it is, so the reference
  // stays good while the list owns it.
  FakeBackend& second_ref = *second;
  list.push_back(std::move(first));
  list.push_back(std::move(second));
  EXPECT_TRUE(reconcile_backends(p, list));
  // What the first one reported reaches the second in the same pass.
  EXPECT_EQ(second_ref.calls, (std::vector<std::string>{"push roll-with-it", "poll"}));
  EXPECT_EQ(p.backends.at("two").acked, (IdSet{"roll-with-it"}));
  // The id came from "one" itself, but importing does not mark it accepted; only a push does.
  EXPECT_TRUE(p.backends.at("one").acked.empty());
}

}  // namespace
