/*
 * Covers the path from a stored service to drawn cells: looking up options, parsing the header
 * time, drawing the viewer and its hotspots, and caching loaded services. The drawing tests change
 * attributes on a scene node and render that node directly, without the scene renderer, then
 * compare printed rows. The cache test counts the store's reads to tell a hit from a reload.
 */
#include "qartore/teletext/viewer/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/teletext/viewer/options.hpp"
#include "qartore/teletext/viewer/service_cache.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/teletext/viewer/viewer_scene.hpp"

namespace viewer_test {
namespace {

using attributes::AttributeValue;
using namespace teletext::viewer;

// The header row of what the viewer draws, as its teletext cells' text
// (full-width letters back to ASCII), or "none".
std::string header(const ViewerScene& s, float time = 0.0F) {
  renderer::RenderContext context;
  context.resources = s.resources.get();
  context.time = time;
  const auto layer = render_teletext(s.node(s.viewer), context);
  if (!layer) return "none";
  std::string text;
  const auto row = render::frame_rows(*layer->buffer)[0];
  std::size_t pos = 0;
  while (pos < row.size()) {
    const auto c = *core::next_code_point(row, pos);
    if (c == U'+') continue;
    if (c >= 0xFF01 && c <= 0xFF5E) {
      // Full-width forms run parallel to ASCII from U+FF01 for 0x21, so U+FF30 gives 0x50, the
      // letter P.
      text += static_cast<char>(c - 0xFF01 + 0x21);
    } else if (c == U' ') {
      text += ' ';
      ++pos;  // the second column of a spaced cell
    } else {
      core::append_utf8(text, c);
    }
  }
  return text;
}

// Null resources and resources without a teletext entry must give the same defaults, including a
// clock that can be called and returns 0.
TEST(ViewerOptions, DefaultsWithoutAnEntry) {
  const auto without_entry = service_resources(false);
  using Held = const resources::RenderResources*;
  for (const Held resources : {Held{nullptr}, Held{without_entry.get()}}) {
    const auto o = options(resources);
    EXPECT_EQ(o.manifest, "");
    EXPECT_EQ(o.hotspot_font, "plain");
    EXPECT_TRUE(o.channel_names.empty());
    EXPECT_EQ(o.clock(), 0U);
    EXPECT_EQ(o.broadcast_cycle_ms, 2000U);
    EXPECT_EQ(o.home_page, 100);
    EXPECT_EQ(o.default_page, 100);
  }
  const auto held = service_resources();
  EXPECT_EQ(options(held.get()).manifest, "teletext/test.json");
}

// Three sources meet in this row: the P number is the wanted page, the number after the channel
// name is the received page, and the date and time come from the attribute or else from the
// options' clock.
TEST(RenderTeletext, HeaderShowsWantedPageReceivedHeaderAndTime) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(800));
  EXPECT_EQ(header(s), "   P800  QARTO  800 Sun06 Dec   14:05:09");

  // The plus sign does not make this an offset from the clock: 60 is read as seconds since 1970,
  // hence Thursday, 1 January, 00:01:00. Text that does not parse falls back to the clock.
  s.set(s.viewer, attr_teletext_header_time(), AttributeValue::string("+60"));
  EXPECT_EQ(header(s), "   P800  QARTO  800 Thu01 Jan   00:01:00");
  for (const char* text : {"", "abc", "-5", "+", "1e3"}) {
    s.set(s.viewer, attr_teletext_header_time(), AttributeValue::string(text));
    EXPECT_EQ(header(s), "   P800  QARTO  800 Sun06 Dec   14:05:09") << text;
  }

  // Digits being typed replace the wanted page, with underscores for those still to come; the
  // received number stays.
  s.set(s.viewer, attr_teletext_page_input(), AttributeValue::string("8"));
  EXPECT_EQ(header(s), "   P8__  QARTO  800 Sun06 Dec   14:05:09");
  s.set(s.viewer, attr_teletext_page_input(), AttributeValue::string(""));

  // The received page is a code: 2049 is page 801; 801 looks for 0x321.
  s.set(s.viewer, attr_teletext_received_page(), AttributeValue(2049));
  EXPECT_EQ(header(s), "   P800  QARTO  801 Sun06 Dec   14:05:09");
  s.set(s.viewer, attr_teletext_received_page(), AttributeValue(801));
  EXPECT_EQ(header(s), "   P800  QARTO  800 Sun06 Dec   14:05:09");
}

