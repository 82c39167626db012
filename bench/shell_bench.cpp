// The shell's menu work per frame on a carousel page in steady state: one
// input (Left on the first card, which moves nothing) and the page sync.
// Target: under 1/100 of a 60 fps frame (167 µs). The counter "changed"
// reports whether the scene's content version moved (it must stay 0).
#include <benchmark/benchmark.h>

#include "tests/qarto/shell/shell_fixture.hpp"

namespace qarto::shell::testing {
namespace {

AttributeId a(const char* id) { return AttributeId(id); }

SerializedNode card(std::string name, int x) {
  return node("gui.carousel_card", std::move(name),
              {{a("gui.action"), text("mode:game/x.json")},
               {a("gui.unlock"), text("mode.wso")},
               {a("gui.text"), text("card")},
               {a("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {20, 6, 1}})},
               {a("node.local_position"), AttributeValue(qartore::core::Vec3i{x, 0, 0})}},
              {node("gui.label", "", {{a("gui.text"), text("label")}}),
               node("effect.static", name + ".static"), node("gui.viewport", name + ".viewport")});
}

void BM_ModesInputAndSync(benchmark::State& state) {
  std::vector<SerializedNode> cards;
  std::string rows;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "modes.card" + std::to_string(i);
    cards.push_back(card(name, i * 20));
    rows += name + " ";
  }
  Rig rig;
  const auto built = rig.build(root({page("shell.attract.full"),
                                     page("shell.modes", {{a("page.rows"), text(rows)}, {a("page.carousel"), name_value("modes.strip")}},
                                          {node("gui.scroll_pane", "modes.strip",
                                                {{a("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {60, 6, 1}})},
                                                 {a("layout.content_cross"), AttributeValue(120)}},
                                                std::move(cards)),
                                           node("gui.label", "modes.title")}),
                                     transition_node()}));
  if (!built) {
    state.SkipWithError(built.error().message().c_str());
    return;
  }
  rig.d().navigate(page_change::Push{rig.id("shell.modes")}, spec::none(), 0.0f);
  auto context = rig.lent.context();
  rig.d().sync_menu_page(context);
  const std::uint64_t before = rig.d().scene.content_version();
  for (auto _ : state) {
    auto quit = rig.d().handle_input(context, shell_input::Direction{qartore::core::Direction2::Left});
    benchmark::DoNotOptimize(quit);
    rig.d().sync_menu_page(context);
  }
  state.counters["changed"] = rig.d().scene.content_version() != before ? 1.0 : 0.0;
}
BENCHMARK(BM_ModesInputAndSync);

}  // namespace
}  // namespace qarto::shell::testing

