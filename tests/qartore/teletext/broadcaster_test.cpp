/*
 * Checks how a teletext carousel orders its pages and turns running time into transmissions, and
 * how a receiver chip answers remote keys. The carousel tests build small services from page
 * records and hand them to the broadcaster with a cycle length. The broadcaster's state is total,
 * a time in seconds that tick moves forward and that tests also set directly to start at a chosen
 * moment. Most use a fixed clock, so header times repeat from run to run. The receiver tests drive
 * a chip directly, without a broadcaster.
 */
#include "qartore/teletext/broadcaster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "qartore/teletext/receiver.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {

// GoogleTest finds this through argument-dependent lookup when it prints a value, so it must stand
// in the type's own namespace. Inside the unnamed namespace below it would not be found.
void PrintTo(const BroadcastTransmission& t, std::ostream* os) { *os << core::debug(t); }

namespace {

using teletext_test::row_of;

// The number of "_PN " markers in the header sets how often the page is sent per cycle. A marker
// takes 4 of the row's 40 columns and row_of cuts off the rest, so at most 10 fit.
PageRecord page(std::uint16_t code, int markers, std::optional<std::uint16_t> subpage = std::nullopt) {
  PageRecord p;
  p.code = code;
  p.subpage = subpage;
  std::string header;
  for (int i = 0; i < markers; ++i) header += "_PN ";
  p.rows[0] = row_of(header);
  return p;
}

TeletextService service_of(std::vector<PageRecord> pages) {
  TeletextService s;
  s.pages = std::move(pages);
  return s;
}

std::vector<std::uint16_t> codes(const std::vector<BroadcastTransmission>& list) {
  std::vector<std::uint16_t> out;
  for (const auto& t : list) out.push_back(t.page);
  return out;
}

// ms is the length of one whole cycle, shared out among its slots: 4 slots in 2000 ms last half a
// second each.
TeletextManifest cycle(std::uint64_t ms) { return TeletextManifest::for_source("x.tti", ms, 100); }

SecondsClock fixed_clock(std::uint64_t seconds) {
  return [seconds] { return seconds; };
}

TEST(Carousel, PagesWithMoreMarkersComeRoundMoreOften) {
  // The pages are given out of order, together with a default record. The slots must come sorted
  // by page number, and the default record gets none.
  const auto even = service_of({page(0x200, 3), page(0x100, 3), PageRecord{}});
  const auto slots = Broadcaster::slots(fixed_clock(7), 0.0, even, cycle(2000));
  EXPECT_EQ(codes(slots), (std::vector<std::uint16_t>{0x100, 0x200, 0x100, 0x200, 0x100, 0x200}));
  for (const auto& s : slots) EXPECT_EQ(s.header_time, 7U);

  // Each round sends the pages that still have markers left: three pages, then two, two, one and
  // one, 9 slots in all. Page 0x200 has no marker but still gets one slot.
  const auto uneven = service_of({page(0x100, 3), page(0x150, 5), page(0x200, 0)});
  EXPECT_EQ(codes(Broadcaster::slots(fixed_clock(0), 0.0, uneven, cycle(2000))),
            (std::vector<std::uint16_t>{0x100, 0x150, 0x200, 0x100, 0x150, 0x100, 0x150, 0x150, 0x150}));
  EXPECT_TRUE(Broadcaster::slots(fixed_clock(0), 0.0, TeletextService{}, cycle(2000)).empty());
}

TEST(Carousel, SubpagesTurnEveryTwentySeconds) {
  const auto service =
      service_of({page(0x100, 1, 1), page(0x200, 1, 1), page(0x100, 1, 2), page(0x100, 1, 3), page(0x200, 1, 2),
                  page(0x300, 1)});
  // The subpage is picked by the count of full 20 second spans, modulo the page's number of
  // subpages. At 40.0 the count is 2: page 0x100 with three shows its third, page 0x200 with two
  // is back at its first. A page without subpages reports 0, and a negative time counts as the
  // start.
  const std::vector<std::pair<double, std::vector<std::uint16_t>>> cases{
      {19.9, {1, 1, 0}}, {20.0, {2, 2, 0}}, {40.0, {3, 1, 0}}, {60.0, {1, 2, 0}}, {-5.0, {1, 1, 0}}};
  for (const auto& [total, subpages] : cases) {
    const auto slots = Broadcaster::slots(fixed_clock(0), total, service, cycle(2000));
    // Six records make three slots, because the subpages of a page share one.
    ASSERT_EQ(slots.size(), 3U);
    std::vector<std::uint16_t> got;
    for (const auto& s : slots) got.push_back(s.subpage);
    EXPECT_EQ(got, subpages) << total;
  }
}

TEST(Carousel, TicksReturnTheSlotsCrossed) {
  std::vector<PageRecord> pages;
  for (std::uint16_t i = 0; i < 10; ++i) pages.push_back(page(static_cast<std::uint16_t>(0x100 + i), 1));
  const auto service = service_of(pages);
  const auto manifest = cycle(2000);  // 10 slots in 2 s: 5 a second
  Broadcaster b{fixed_clock(0)};
  // A slot is sent when its time ends. Going from 0 to 0.25 passes the boundary at 0.2 and sends
  // slot 0; going on to 0.45 passes 0.4 and sends slot 1.
  EXPECT_EQ(codes(b.tick(0.25, service, manifest)), (std::vector<std::uint16_t>{0x100}));
  EXPECT_EQ(codes(b.tick(0.2, service, manifest)), (std::vector<std::uint16_t>{0x101}));
  // From 0.41 to 0.51 no multiple of 0.2 is passed, so nothing is sent, while transmission() gives
  // the slot in progress, number 2.
  b.total = 0.41;
  EXPECT_TRUE(b.tick(0.1, service, manifest).empty());
  EXPECT_EQ(b.transmission(service, manifest).page, 0x102);

  const double before = b.total;
  EXPECT_TRUE(b.tick(-1.0, service, manifest).empty());
  EXPECT_EQ(b.total, before);

  // A long tick wraps round the cycle as often as needed.
  b.total = 0.0;
  // 4.4 s make 22 slots, two full rounds and two more, so entry 10 is the first page again and
  // entry 21 the second.
  const auto wrapped = b.tick(4.4, service, manifest);
  ASSERT_EQ(wrapped.size(), 22U);
  EXPECT_EQ(wrapped[10].page, 0x100);
  EXPECT_EQ(wrapped[21].page, 0x101);
}

// The look ahead agrees with the ticks: a tick as far as the time found
// sends the slot looked for, and one a little short of it sends none.
TEST(Carousel, SecondsUntilASlotAgreeWithTheTicks) {
  const auto service = service_of({page(0x100, 1, 1), page(0x100, 1, 2), page(0x200, 1), page(0x300, 1)});
  const auto manifest = cycle(2000);  // 3 slots in 2 s
  struct Case {
    const char* name;
    double total;
    std::uint16_t page;
    std::uint16_t subpage;
    double horizon;
    std::optional<double> expected;
  };
  // Slots end at multiples of 2/3 s, and the expected time is that end less total. At 0.7 the
  // first slot has gone at 2/3, so page 0x100 comes next at 8/3. Its subpage 2 has to wait for the
  // turn at 20 s, where slot 30 begins, and is sent at 62/3; from 1.0 that is about 19.7 s, past a
  // horizon of 10.
  const std::vector<Case> cases{
      {"the next slot", 0.0, 0x100, 1, 5.0, 2.0 / 3.0},
      {"later in the cycle", 0.1, 0x300, 0, 5.0, 1.9},
      {"round the cycle again", 0.7, 0x100, 1, 5.0, 8.0 / 3.0 - 0.7},
      {"the next subpage, after the turn", 1.0, 0x100, 2, 30.0, 62.0 / 3.0 - 1.0},
      {"beyond the horizon", 1.0, 0x100, 2, 10.0, std::nullopt},
      {"a page never sent", 0.0, 0x400, 0, 30.0, std::nullopt},
  };
  for (const Case& c : cases) {
    Broadcaster b{fixed_clock(0)};
    b.total = c.total;
    const auto wanted = [&](const BroadcastTransmission& t) { return t.page == c.page && t.subpage == c.subpage; };
    const auto found = b.seconds_until(wanted, c.horizon, service, manifest);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (!found) continue;
    EXPECT_NEAR(*found, *c.expected, 1e-9) << c.name;
    // Ticks of a frame's length, as the shell's.
    const double end = c.total + *found;
    // The loop stops a microsecond short of the time found, which leaves room for the rounding
    // that many small steps add up.
    while (b.total < end - 1e-6) {
      const double step = std::min(0.05, end - 1e-6 - b.total);
      EXPECT_TRUE(std::ranges::none_of(b.tick(step, service, manifest), wanted)) << c.name << " at " << b.total;
    }
    // This step goes from a microsecond before the boundary to a microsecond after it, so the slot
    // looked for must be the last one sent.
    const auto sent = b.tick(2e-6, service, manifest);
    ASSERT_FALSE(sent.empty()) << c.name;
    EXPECT_TRUE(wanted(sent.back())) << c.name;
  }
}

TEST(Carousel, ZeroCycleCountsAsOneMillisecondAndLongPausesAreCapped) {
  const auto service = service_of({page(0x100, 1), page(0x101, 1), page(0x102, 1), page(0x103, 1)});
  Broadcaster b{fixed_clock(0)};
  const auto frame = b.tick(1.0 / 60.0, service, cycle(0));
  ASSERT_EQ(frame.size(), 66U);  // 4000 slots a second
  for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(frame[i].page, 0x100 + i % 4) << i;

  // After a pause of a day only the last transmissions come back.
  b.total = 0.0;
  const auto pause = b.tick(86400.0, service, cycle(0));
  ASSERT_EQ(pause.size(), kMaxTickTransmissions);
  // The day holds a whole number of rounds of 4 slots, so the last one sent is slot 3 of a round,
  // page 0x103. The list must keep the end of the pause, not its beginning.
  const std::uint64_t end = 86400ULL * 4000;
  EXPECT_EQ(pause.back().page, 0x100 + (end - 1) % 4);
}

TEST(Carousel, TimeKeepsRunningAfterDaysOnAPage) {
  const auto service = service_of({page(0x100, 1), page(0x101, 1)});
  Broadcaster b{fixed_clock(0)};
  // At 518400 s a float moves in steps of 1/32 s, so 180 frames of 1/60 s would add 5.625 s
  // instead of 3. The check on total therefore needs double precision.
  b.total = 6.0 * 86400.0;
  std::size_t sent = 0;
  // One slot a second: three seconds of frames cross two or three boundaries.
  for (int frame = 0; frame < 180; ++frame) sent += b.tick(1.0 / 60.0, service, cycle(2000)).size();
  EXPECT_NEAR(b.total, 6.0 * 86400.0 + 3.0, 1e-6);
  EXPECT_GE(sent, 2U);
  EXPECT_LE(sent, 3U);
}

TEST(Carousel, ClockIsCalledOncePerSlotList) {
  // The service fills four slots, so a count of one shows that the clock is read for the list and
  // not for each slot.
  int calls = 0;
  Broadcaster b{[&calls] {
    ++calls;
    return std::uint64_t{1796565909};
  }};
  const auto service = service_of({page(0x100, 2), page(0x200, 2)});
  const auto t = b.transmission(service, cycle(2000));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t, (BroadcastTransmission{1796565909, 0x100, 0}));
  // An empty service still gives a transmission: page 0x100, subpage 0, with the clock's time.
  EXPECT_EQ(b.transmission(TeletextService{}, cycle(2000)), (BroadcastTransmission{1796565909, 0x100, 0}));
}

