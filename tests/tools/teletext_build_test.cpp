// The built-in teletext service: its sources rebuild the committed file byte
// for byte; the source reader's errors; every page renders, through the
// presentation and through the game's viewer with the full registry (its
// templates placed over their markers); the service's size, headers and
// carousels; only codes the decoder shows; every page number on a page and
// every fastext link leads to a page, and every page is reached from 100; the
// manifest holds exactly the settings and debug templates, where the pages put
// their markers; golden frames of the front page and the settings index; the
// previewer's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/teletext/page.hpp"
#include "qarto/teletext/teletext.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tools/teletext_source.hpp"

namespace {

namespace fs = std::filesystem;
namespace tt = qartore::teletext;
using qartore::attributes::AttributeValue;

const fs::path kSources = fs::path(QARTO_SOURCE_DIR) / "art" / "teletext";
const fs::path kService = fs::path(QARTO_SOURCE_DIR) / "assets" / "teletext" / "qarto.tti";
const fs::path kManifest = fs::path(QARTO_SOURCE_DIR) / "assets" / "teletext" / "qarto.json";

// 14:05:09 on Sunday, 6 December 2026, UTC.
constexpr std::uint64_t kSunday = 1796565909;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const tt::TeletextService& service() {
  static const tt::TeletextService parsed = tt::parse_tti(read_file(kService)).value();
  return parsed;
}

const tt::TeletextManifest& manifest() {
  static const tt::TeletextManifest parsed = qarto::teletext::parse_manifest(read_file(kManifest)).value();
  return parsed;
}

std::string page_name(const tt::PageRecord& page) {
  return tt::page_code_digits(*page.code) + "/" + std::to_string(page.subpage.value_or(0));
}

TEST(TeletextContent, SourcesRebuildTheCommittedServiceExactly) {
  const auto built = teletext_build::build_service(kSources);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(tt::write_tti(*built) == read_file(kService)) << "run `make content-teletext`";
}

TEST(TeletextContent, SourceErrorsNameTheirLine) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"02 text\n", "line 1: the first line must be \"page\""},
      {"page 90\n", "line 1: bad page number \"90\""},
      {"page 100\npage 200\n", "line 2: a second \"page\""},
      {"page 100\n02 {purple}x\n", "line 2: unknown code \"purple\""},
      {"page 100\n02 {red\n", "line 2: unclosed \"{\""},
      {"page 100\n02 #1\n", "line 2: character \"#\" does not show as itself on teletext"},
      {"page 100\n24 x\n", "line 2: row 24 is outside rows 1 to 23"},
      {"page 100\n02 {red}0123456789012345678901234567890123456789\n",
       "line 2: 41 cells from column 0 pass the 40 columns"},
      {"page 100\nfastext 200:TOOLONGX\n", "line 2: fastext label \"200:TOOLONGX\" is over 7 cells"},
      {"page 100\nfastext 200\n", "line 2: bad fastext box \"200\""},
      {"page 100\npicture 3 1 {mosaic red}\nXX\nend\n", "line 4: a picture's height must be whole cells (3 pixels)"},
      {"page 100\npicture 3 1\nXX\n", "line 3: a picture without \"end\""},
      {"page 100\nwhat\n", "line 2: unknown line \"what\""},
  };
  for (const auto& c : cases) {
    const auto read = teletext_build::read_page_source(c.source);
    ASSERT_FALSE(read) << c.source;
    EXPECT_EQ(read.error(), c.error) << c.source;
  }
}

