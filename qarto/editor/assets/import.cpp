// The import sheet: asking for it, mounting its widgets in the asset preview
// panel, reading and checking its inputs, the preview, the import itself,
// closing and cancelling it, and the sheet's widget events.
//
//   pure pieces   parse_import_width, default_import_stem, computed_import_size
//   the worker    ImportJob
//   lifecycle     request_import_sprite, flush_pending_import_sheet, close, cancel
//   inputs        shell_input_text, import_sheet_values, validate_import_sheet
//   converting    regenerate_import_preview, commit_import_sheet, and the
//                 job's start, progress, stop and result
//   events        handle_import_sheet_event
#include "qarto/editor/assets/import.hpp"

#include <fmt/core.h>

#include <charconv>

#include "qarto/editor/assets/assets.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/sprite_import/sprite_import.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/image/image.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::sprite_import::ImportConverter;

// Turns a source PNG into sprite files through a sheet of inputs and one background conversion at
// a time. A request only notes the source; a later flush builds the widgets, sets `import_sheet`
// and starts a preview. Stem, width and converter live in the shell's nodes and are read again
// whenever they are needed, while a conversion keeps its own copy of them. `poll_import_job` takes
// the finished result on the frame's side: a preview goes to the sheet, a full set to disk.
// Closing the sheet drops its conversion too.
std::optional<std::int32_t> parse_import_width(std::string_view text) {
  text = qartore::core::trim_white_space(text);
  // from_chars takes a "-" but no "+".
  const bool plus = text.starts_with('+');
  // Taken off by hand, so "+32" reads as 32.
  if (plus) text.remove_prefix(1);
  if (plus && text.starts_with('-')) return std::nullopt;
  std::int32_t width = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  // The whole text must be one positive number: "32px" stops before its end, "99999999999"
  // overflows, and "0", "-4" and an empty text are refused too.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || width <= 0) return std::nullopt;
  return width;
}

std::string default_import_stem(std::string_view source) {
  const std::size_t slash = source.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? source : source.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A name without a dot, or one that only starts with it such as ".png", leaves nothing to name
  // the sprite by. Otherwise the last dot counts: "art/hero.v2.png" gives
  // "sprites/hero.v2/idle/right/0".
  if (dot == std::string_view::npos || dot == 0) return "sprites/imported/idle/right/0";
  return fmt::format("sprites/{}/idle/right/0", file.substr(0, dot));
}

CellSize computed_import_size(std::int32_t width, std::optional<ImageSizePx> source_size) {
  // A cell is taken as twice as tall as it is wide, hence the factor 2. With no known size the
  // source counts as square, so 32 columns give 16 rows.
  float aspect = 2.0f;
  if (source_size && source_size->first != 0 && source_size->second != 0) {
    // A source of 640 x 320 pixels gives 2 * 2 = 4, so 32 columns make 8 rows. The zero check
    // above keeps the division, and the one by `aspect` below, from dividing by zero.
    aspect = static_cast<float>(source_size->first) / static_cast<float>(source_size->second) * 2.0f;
  }
  const float rows = qartore::core::round_half_away(static_cast<float>(width) / aspect);
  // A very wide source can round to no rows at all: 1000 x 10 pixels at 32 columns is 32 / 200,
  // which rounds to 0 and is raised to 1. The saturating cast keeps a huge count within the
  // integer's range.
  return {width, std::max(qartore::core::saturating_cast<std::int32_t>(rows), 1)};
}

// --- the worker ------------------------------------------------------------------

std::optional<ImportJob> ImportJob::start(Kind kind, ImportSheetValues values,
                                          qartore::sprite_import::SpriteImportRequest request) {
  // The worker looks for a stop at every read, row and converter poll.
  auto work = BackgroundJob<Result>::start([kind, request = std::move(request)](qartore::core::WorkControl& control) -> Result {
    // Runs on the worker, so it uses only its own copy of the request and the control, never the
    // workspace. Errors travel back as values in the result.
    if (kind == Kind::Preview) {
      auto sprite = qarto::sprite_import::import_sprite_preview(request, &control);
      if (!sprite) return std::unexpected(std::move(sprite.error()));
      return Converted{std::move(*sprite)};
    }
    auto set = qarto::sprite_import::import_sprite_set(request, &control);
    if (!set) return std::unexpected(std::move(set.error()));
    return Converted{std::move(*set)};
  });
  if (!work) return std::nullopt;
  // The values stay with the job, so its result is applied with the inputs it was made from, even
  // if the sheet has been edited since.
  return ImportJob{kind, std::move(values), std::move(*work)};
}

