/*
 * Exchanges achievements with outside services, one service at a time. Pushes come before the poll
 * and evaluation comes last, so whatever an import triggers is pushed in a later run.
 */
#include "qarto/achievements/reconcile.hpp"

#include <fmt/format.h>

#include "qarto/profile/achievements.hpp"

namespace qarto::achievements {

ReconcileReport reconcile(profile::Profile& profile, AchievementBackend& backend) {
  ReconcileReport report;
  if (!backend.is_available()) return report;

  // An available service always has a ledger afterwards, even when nothing
  // else happens.
  const std::string key = backend.name();
  const IdSet acked = profile.backends[key].acked;

  for (const auto& [id, _] : profile.earned) {
    if (acked.contains(id)) continue;
    // An id is acknowledged after its push succeeds, so a failed one is tried again next run, and
    // the loop goes on to the other ids.
    if (auto pushed = backend.push(id)) {
      profile.backends[key].acked.insert(id);
      report.pushed.insert(id);
    } else {
      report.errors.push_back(fmt::format("push {}: {}", id, pushed.error().message()));
    }
  }

  auto polled = backend.poll();
  if (!polled) {
    report.errors.push_back(fmt::format("poll: {}", polled.error().message()));
    // A failed poll ends the run before import and evaluation; acknowledgements already recorded
    // stay.
    return report;
  }
  const IdSet tombstones = profile.backends[key].tombstones;
  const profile::Time now = profile::now_seconds();
  for (const std::string& id : *polled) {
    if (tombstones.contains(id)) continue;
    if (profile.import_earned(id, now)) report.imported.insert(id);
  }

  for (const profile::Achievement* row : profile.evaluate()) report.triggered.insert(std::string(row->id));
  return report;
}

bool reconcile_backends(profile::Profile& profile, std::span<const std::unique_ptr<AchievementBackend>> backends) {
  // Comparing with a full copy means that a change in a service's ledger counts too.
  const profile::Profile before = profile;
  for (const auto& backend : backends) reconcile(profile, *backend);
  return profile != before;
}

}  // namespace qarto::achievements