TEST(Receiver, RemoteKeys) {
  auto service = service_of({page(0x800, 1), page(0x801, 1, 1), page(0x801, 1, 2)});
  service.pages[0].links = FastextLinks{0, 0x802, 0x803, 0x804, 0x805, 0x100};
  auto chip = ReceiverChip::showing(0x800, 42);
  EXPECT_EQ(chip.rng, 0x9E3779B97F4A7415ULL);
  EXPECT_EQ(chip.header_time, 42U);
  EXPECT_EQ(chip.page, 0x800);

  const auto start = chip;
  EXPECT_TRUE(chip.press_remote(service, RemoteKey::Hold));
  EXPECT_TRUE(chip.hold);
  EXPECT_TRUE(chip.press_remote(service, RemoteKey::Hold));
  // The second press undoes the first, and comparing the whole chip shows that nothing else was
  // touched.
  EXPECT_EQ(chip, start);
  EXPECT_FALSE(chip.press_remote(service, RemoteKey::Red));  // the red link is 0
  EXPECT_FALSE(chip.press_remote(service, static_cast<RemoteKey>(9)));
  EXPECT_EQ(chip, start);

  // Link 0 belongs to the red key, and the keys listed here take links 1 to 5 in this order.
  const std::vector<std::pair<RemoteKey, std::uint16_t>> links{
      {RemoteKey::Green, 0x802}, {RemoteKey::Yellow, 0x803}, {RemoteKey::Cyan, 0x804},
      {RemoteKey::FifthLink, 0x805}, {RemoteKey::Index, 0x100}};
  for (const auto& [key, target] : links) {
    auto c = start;
    // A header and a running timer are set first, so that the checks can see the key press clear
    // them.
    c.header = BroadcastTransmission{1, 0x300, 0};
    c.header_timer = 2.5F;
    EXPECT_TRUE(c.press_remote(service, key));
    EXPECT_EQ(c.requested, target);
    EXPECT_EQ(c.header, std::nullopt);
    EXPECT_EQ(c.header_timer, 0.0F);
    EXPECT_EQ(c.page, 0x800);  // shown once the carousel sends it
  }
  EXPECT_TRUE(chip.press_remote(service, RemoteKey::Reveal));
  EXPECT_TRUE(chip.reveal);

  // A page without links, or missing from the service, follows nothing.
  auto other = ReceiverChip::showing(0x801, 0);
  // Page 0x801 has only subpages 1 and 2, so this chip stands on a subpage that the service does
  // not hold.
  other.subpage = 7;
  EXPECT_FALSE(other.follow_fasttext(service, 1));
  auto missing = ReceiverChip::showing(0x999, 0);
  EXPECT_FALSE(missing.follow_fasttext(service, 1));
  // Index 6 and above take link 0.
  service.pages[0].links->at(0) = 0x888;
  auto far = ReceiverChip::showing(0x800, 0);
  EXPECT_TRUE(far.follow_fasttext(service, 6));
  EXPECT_EQ(far.requested, 0x888);
}

TEST(Receiver, Xorshift) {
  // Worked by hand from 1: shifting left by 13 and combining gives 0x2001, right by 7 gives
  // 0x2041, and left by 17 gives 0x40822041. Other shift counts or another order would change the
  // result.
  EXPECT_EQ(xorshift64(1), 0x40822041ULL);
}

}  // namespace
}  // namespace qartore::teletext