std::string_view import_stage_word(std::uint32_t stage) {
  using qartore::sprite_import::ImportStage;
  switch (static_cast<ImportStage>(stage)) {
    case ImportStage::Reading:
      return "reading";
    case ImportStage::Decoding:
      return "decoding";
    case ImportStage::Converting:
      return "converting";
  }
  // Reached when the number matches no stage, since the cast above does not check it.
  return "converting";
}

// --- the sheet -------------------------------------------------------------------

void AssetsWorkspace::request_import_sprite() {
  if (!selected_asset) {
    status = "no asset selected";
    return;
  }
  // Goes by the name alone; the file is not read before the sheet is mounted.
  if (!selected_asset->ends_with(".png")) {
    status = "select a source image (.png) to cellarize";
    return;
  }
  // Nothing is mounted here. A second request before the flush replaces the first.
  import_request = *selected_asset;
}

namespace {

constexpr std::int32_t fallback_sheet_width = 40;
constexpr std::int32_t least_sheet_width = 20;

// One node of the sheet: its type, where it goes, its size and what it says.
struct SheetNode {
  std::string_view type;
  // Index of the parent among the nodes before it; -1 the preview panel.
  std::int32_t parent = 0;
  std::int32_t width = 0;
  std::int32_t height = 1;
  std::vector<std::pair<qartore::attributes::AttributeId, AttributeValue>> attributes;
};

AttributeValue int_value(std::int32_t value) { return AttributeValue(value); }

// Counts code points, not bytes, because the caret is placed with it: "é" counts as 1 though it
// takes two bytes. The loop ends because each call moves `at` forward.
std::int32_t character_count(std::string_view text) {
  std::int32_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) qartore::core::next_code_point_lossy(text, at);
  return count;
}

}  // namespace

