// Bringing the profile and outside achievement services into step: earned
// achievements are pushed to each service, what a service reports as earned
// is imported (unless a fresh start retired it there), and the table is
// evaluated again. The game ships no service; the list it passes is empty.
#pragma once

#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <expected>

#include "qarto/profile/profile.hpp"

namespace qarto::achievements {

struct BackendError {
  std::string text;
  std::string message() const { return text; }
  friend bool operator==(const BackendError&, const BackendError&) = default;
};

using IdSet = profile::IdSet;

// An outside achievement service.
class AchievementBackend {
 public:
  virtual ~AchievementBackend() = default;
  // The key of its ledger in the profile.
  virtual std::string name() const = 0;
  virtual bool is_available() const = 0;
  // The achievement ids the service reports as earned.
  virtual std::expected<IdSet, BackendError> poll() = 0;
  virtual std::expected<void, BackendError> push(std::string_view id) = 0;
};

using BackendList = std::vector<std::unique_ptr<AchievementBackend>>;

struct ReconcileReport {
  IdSet pushed;     // pushed successfully in this run
  IdSet imported;   // taken from the service's report and newly recorded
  IdSet triggered;  // newly earned by evaluating after the import
  std::vector<std::string> errors;  // in the order they happened
  friend bool operator==(const ReconcileReport&, const ReconcileReport&) = default;
};

// One service; never fails: its errors become texts in the report.
ReconcileReport reconcile(profile::Profile& profile, AchievementBackend& backend);

// Every service of the list, in order; true when the profile changed in any
// field. The reports are dropped: a service's errors are not shown anywhere.
bool reconcile_backends(profile::Profile& profile, std::span<const std::unique_ptr<AchievementBackend>> backends);

}  // namespace qarto::achievements