TEST(TeletextContent, SourcesGiveRowsPicturesAndSubpages) {
  const auto read = teletext_build::read_page_source(
      "page 123\nfastext 100:A 200:B index 100\n02 {red}Hi\npicture 5 1 {mosaic green}\nX.XX\n..X.\n.X..\nend\n"
      "subpage\n03 two\n");
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const tt::PageRecord& first = (*read)[0];
  EXPECT_EQ(first.code, 0x123);
  EXPECT_EQ(first.subpage, 1);
  EXPECT_EQ(first.links, (tt::FastextLinks{0x100, 0x200, 0, 0, 0, 0x100}));
  EXPECT_EQ(std::string(first.rows[2].begin(), first.rows[2].begin() + 4), "\x01Hi ");
  // The code, then two cells: top left and bottom right (bit 5 is 0x40);
  // top left, top right and middle left.
  EXPECT_EQ(first.rows[5][1], 0x12);
  EXPECT_EQ(first.rows[5][2], 0x20 | 0x01 | 0x40);
  EXPECT_EQ(first.rows[5][3], 0x20 | 0x01 | 0x02 | 0x04);
  EXPECT_EQ(std::string(first.rows[24].begin(), first.rows[24].begin() + 14),
            std::string("\x01\x1D\x00" "A      \x02\x1D\x00" "B", 14));
  EXPECT_EQ((*read)[1].subpage, 2);
  EXPECT_EQ((*read)[1].links, first.links);
  EXPECT_EQ(std::string((*read)[1].rows[0].begin(), (*read)[1].rows[0].end()),
            std::string(first.rows[0].begin(), first.rows[0].end()));
}