EditorResult<> AssetsWorkspace::flush_pending_import_sheet(const qartore::scene::TypeRegistry& registry,
                                                     qartore::gui::GuiState& gui) {
  // Taken out before anything can fail, so a request is tried once and not again at every later
  // flush.
  const auto source = std::exchange(import_request, std::nullopt);
  if (!source) return {};
  // Runs before the panel is looked up, so an open sheet and its conversion go even when the new
  // one cannot be mounted.
  close_import_sheet();
  const auto panel = shell.find_by_name("editor.asset_preview");
  if (!panel) return {};
  const auto* panel_node = shell.node(*panel);
  // The 4 columns leave 2 on each side, as the frame sits at column 2: a panel of 50 gives 46, and
  // one of 22 gives the least width, 20.
  const std::int32_t w = panel_node == nullptr
                             ? fallback_sheet_width
                             : std::max(panel_node->effective_bounds().size.width - 4, least_sheet_width);

  using namespace qartore::gui;
  using qartore::scene::attr_layout_fixed_main;
  using qartore::scene::attr_layout_grow;
  const std::string stem = default_import_stem(*source);
  const auto strings = [](std::initializer_list<std::string_view> texts) {
    std::vector<AttributeValue> items;
    for (const std::string_view text : texts) items.push_back(AttributeValue::string(std::string(text)));
    return AttributeValue::list(qartore::attributes::KindIndex::String, std::move(items));
  };
  // The order matters twice: `parent` is an index into this list (both buttons hang on entry 6,
  // the row), and the handles kept in `import_sheet` below are picked by position. A node put in
  // between shifts both. The width's caret of 2 stands just after "32".
  const std::vector<SheetNode> nodes{
      {"layout.column", -1, w, 6, {}},
      {"gui.label", 0, w, 1, {{attr_layout_fixed_main(), int_value(1)}, {attr_gui_text(), AttributeValue::string("target stem:")}}},
      {"gui.text_input", 0, w, 1,
       {{attr_layout_fixed_main(), int_value(1)},
        {attr_gui_caret(), int_value(character_count(stem))},
        {attr_gui_text(), AttributeValue::string(stem)}}},
      {"gui.label", 0, w, 1,
       {{attr_layout_fixed_main(), int_value(1)},
        {attr_gui_text(), AttributeValue::string("width (cols, height is computed):")}}},
      {"gui.text_input", 0, w, 1,
       {{attr_layout_fixed_main(), int_value(1)}, {attr_gui_caret(), int_value(2)}, {attr_gui_text(), AttributeValue::string("32")}}},
      {"gui.tabs", 0, w, 1,
       {{attr_layout_fixed_main(), int_value(1)}, {attr_gui_items(), strings({"chafa", "ascii"})}, {attr_gui_selected(), int_value(0)}}},
      {"layout.row", 0, w, 1, {{attr_layout_fixed_main(), int_value(1)}}},
      {"gui.button", 6, w / 2, 1, {{attr_layout_grow(), int_value(1)}, {attr_gui_text(), AttributeValue::string("✔ import")}}},
      {"gui.button", 6, w / 2, 1, {{attr_layout_grow(), int_value(1)}, {attr_gui_text(), AttributeValue::string("✕ cancel")}}},
  };
  std::vector<NodeId> made;
  for (const SheetNode& planned : nodes) {
    // Parents come earlier in the list than their children, so `made` already holds the id.
    const NodeId parent = planned.parent < 0 ? *panel : made[static_cast<std::size_t>(planned.parent)];
    auto added = add_shell_node(registry, parent, qartore::attributes::NodeTypeId(planned.type));
    if (!added) {
      // Half a sheet would sit in the panel with nothing to close it.
      if (!made.empty()) drop_shell_subtree(made.front());
      return std::unexpected(std::move(added.error()));
    }
    auto* node = shell.node_mut(*added);
    if (made.empty()) {
      (void)node->set_attribute(qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{2, 3, 0}));
    }
    node->set_bounds(qartore::core::Box3i{{0, 0, 0}, {planned.width, planned.height, 1}});
    for (const auto& [id, value] : planned.attributes) (void)node->set_attribute(id, value);
    made.push_back(*added);
  }

  std::optional<ImageSizePx> size;
  // Without a writable root there is no folder the source could be read
  // from; a path relative to wherever the editor was started is not it.
  if (writable_root) {
    // A size that cannot be read is no failure: `size` stays empty and the rows are computed as
    // for a square source.
    if (const auto probed =
            qartore::image::read_png_size(qartore::sprite_import::asset_relative_to_fs(*writable_root, *source))) {
      size = ImageSizePx{probed->width, probed->height};
    }
  }
  gui.set_focused(made[2]);
  // Must be set before the preview is started, which reads its inputs through these ids: 0 is the
  // frame, 2 the stem, 4 the width, 5 the converter tabs, 7 import and 8 cancel.
  import_sheet = ImportSheet{*source, std::nullopt, std::nullopt, made[0], made[2], made[4], made[5], made[7], made[8],
                             size};
  regenerate_import_preview();
  // Replaces the message that starting the preview left. If it could not start, the reason remains
  // in the sheet's `error`.
  status = "cellarize: adjust and import";
  return {};
}

// A missing node, a missing attribute and a value that is no string all read as empty, which the
// sheet's checks then refuse as a stem or a width.
std::string AssetsWorkspace::shell_input_text(NodeId node) const {
  const auto* found = shell.node(node);
  if (found == nullptr) return {};
  const auto* text = found->stored_attribute(qartore::gui::attr_gui_text());
  const auto* string = text != nullptr ? text->get_if<std::string>() : nullptr;
  return string != nullptr ? *string : std::string();
}

// None only when no sheet is open. An unusable width leaves `size` empty instead, so that
// `validation_error` can say what is wrong.
std::optional<ImportSheetValues> AssetsWorkspace::import_sheet_values() const {
  if (!import_sheet) return std::nullopt;
  ImportSheetValues values;
  // Must stay alive while `stem` is in use, which is only a view into it.
  const std::string typed = shell_input_text(import_sheet->stem_input);
  std::string_view stem = qartore::core::trim_white_space(typed);
  while (stem.starts_with('/')) stem.remove_prefix(1);
  while (stem.ends_with('/')) stem.remove_suffix(1);
  // Blanks go first, then the slashes at both ends: " /sprites/a/ " becomes "sprites/a".
  values.stem = std::string(stem);
  if (const auto width = parse_import_width(shell_input_text(import_sheet->width_input))) {
    values.size = computed_import_size(*width, import_sheet->source_size);
  }
  const auto* tabs = shell.node(import_sheet->mode_tabs);
  const auto* selected = tabs != nullptr ? tabs->stored_attribute(qartore::gui::attr_gui_selected()) : nullptr;
  const auto* index = selected != nullptr ? selected->get_if<std::int32_t>() : nullptr;
  // Index 1 is "ascii" in the tab list built with the sheet; every other case, missing tabs
  // included, falls back to chafa.
  values.converter = index != nullptr && *index == 1 ? ImportConverter::Ascii : ImportConverter::Chafa;
  return values;
}

