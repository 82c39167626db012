/*
 * Turns a service's pages into a repeating list of slots and maps broadcast time onto it. The list
 * is rebuilt from the current time on each call, because subpages rotate, and one full run through
 * it takes the manifest's cycle time. Slot numbers are time multiplied by the slot rate, rounded
 * down, and wrap around the list. Only `tick` advances the time; the other queries read it.
 */
#include "qartore/teletext/broadcaster.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/core/numbers.hpp"
#include "qartore/teletext/markers.hpp"

namespace qartore::teletext {

namespace {

constexpr std::uint16_t kNoPagesCode = 0x100;

std::uint64_t index_at(double value) { return core::saturating_cast<std::uint64_t>(std::floor(value)); }

// Slots per second for a list of `count` slots.
double slot_rate(std::size_t count, const TeletextManifest& manifest) {
  // The cycle counts as at least 1 ms, so the rate stays finite. A 30000 ms cycle with 60 slots
  // gives 2 slots per second.
  const double cycle_seconds = static_cast<double>(std::max<std::uint64_t>(manifest.broadcast_cycle_ms, 1)) / 1000.0;
  return static_cast<double>(count) / std::max(cycle_seconds, 0.001);
}

}  // namespace

core::DebugRepr debug_repr(const BroadcastTransmission& t) {
  return core::DebugRepr::record("BroadcastTransmission",
                                 {core::debug_field("header_time", t.header_time), core::debug_field("page", t.page),
                                  core::debug_field("subpage", t.subpage)});
}

std::vector<BroadcastTransmission> Broadcaster::slots(const SecondsClock& clock, double total,
                                                      const TeletextService& service,
                                                      const TeletextManifest& manifest) {
  const std::uint64_t turn = index_at(total / kSubpageTurnSeconds);
  // Read once, so all slots of a list carry the same time; an empty clock counts as 0.
  const std::uint64_t now = clock ? clock() : 0;
  const auto names = marker_names(manifest);

  // The records of each page code in file order, codes ascending.
  std::vector<std::pair<std::uint16_t, const PageRecord*>> records;
  records.reserve(service.pages.size());
  for (const auto& page : service.pages) {
    // A page without a code cannot be addressed and is left out.
    if (page.code) records.emplace_back(*page.code, &page);
  }
  // The sort must be stable: the order of records with equal codes is the order in which their
  // subpages take turns.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  struct Slot {
    BroadcastTransmission transmission;
    std::size_t weight = 1;
  };
  std::vector<Slot> pages;
  std::size_t heaviest = 0;
  for (std::size_t i = 0; i < records.size();) {
    std::size_t end = i;
    while (end < records.size() && records[end].first == records[i].first) ++end;
    // Records i to end - 1 share one code, and the turn picks one of them. At 85 seconds the turn
    // is 4, so of three records 4 % 3 = 1 picks the second.
    const auto& record = *records[i + turn % (end - i)].second;
    // The minimum of 1 keeps pages without marker fields in the first pass.
    const std::size_t weight = std::max<std::size_t>(count_markers(record, names), 1);
    pages.push_back({{now, records[i].first, record.subpage.value_or(0)}, weight});
    heaviest = std::max(heaviest, weight);
    i = end;
  }

  std::vector<BroadcastTransmission> slots;
  // Weights 1, 3, 1 for pages A, B, C give A B C, then B, then B: five slots in all.
  for (std::size_t pass = 0; pass < heaviest; ++pass) {
    for (const auto& page : pages) {
      if (page.weight > pass) slots.push_back(page.transmission);
    }
  }
  return slots;
}

std::vector<BroadcastTransmission> Broadcaster::tick(double dt, const TeletextService& service,
                                                     const TeletextManifest& manifest) {
  const double old_total = total;
  // Time moves on even when there is nothing to send, and a negative `dt` leaves it where it was.
  total = old_total + std::max(dt, 0.0);
  auto list = slots(clock, total, service, manifest);
  if (list.empty()) return {};
  const double rate = slot_rate(list.size(), manifest);
  // Both ends use the same rate and form a half-open range, so a slot on the boundary is not sent
  // twice while the rate holds. At 2 slots per second, going from 1.2 to 2.6 seconds sends slots
  // 2, 3 and 4.
  std::uint64_t first = index_at(old_total * rate);
  const std::uint64_t end = index_at(total * rate);
  // After a long gap the oldest slots are dropped and the latest kept.
  if (end > first && end - first > kMaxTickTransmissions) first = end - kMaxTickTransmissions;
  std::vector<BroadcastTransmission> sent;
  if (end > first) sent.reserve(static_cast<std::size_t>(end - first));
  for (std::uint64_t i = first; i < end; ++i) sent.push_back(list[i % list.size()]);
  return sent;
}

std::optional<double> Broadcaster::seconds_until(const std::function<bool(const BroadcastTransmission&)>& wanted,
                                                 double horizon, const TeletextService& service,
                                                 const TeletextManifest& manifest) const {
  // Slot i goes out as the broadcast time reaches (i + 1) / rate, from the
  // list of the subpage turn that time falls in.
  auto turn_of = [](double at) { return index_at(at / kSubpageTurnSeconds); };
  std::uint64_t turn = turn_of(total);
  auto list = slots(clock, total, service, manifest);
  // The negated comparison also turns away a NaN horizon.
  if (list.empty() || !(horizon >= 0.0)) return std::nullopt;
  double rate = slot_rate(list.size(), manifest);
  for (std::uint64_t i = index_at(total * rate);; ++i) {
    const double at = static_cast<double>(i + 1) / rate;
    // This is what ends the search when no slot satisfies `wanted`.
    if (at - total > horizon) return std::nullopt;
    if (turn_of(at) != turn) {
      turn = turn_of(at);
      // The rebuilt list carries the clock's time at this lookup, not the time at which the slot
      // will go out.
      list = slots(clock, at, service, manifest);
      if (list.empty()) return std::nullopt;
      rate = slot_rate(list.size(), manifest);
    }
    if (wanted(list[i % list.size()])) return at - total;
  }
}

BroadcastTransmission Broadcaster::transmission(const TeletextService& service, const TeletextManifest& manifest) const {
  const auto list = slots(clock, total, service, manifest);
  if (list.empty()) return {clock ? clock() : 0, kNoPagesCode, 0};
  const double rate = slot_rate(list.size(), manifest);
  // This slot is still in progress: `tick` returns it only once its end has been reached.
  return list[index_at(total * rate) % list.size()];
}

}  // namespace qartore::teletext