TEST(TeletextContent, ThePagesOfTheService) {
  // Records per page number, in file order.
  std::map<std::uint16_t, std::vector<const tt::PageRecord*>> pages;
  for (const auto& page : service().pages) {
    ASSERT_TRUE(page.code) << "a record without a page number";
    pages[*page.code].push_back(&page);
  }
  EXPECT_EQ(service().pages.size(), 166u);
  EXPECT_EQ(pages.size(), 103u);
  EXPECT_EQ(tt::page_codes(service()).size(), 103u);
  for (const std::uint16_t code : {0x100, 0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x300, 0x301, 0x400,
                                   0x401, 0x406, 0x500, 0x501, 0x509, 0x600, 0x620, 0x621, 0x622, 0x623, 0x700,
                                   0x800, 0x801, 0x802, 0x803, 0x804, 0x811})
    EXPECT_TRUE(pages.contains(code)) << std::hex << code;
  for (const auto& [code, records] : pages) {
    SCOPED_TRACE(tt::page_code_digits(code));
    // Page numbers as viewers type them: three decimal digits from 100 to 899.
    EXPECT_GE(code, 0x100);
    EXPECT_LE(code, 0x899);
    EXPECT_LE(code & 0xF, 9);
    EXPECT_LE((code >> 4) & 0xF, 9);
    // A carousel of at most eight subpages numbered from 1 in turn; a page of
    // one record has no subpage number.
    EXPECT_LE(records.size(), 8u);
    for (std::size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(records[i]->subpage.value_or(0), records.size() == 1 ? 0 : i + 1);
  }
  // Every header: eight columns for the receiver, the channel in magenta, the
  // page number and date in white, the time in yellow.
  const std::string header = "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___";
  ASSERT_EQ(header.size(), 40u);
  for (const auto& page : service().pages)
    EXPECT_EQ(std::string(page.rows[0].begin(), page.rows[0].end()), header) << page_name(page);
  // Each hundred in use has its index on x00.
  for (const auto& [code, records] : pages) EXPECT_TRUE(pages.contains(code & 0xF00)) << std::hex << code;
}

// Only the level-1 spacing attributes the decoder acts on: no box, double
// width or size, escape or black-mosaic codes, and nothing above seven bits.
TEST(TeletextContent, EveryPageUsesOnlyCodesTheDecoderShows) {
  const std::set<std::uint8_t> refused{0x0A, 0x0B, 0x0E, 0x0F, 0x10, 0x1B};
  for (const auto& page : service().pages) {
    for (std::size_t row = 0; row < page.rows.size(); ++row) {
      for (std::size_t column = 0; column < page.rows[row].size(); ++column) {
        const std::uint8_t byte = page.rows[row][column];
        EXPECT_TRUE(byte < 0x80 && !refused.contains(byte))
            << page_name(page) << " row " << row << " column " << column << " holds " << int{byte};
      }
    }
  }
}

// A code takes a cell and shows as a space, so one between a word and the
// punctuation after it leaves "FENCES , trees" or "on 301 ." on screen: the
// punctuation goes before the code. Dot leaders after a code are index lines.
TEST(TeletextContent, PunctuationIsNeverCutFromItsWordByACode) {
  for (const auto& page : service().pages) {
    for (std::size_t row = 1; row < tt::kFastextRow; ++row) {
      const tt::PageRow& bytes = page.rows[row];
      for (std::size_t c = 0; c + 2 < bytes.size(); ++c) {
        if (std::isalnum(bytes[c]) == 0 || bytes[c + 1] >= 0x20) continue;
        std::size_t after = c + 1;
        while (after < bytes.size() && bytes[after] < 0x20) ++after;
        if (after >= bytes.size() || std::string_view(",.:;!?").find(static_cast<char>(bytes[after])) ==
                                         std::string_view::npos) {
          continue;
        }
        // A leader's dots run on to the page number, or its code.
        const bool leader = bytes[after] == '.' && after + 1 < bytes.size() &&
                            (bytes[after + 1] == '.' || bytes[after + 1] < 0x20);
        EXPECT_TRUE(leader) << page_name(page) << " row " << row << " column " << after;
      }
    }
  }
}

// The quiz's answers stay hidden until the viewer reveals them: a colour code
// after the conceal code would show them.
TEST(TeletextContent, TheQuizHidesItsAnswersUntilRevealed) {
  int answers = 0;
  for (const auto& page : service().pages) {
    if (page.code != 0x610) continue;
    const auto hidden = tt::decode_page(page.rows, false);
    const auto shown = tt::decode_page(page.rows, true);
    for (std::size_t row = 1; row < tt::kFastextRow; ++row) {
      std::string text;
      for (const auto& cell : shown[row]) text += static_cast<char>(cell.character < 0x80 ? cell.character : '?');
      const std::size_t at = text.find("Answer:");
      if (at == std::string::npos) continue;
      ++answers;
      const std::size_t answer = text.find_first_not_of(' ', at + 7);
      ASSERT_NE(answer, std::string::npos) << page_name(page) << " row " << row;
      EXPECT_TRUE(hidden[row][answer].concealed) << page_name(page) << " row " << row;
      EXPECT_EQ(hidden[row][answer].character, U' ') << page_name(page) << " row " << row;
    }
  }
  EXPECT_GT(answers, 0);
}

// A viewer starting at the front page reaches every page by the coloured keys
// and the numbers printed on pages; none is left to be guessed.
TEST(TeletextContent, EveryPageIsReachableFromTheFrontPage) {
  std::set<std::uint16_t> reached{0x100};
  std::vector<std::uint16_t> queue{0x100};
  while (!queue.empty()) {
    const std::uint16_t code = queue.back();
    queue.pop_back();
    for (const auto& page : service().pages) {
      if (page.code != code) continue;
      std::vector<std::uint16_t> targets;
      for (const auto& link : tt::page_number_links(page, true)) targets.push_back(link.code);
      if (page.links) targets.insert(targets.end(), page.links->begin(), page.links->end());
      for (const std::uint16_t target : targets)
        if (target != 0 && tt::has_page(service(), target) && reached.insert(target).second) queue.push_back(target);
    }
  }
  for (const auto code : tt::page_codes(service()))
    EXPECT_TRUE(reached.contains(code)) << tt::page_code_digits(code) << " is reached from no page";
}

TEST(TeletextContent, EveryNumberAndFastextLinkLeadsToAPage) {
  for (const auto& page : service().pages) {
    const auto decoded = tt::decode_page(page.rows, true);
    for (const auto& link : tt::page_number_links(page, true)) {
      // A run of digits longer than three ("3210") names no page.
      const int cell = link.x == 0 ? 0 : link.x / 2 + 1;
      const auto digit = [&](int c) {
        return c >= 0 && c < tt::kColumns && !decoded[link.y][c].mosaic &&
               decoded[link.y][c].character >= U'0' && decoded[link.y][c].character <= U'9';
      };
      if (digit(cell - 1) || digit(cell + 3)) continue;
      EXPECT_TRUE(tt::has_page(service(), link.code))
          << page_name(page) << " row " << link.y << " names " << tt::page_code_digits(link.code);
    }
    ASSERT_TRUE(page.links) << page_name(page);
    for (const auto code : *page.links) {
      if (code == 0) continue;
      EXPECT_TRUE(tt::has_page(service(), code)) << page_name(page) << " links " << std::hex << code;
    }
  }
  // The settings index's keys, and its index link home.
  const auto* settings = tt::find_page(service(), 0x800, 0);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->links, (tt::FastextLinks{0x801, 0x802, 0x803, 0x804, 0, 0x100}));
}