namespace {

std::string sprite_path_of(std::string_view stem) { return fmt::format("{}.ans", stem); }

std::optional<std::string> validation_error(const ImportSheetValues& values) {
  // Checked with its ending, as the path the finished sprite is selected by. The stem comes before
  // the width, so only one error shows at a time.
  if (values.stem.empty() || !qartore::assets::is_valid_asset_path(sprite_path_of(values.stem))) {
    return "invalid target stem";
  }
  if (!values.size) return "width must be a positive number";
  return std::nullopt;
}

// `values.size` must be set, as it is read here without a check; both ways into a conversion make
// sure of it first.
qartore::sprite_import::SpriteImportRequest import_request_for(const std::filesystem::path& root,
                                                               const std::string& source,
                                                               const ImportSheetValues& values) {
  return {qartore::sprite_import::asset_relative_to_fs(root, source), values.size->first, values.size->second, 0.1f,
          values.converter, qartore::render::OutputColorMode::Truecolor};
}

}  // namespace

void AssetsWorkspace::validate_import_sheet() {
  const auto values = import_sheet_values();
  if (!values) return;
  auto error = validation_error(*values);
  if (auto* button = shell.node_mut(import_sheet->import_button)) {
    (void)button->set_attribute(qartore::gui::attr_gui_enabled(), AttributeValue(!error.has_value()));
  }
  // Overwrites whatever stood there, so inputs that pass also clear the message of an earlier
  // failed conversion.
  import_sheet->error = std::move(error);
}

namespace {

// The first of the stem's sprite files that is already an asset.
std::optional<std::string> existing_sprite(const qartore::assets::AssetStore& store, std::string_view stem) {
  for (const auto mode : {qartore::render::OutputColorMode::Truecolor, qartore::render::OutputColorMode::Indexed256,
                          qartore::render::OutputColorMode::Ansi16}) {
    const auto path = qartore::assets::AssetPath::make(qartore::render::base_layer_path(stem, mode));
    // A stem that makes no valid path counts as not existing; `validation_error` is what refuses
    // bad stems.
    if (path && store.exists(*path)) return std::string(path->str());
  }
  return std::nullopt;
}

// The converted sprites differ from the size the sheet promised.
std::optional<std::string> size_broken(const qartore::sprite_import::SpriteSet& set, std::pair<std::int32_t, std::int32_t> size) {
  // The first sprite that differs is the one reported.
  for (const auto& [mode, sprite] : set) {
    if (sprite.width() != size.first || sprite.height() != size.second) {
      return fmt::format("converted to {} x {} cells, not the {} x {} shown", sprite.width(), sprite.height(), size.first,
                         size.second);
    }
  }
  return std::nullopt;
}

constexpr std::string_view no_worker = "cannot start the conversion: no thread";

}  // namespace

// Needs an open sheet, a writable root and a set `values.size`; the callers check all three. On
// failure the older conversion is gone as well.
bool AssetsWorkspace::start_import_job(ImportJob::Kind kind, const ImportSheetValues& values) {
  // One conversion at a time: the newer inputs win over a preview of the
  // older ones.
  import_job.reset();
  import_job = ImportJob::start(kind, values, import_request_for(*writable_root, import_sheet->source, values));
  if (!import_job) return false;
  status = fmt::format("cellarize: reading {} (Escape stops)", import_sheet->source);
  return true;
}

// A preview does not count: an import may replace a running preview, but a preview never replaces
// a running import.
bool AssetsWorkspace::importing() const { return import_job && import_job->kind == ImportJob::Kind::Import; }