// A missing page gives no layer at all, but a missing subpage does not: 801 has no subpage 7 and
// its header is still drawn. None of the three failing sources is a path held by the store, while
// a plain TTI file works without a manifest.
TEST(RenderTeletext, DrawsNothingWithoutItsPage) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(899));
  EXPECT_EQ(header(s), "none");
  s.set(s.viewer, attr_teletext_page(), AttributeValue(801));
  s.set(s.viewer, attr_teletext_subpage(), AttributeValue(7));
  EXPECT_EQ(header(s), "   P801  QARTO  801 Sun06 Dec   14:05:09");
  for (const char* source : {"/teletext/test.json", "teletext/missing.json", "teletext/../test.tti"}) {
    s.set(s.viewer, attr_teletext_source(), AttributeValue::string(source));
    EXPECT_EQ(header(s), "none") << source;
  }
  s.set(s.viewer, attr_teletext_source(), AttributeValue::string("teletext/test.tti"));
  EXPECT_NE(header(s), "none");
  EXPECT_EQ(render_teletext(s.node(s.viewer), renderer::RenderContext{}), std::nullopt);
}

// One leading plus is optional and the rest must be digits that fit 64 bits: the largest value
// passes, and one more is refused instead of wrapping round.
TEST(RenderTeletext, HeaderTimes) {
  EXPECT_EQ(parse_header_time("+60"), 60U);
  EXPECT_EQ(parse_header_time("1796565909"), kSunday);
  EXPECT_EQ(parse_header_time("18446744073709551615"), 18446744073709551615ULL);
  for (const char* text : {"", "+", "++1", "-1", "12a", " 1", "18446744073709551616"}) {
    EXPECT_EQ(parse_header_time(text), std::nullopt) << text;
  }
}

// The layer exists with or without focus; focus adds the pointer in the first cell, white and with
// no background of its own. A node of zero width gives no layer, even when focused.
TEST(RenderHotspot, PointerOnlyWhenFocused) {
  ViewerScene s;
  const auto hotspot = s.add(teletext_hotspot_type(), s.viewer, {0, 0, 0}, {4, 1, 1});
  renderer::RenderContext context;
  auto layer = render_teletext_hotspot(s.node(hotspot), context);
  ASSERT_TRUE(layer);
  EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{"...."}));
  context.focused = true;
  layer = render_teletext_hotspot(s.node(hotspot), context);
  EXPECT_EQ(render::frame_rows(*layer->buffer), (std::vector<std::string>{">..."}));
  EXPECT_EQ(layer->buffer->get(0, 0)->fg, (render::Color{255, 255, 255}));
  EXPECT_EQ(layer->buffer->get(0, 0)->bg, std::nullopt);

  const auto flat = s.add(teletext_hotspot_type(), s.viewer, {0, 0, 0}, {0, 1, 1});
  EXPECT_EQ(render_teletext_hotspot(s.node(flat), context), std::nullopt);
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

// Loading through the manifest costs two reads, the manifest and the TTI file it names; loading
// the TTI file directly costs one.
TEST(ServiceCache, ReadsAStoreOnlyWhenItsVersionChanges) {
  using namespace teletext::viewer;
  auto store = cache_test::MemoryStore();
  store.add("teletext/test.tti", kService);
  store.add("teletext/test.json", kManifest);
  store.set_version(std::nullopt);
  const auto first = cached_service(store, "teletext/test.json", 2000, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(store.reads, 2);
  (void)cached_service(store, "teletext/test.json", 2000, 100);
  EXPECT_EQ(store.reads, 4);  // no version: read every time

  store.set_version(core::ContentVersion::fresh());
  (void)cached_service(store, "teletext/test.json", 2000, 100);
  const auto again = cached_service(store, "teletext/test.json", 2000, 100);
  // Two calls but two reads: the first fills the entry for this version and the second is served
  // from it.
  EXPECT_EQ(store.reads, 6);
  EXPECT_EQ((*again)->service.pages.size(), 4U);
  // Another default, another path or a new version is another entry.
  (void)cached_service(store, "teletext/test.json", 1000, 100);
  (void)cached_service(store, "teletext/test.tti", 2000, 100);
  // Two reads for the other default and one for the direct TTI path make 6 + 3 = 9.
  EXPECT_EQ(store.reads, 9);
  auto bumped = *store.version();
  ++bumped.revision;
  store.set_version(bumped);
  (void)cached_service(store, "teletext/test.json", 2000, 100);
  EXPECT_EQ(store.reads, 11);
  // Failures are not kept.
  EXPECT_FALSE(cached_service(store, "teletext/none.json", 2000, 100));
  EXPECT_FALSE(cached_service(store, "teletext/none.json", 2000, 100));
  // The missing manifest costs one read per call, as there is nothing further to load.
  EXPECT_EQ(store.reads, 13);
}

}  // namespace
}  // namespace viewer_test