TEST(TeletextContent, TheManifestAndWhereItsMarkersStand) {
  EXPECT_EQ(manifest().source, "teletext/qarto.tti");
  EXPECT_EQ(manifest().home_page, 800);
  EXPECT_EQ(manifest().broadcast_cycle_ms, 2000u);
  std::vector<std::string> names;
  for (const auto& [name, node] : manifest().templates) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"DEBUG_ROWS", "DEBUG_UNLOCK_ROWS", "FPS", "GLY", "MASTER", "MUSIC",
                                             "NAME", "PAL", "RESET", "SFX"}));

  const auto markers_of = [](std::uint16_t code) {
    std::vector<std::string> found;
    for (const auto& m : tt::template_markers(*tt::find_page_or_first(service(), code, 0), manifest()))
      if (manifest().templates.contains(m.name)) found.push_back(m.name);
    return found;
  };
  EXPECT_EQ(markers_of(0x801), (std::vector<std::string>{"NAME"}));
  EXPECT_EQ(markers_of(0x802), (std::vector<std::string>{"MASTER", "MUSIC", "SFX"}));
  EXPECT_EQ(markers_of(0x803), (std::vector<std::string>{}));
  EXPECT_EQ(markers_of(0x804), (std::vector<std::string>{"FPS", "PAL", "GLY"}));
  EXPECT_EQ(markers_of(0x811), (std::vector<std::string>{"RESET"}));
  EXPECT_EQ(markers_of(0x620), (std::vector<std::string>{"DEBUG_ROWS"}));
  for (const std::uint16_t code : {0x621, 0x622, 0x623})
    EXPECT_EQ(markers_of(code), (std::vector<std::string>{"DEBUG_UNLOCK_ROWS"}));
  const auto on_802 = tt::template_markers(*tt::find_page(service(), 0x802, 0), manifest());
  EXPECT_NE(std::find(on_802.begin(), on_802.end(), tt::TemplateMarker{"MASTER", 7, 12, 27}), on_802.end());
  // No page outside the settings and debug pages carries a template.
  for (const auto& page : service().pages) {
    const std::uint16_t code = *page.code;
    if ((code >= 0x800 && code <= 0x811) || (code >= 0x620 && code <= 0x623)) continue;
    for (const auto& m : tt::template_markers(page, manifest()))
      EXPECT_FALSE(manifest().templates.contains(m.name)) << page_name(page) << " " << m.name;
  }
}