void AssetsWorkspace::regenerate_import_preview() {
  validate_import_sheet();
  const auto values = import_sheet_values();
  // Only the width is required. A bad stem does not hold back the preview, which writes nothing.
  if (!values || !values->size) return;
  if (!writable_root) {
    import_sheet->error = "no writable asset root";
    return;
  }
  if (importing()) {
    status = "cellarize: still importing (Escape stops it)";
    return;
  }
  // Set after the validation above, which would otherwise overwrite it.
  if (!start_import_job(ImportJob::Kind::Preview, *values)) import_sheet->error = std::string(no_worker);
}

void AssetsWorkspace::poll_import_job(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui) {
  if (!import_job) return;
  if (!import_sheet) {
    import_job.reset();
    return;
  }
  // Never blocks: an unfinished job only refreshes the status line. Progress comes in thousandths,
  // so 457 shows as 45%.
  if (!import_job->work.done()) {
    const auto& control = import_job->work.control();
    status = fmt::format("cellarize: {} {} {}% (Escape stops)", import_stage_word(control.stage()),
                         import_sheet->source, control.permille() / 10);
    return;
  }
  const ImportJob::Kind kind = import_job->kind;
  // Copied because the job that owns the values is destroyed two lines below. It has to go before
  // the result is applied, so that no later frame takes the same result again.
  const ImportSheetValues values = import_job->values;
  auto result = import_job->work.take();
  import_job.reset();
  if (kind == ImportJob::Kind::Preview) {
    if (!result) {
      // The sheet's `preview` is left alone, so the last good picture stays beside the error.
      import_sheet->error = result.error().message();
      status = fmt::format("cellarize {}: {}", import_sheet->source, *import_sheet->error);
      return;
    }
    import_sheet->preview = std::get<qartore::render::Sprite>(std::move(*result));
    import_sheet->error.reset();
    status = "cellarize: adjust and import";
    return;
  }
  if (result) {
    // A set of the wrong size is turned into an ordinary conversion error, so the failure path
    // below handles it and nothing is written.
    if (auto broken = size_broken(std::get<qartore::sprite_import::SpriteSet>(*result), *values.size)) {
      result = std::unexpected(qartore::sprite_import::SpriteImportError{
          qartore::sprite_import::SpriteImportError::ChafaFailed{std::move(*broken)}});
    }
  }
  if (!result) {
    import_sheet->error = result.error().message();
    status = fmt::format("cellarize failed: {}", *import_sheet->error);
    return;
  }
  // The focus is released only once the sheet has closed; after a failed save it stays, so the
  // person can change the stem and try again.
  if (finish_import(store, values, std::get<qartore::sprite_import::SpriteSet>(*result))) gui.set_focused(std::nullopt);
}

void AssetsWorkspace::wait_for_import_job(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui) {
  // Blocks the calling thread until the worker ends, after which one poll applies the result.
  // Without a job both steps do nothing.
  if (import_job) import_job->work.wait();
  poll_import_job(store, gui);
}

void AssetsWorkspace::stop_import_job() {
  if (!import_job) return;
  // Read before the reset, since `importing` looks at the job itself.
  const bool whole = importing();
  import_job.reset();
  status = whole ? "cellarize stopped: nothing written" : "cellarize: preview stopped";
}

void AssetsWorkspace::commit_import_sheet(const qartore::assets::AssetStore& store, qartore::gui::GuiState&) {
  // The first attempt never replaces; only the answer to the question passes true.
  commit_import_files(store, false);
}


bool AssetsWorkspace::commit_import_files(const qartore::assets::AssetStore& store, bool replace) {
  if (importing()) {
    status = "cellarize: already importing (Escape stops it)";
    return false;
  }
  // Refreshes `error` from the inputs as they are now, so the test below is not stopped by an
  // earlier conversion's failure.
  validate_import_sheet();
  const auto values = import_sheet_values();
  if (!values) return false;
  if (import_sheet->error) {
    status = fmt::format("cellarize: {}", *import_sheet->error);
    return false;
  }
  if (!writable_root) {
    status = "cellarize: no writable asset root";
    return false;
  }
  // A sprite of the game may sit at the stem, with layers drawn to its size:
  // never replaced without asking.
  if (const auto existing = existing_sprite(store, values->stem); existing && !replace) {
    const std::string title = fmt::format("{} exists: replace it?", *existing);
    pending_modal = ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
        ChoiceTarget{ChoiceTarget::ImportOver{values->stem}}, title,
        {{"replace it", AttributeValue::string("replace")}, {"cancel", AttributeValue::string("cancel")}}}}};
    status = title;
    return false;
  }
  if (!start_import_job(ImportJob::Kind::Import, *values)) {
    status = fmt::format("cellarize failed: {}", no_worker);
    return false;
  }
  // Means only that the conversion has started; the files are written by the poll that finds it
  // done.
  return true;
}

