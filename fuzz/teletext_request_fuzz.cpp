// Request lines to the teletext request interface of a whole editor, which
// has a small service open at the start of every input. Each line of the
// input is one request; every line gets exactly one answer: one line of
// JSON holding one object, with "ok" a boolean, an "error" text when it is
// false, and the request's own id when the line read as a request. A
// snapshot's file goes into a folder of the harness's, whatever path the
// line names; a "document_id" of 1 stands for the open document's id,
// which differs from input to input, so edits get past the version check.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qarto/assets/stores.hpp"
#include "qarto/editor/host/app.hpp"
#include "qarto/editor/host/host.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

namespace {

struct Harness {
  std::filesystem::path folder;
  qartore::scene::TypeRegistry registry;
  qartore::assets::OverlayAssetStore store;
  std::optional<qarto::editor::EditorApp> app;
};

Harness& harness() {
  static Harness* made = [] {
    qarto::game_resources::install();
    const auto folder = std::filesystem::temp_directory_path() / ("qarto-request-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "t");
    std::ofstream(folder / "t/fuzz.tti") << "PN,10000\nOL,1,\x1b" "AHello\nPN,10001\nPN,8AB00\n";
    auto registry = qarto::editor::editor_registry();
    if (!registry) fuzz::fail("the editor's registry builds", registry.error().message());
    auto* h = new Harness{folder, std::move(*registry), qarto::assets::development_asset_store(folder), std::nullopt};
    auto app = qarto::editor::EditorApp::load(
        h->registry, h->store, qartore::assets::AssetPath::make(std::string(qarto::editor::editor_shell_asset)).value(),
        qartore::assets::AssetPath::make(std::string(qarto::editor::default_editor_document)).value());
    if (!app) fuzz::fail("the editor loads", app.error().debug());
    h->app.emplace(std::move(*app));
    std::atexit([] { std::filesystem::remove_all(harness().folder); });
    return h;
  }();
  return *made;
}

void check_answer(std::string_view answer, const std::optional<std::string>& id) {
  fuzz::check(answer.find('\n') == std::string_view::npos, "an answer is one line", answer);
  auto parsed = qartore::json::parse(answer);
  fuzz::check(parsed && parsed->is_object(), "an answer is one JSON object", answer);
  const auto* ok = parsed->find("ok");
  fuzz::check(ok != nullptr && ok->is_bool(), "an answer says whether it succeeded", answer);
  if (!ok->as_bool()) {
    const auto* error = parsed->find("error");
    fuzz::check(error != nullptr && error->is_string() && !error->as_string().empty(), "a refusal says why", answer);
  }
  if (const auto* answered = parsed->find("request_id"); answered != nullptr) {
    fuzz::check(id && answered->as_string() == *id, "an answer carries the request's own id", answer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  auto& app = *h.app;
  app.teletext = qarto::editor::TeletextState{};
  (void)app.answer_teletext_line(h.registry, h.store, R"({"request_id":"fuzz-open","command":"open","path":"t/fuzz.tti"})");
  fuzz::check(app.teletext.model.has_value(), "the fixture opens");

  std::string_view input = fuzz::as_text(data, size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    auto request = qarto::editor::read_teletext_request(line);
    std::string answer;
    if (request) {
      if (request->path && request->command == "snapshot") request->path = (h.folder / "shot.png").string();
      if (request->document_id == 1u) request->document_id = app.teletext.document_id;
      answer = qartore::json::write_compact(app.teletext_api(h.registry, h.store, *request));
    } else {
      answer = app.answer_teletext_line(h.registry, h.store, line);
    }
    check_answer(answer, request ? std::optional(request->request_id) : std::nullopt);
  }
  return 0;
}