// The game's viewer over every page and subpage: the templates sync with the
// full registry, each marker gets its widget, and the page draws.
TEST(TeletextContent, EveryPageRendersThroughTheGamesViewer) {
  qarto::game_resources::install();
  const auto resources = qarto::render::resources();
  const auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry);
  namespace viewer = tt::viewer;
  for (const auto& page : service().pages) {
    SCOPED_TRACE(page_name(page));
    // The presentation alone.
    const auto prepared = qarto::teletext::prepare_template_page(page, manifest(), kSunday);
    const auto drawn = tt::render_page(prepared.page, false, 0.0f);
    EXPECT_EQ(drawn.width(), tt::kBufferWidth);
    EXPECT_EQ(drawn.height(), tt::kBufferHeight);

    qartore::scene::Scene scene;
    const qartore::core::Box3i bounds{{0, 0, 0}, {tt::kBufferWidth, tt::kBufferHeight, 1}};
    const auto id = scene.add_typed_node(scene.root(), viewer::teletext_type(), {}, bounds,
                                         registry->node_type(viewer::teletext_type())->specs);
    ASSERT_TRUE(id);
    const int number = std::stoi(tt::page_code_digits(*page.code));
    ASSERT_TRUE(scene.node_mut(*id)->set_attribute(viewer::attr_teletext_page(), AttributeValue(number)));
    ASSERT_TRUE(scene.node_mut(*id)->set_attribute(viewer::attr_teletext_subpage(),
                                                   AttributeValue(static_cast<std::int32_t>(page.subpage.value_or(0)))));
    const auto synced = qartore::scene::sync_composites(scene, *registry);
    ASSERT_TRUE(synced) << synced.error().message();
    for (const auto& marker : prepared.markers) {
      if (!manifest().templates.contains(marker.name)) continue;
      const auto name = manifest().templates.at(marker.name).serialized_string_opt(qartore::scene::attr_node_name());
      ASSERT_TRUE(name) << marker.name;
      EXPECT_TRUE(scene.find_by_name(*name)) << marker.name;
    }
    qartore::renderer::Renderer renderer;
    renderer.begin_frame();
    const auto frame = renderer.render_scene(scene, *registry, *id, bounds.size.width, bounds.size.height,
                                             [&](qartore::core::NodeId) {
                                               qartore::renderer::RenderContext context;
                                               context.resources = resources.get();
                                               return context;
                                             });
    renderer.end_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), tt::kBufferWidth);
  }
}

// The page's frame rows read one teletext cell (two columns) at a time: a
// full-width letter as its ASCII letter, a blank cell as one space, any other
// cell (the mosaics' two halves) as it is drawn; trailing blanks dropped.
std::vector<std::string> golden(std::uint16_t code) {
  const auto prepared = qarto::teletext::prepare_template_page(*tt::find_page(service(), code, 0), manifest(), kSunday);
  std::vector<std::string> rows = qartore::render::frame_rows(tt::render_page(prepared.page, false, 0.0f));
  for (std::string& row : rows) {
    // The row's glyphs, a wide one followed by its "+" half.
    std::vector<std::string> cells;
    for (std::size_t pos = 0; pos < row.size();) {
      const std::size_t start = pos;
      (void)qartore::core::next_code_point_lossy(row, pos);
      cells.push_back(row.substr(start, pos - start));
    }
    std::string narrow;
    for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
      std::size_t at = 0;
      const char32_t first = qartore::core::next_code_point_lossy(cells[i], at);
      if (cells[i + 1] == "+" && first >= 0xFF01 && first <= 0xFF5E) narrow += static_cast<char>(first - 0xFF01 + 0x21);
      else if (cells[i] == " " && cells[i + 1] == " ") narrow += ' ';
      else narrow += cells[i] + cells[i + 1];
    }
    while (!narrow.empty() && narrow.back() == ' ') narrow.pop_back();
    row = std::move(narrow);
  }
  return rows;
}