bool AssetsWorkspace::finish_import(const qartore::assets::AssetStore& store, const ImportSheetValues& values,
                              const qartore::sprite_import::SpriteSet& set) {
  auto written = qartore::sprite_import::save_sprite_set(set, *writable_root, values.stem);
  // Returns before the sheet is touched, so the inputs survive a failed save.
  if (!written) {
    status = fmt::format("cellarize save failed: {}", written.error().message());
    return false;
  }
  // A replaced sprite keeps its path, so anything still cached under it would be the old picture.
  if (const auto resources = qarto::render::resources()) resources->invalidate();
  // Runs before the selection below, because a new listing may drop the preview through
  // `assets_listed`.
  rescan_assets(store);
  if (const auto sprite = qartore::assets::AssetPath::make(sprite_path_of(values.stem))) {
    asset_preview = load_asset_preview(store, *sprite);
    selected_asset = std::string(sprite->str());
  }
  // Copied out because closing destroys the sheet, and the message still needs the name.
  const std::string source = import_sheet->source;
  close_import_sheet();
  status = fmt::format("cellarized {} → {} files at {}", source, written->size(), values.stem);
  return true;
}

void AssetsWorkspace::close_import_sheet() {
  import_job.reset();
  // `import_sheet` is emptied before its nodes are dropped, so it never refers to nodes that are
  // gone. With no sheet open this does nothing.
  if (const auto sheet = std::exchange(import_sheet, std::nullopt)) drop_shell_subtree(sheet->frame);
}

void AssetsWorkspace::cancel_import_sheet(qartore::gui::GuiState& gui) {
  close_import_sheet();
  // The focus may be on one of the sheet's inputs, which have just been removed.
  gui.set_focused(std::nullopt);
  status = "cellarize cancelled";
}

bool AssetsWorkspace::handle_import_sheet_event(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                                          const qartore::scene::SceneEvent& event) {
  if (!import_sheet) return false;
  // The ids outlive the sheet, which committing or cancelling closes.
  const struct {
    NodeId import_button, cancel_button, mode_tabs, width_input, stem_input;
  } sheet{import_sheet->import_button, import_sheet->cancel_button, import_sheet->mode_tabs, import_sheet->width_input,
          import_sheet->stem_input};
  const NodeId target = event.target;
  // Events on other nodes are left for others to handle, even while the sheet is open.
  if (target != sheet.import_button && target != sheet.cancel_button && target != sheet.mode_tabs &&
      target != sheet.width_input && target != sheet.stem_input) {
    return false;
  }
  using Kind = qartore::scene::SceneEventKind;
  const bool action = event.kind.get_if<Kind::Action>() != nullptr;
  const bool changed = event.kind.get_if<Kind::ValueChanged>() != nullptr;
  const bool submitted = event.kind.get_if<Kind::Submit>() != nullptr;
  if (target == sheet.import_button && action) {
    commit_import_sheet(store, gui);
  } else if (target == sheet.cancel_button && action) {
    cancel_import_sheet(gui);
  } else if (target == sheet.mode_tabs && action) {
    // The converter is read back from the tabs node, not from the event.
    regenerate_import_preview();
  } else if ((target == sheet.width_input || target == sheet.stem_input) && changed) {
    // Typing only checks the inputs. Converting at each key would keep restarting the worker, so
    // the preview waits for Enter in the width.
    validate_import_sheet();
  } else if (target == sheet.width_input && submitted) {
    regenerate_import_preview();
  } else if (target == sheet.stem_input && submitted) {
    // Enter in the stem does the same as the import button, including the question about an
    // existing sprite.
    commit_import_sheet(store, gui);
  }
  // An event on one of the sheet's controls is consumed even when no branch acted on it.
  return true;
}

}  // namespace qarto::editor