TEST(TeletextContent, GoldenFrontPage) {
  // The logo in yellow mosaics beside a green snake, the section indexes, four
  // features, the fastext keys.
  EXPECT_EQ(golden(0x100), (std::vector<std::string>{
      "         QARTO  100 Sun06 Dec   14:05:09",
      "",
      "  🬹█🬂🬂█🬹 🬹█🬂🬂█🬹 ██🬂🬂█🬹 🬎🬎██🬎🬎 🬹█🬂🬂█🬹   🬭🬭🬭🬭🬭       🬹█🬎██🬹",
      "  ██ 🬭██ ██🬎🬎██ ██🬎█🬰   ██  ██ ██  🬹█🬂🬂🬂🬂🬂🬎🬹🬭    🬭🬹🬎🬂🬂🬂🬂🬂",
      "  🬂🬎🬋🬋🬰█ 🬎🬎  🬎🬎 🬎🬎 🬎🬎  🬎🬎  🬂🬎🬋🬋🬎🬂   🬂🬎🬋🬹🬭  🬂🬂🬎🬋🬋🬋🬎🬎🬂",
      "   THE FARMYARD SNAKE SERVICE",
      "",
      " HOW TO PLAY .................. 200",
      " RECORDS AND AWARDS ........... 300",
      " GAME MODES AND PLACES ........ 400",
      " THE CAST ..................... 500",
      " FARM NEWS AND FEATURES ....... 600",
      " ABOUT QARTO .................. 700",
      " SETTINGS ..................... 800",
      "",
      " Hens demand a crossing ....... 601",
      " The farm: a travel guide ..... 450",
      " Meet the hens by name ........ 540",
      " Test yourself: the farm quiz . 610",
      "",
      " Key in a page number, or press a",
      " coloured key to jump.",
      "    Snakes eat. Chickens cross.",
      "",
      "   PLAY      MODES     SNAKES    SETUP",
  }));
}

TEST(TeletextContent, GoldenSettingsIndex) {
  // A double-height title shows on two rows.
  EXPECT_EQ(golden(0x800), (std::vector<std::string>{
      "         QARTO  800 Sun06 Dec   14:05:09",
      "     SETTINGS",
      "     SETTINGS",
      "",
      " Changes are saved as soon as you make",
      " them.",
      "",
      " PLAYER NAME .................. 801",
      " AUDIO ........................ 802",
      " CONTROLS ..................... 803",
      " PICTURE ...................... 804",
      "",
      " RESET HIGH SCORES ............ 811",
      "",
      " Type a page number, use the coloured",
      " keys, or pick a row and press Enter.",
      "",
      " Escape leaves the settings.",
      "",
      " Back to the main index: 100",
      "",
      "",
      "",
      "",
      "   PLAYER    AUDIO     KEYS      GFX",
  }));
}

// The previewer says why it has nothing to show, instead of a blank screen.
struct PreviewRun {
  int status = -1;
  std::string errors;
};

PreviewRun run_preview(const fs::path& assets, const std::string& page) {
  const std::string command = "QARTO_ASSETS_DIR='" + assets.string() + "' '" + TELETEXT_PREVIEW +
                              "' --colors 16 " + page + " 2>&1 >/dev/null";
  PreviewRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[256];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) run.errors.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TeletextPreview, SaysWhyThereIsNothingToShow) {
  const fs::path assets = fs::path(QARTO_SOURCE_DIR) / "assets";
  const PreviewRun shown = run_preview(assets, "800");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.errors, "");

  const PreviewRun missing = run_preview(assets, "999");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, "teletext_preview: page 999 does not exist in teletext/qarto.tti\n");

  const fs::path broken = fs::temp_directory_path() / ("teletext_preview_test_" + std::to_string(getpid()));
  fs::create_directories(broken / "teletext");
  std::ofstream(broken / "teletext" / "qarto.json") << R"({"source": "teletext/none.tti"})";
  const PreviewRun unloaded = run_preview(broken, "800");
  fs::remove_all(broken);
  EXPECT_EQ(unloaded.status, 1);
  EXPECT_EQ(unloaded.errors, "teletext_preview: teletext/qarto.json: missing asset: teletext/none.tti\n");
}

}  // namespace
