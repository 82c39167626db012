# The project's commands. `make test` is all a fresh Debian 12 machine needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure profile profile-data build test run bench sanitize content content-sounds content-fonts content-accessories content-sprites content-bubbles content-scenes content-teletext content-glyph-dataset content-window content-unicode clean windows windows-build windows-test

deps:
	@bash scripts/install-deps.sh

# CI builds once from nothing and never edits, so there each module and test
# program compiles as one combined file: a quarter less CPU than batches of
# eight. Elsewhere the build folder keeps its batch size (eight unless set),
# so editing one file recompiles its batch, not its whole program.
UNITY_BATCH ?= $(if $(filter true,$(CI)),0)
# CI also compiles the test and benchmark programs' own code at -O1.
QUICK_CHECKS ?= $(if $(filter true,$(CI)),ON)

# The build is optimised with a profile of play (cmake/instrument.cmake): the
# first build compiles an instrumented copy of the frame benchmark in a folder
# of its own, plays and runs the attract loop through it for a few seconds,
# and compiles with what that measured. Later builds keep that profile; `make
# profile` takes a new one (`make clean` then rebuilds everything with it).
# PROFILE=off builds without one.
PROFILE ?= on
PROFILE_BUILD_DIR ?= $(BUILD_DIR)-profile
PROFILE_DATA = $(abspath $(PROFILE_BUILD_DIR))/data
profiled = $(filter on,$(PROFILE))
build_options = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(UNITY_BATCH),-DQARTO_UNITY_BATCH=$(UNITY_BATCH)) $(if $(QUICK_CHECKS),-DQARTO_QUICK_CHECKS=$(QUICK_CHECKS))
# What the training run plays: two seconds of a game in play, back to back
# and paced as live, and frames of the attract loop.
training = BM_PlayingSeconds/120/40|BM_PlayingPacedSeconds/120/40/0|BM_AttractFrame/240/70

configure: deps $(if $(profiled),profile-data)
	@cmake -S . -B $(BUILD_DIR) $(build_options) -DQARTO_PROFILE=$(if $(profiled),use) -DQARTO_PROFILE_DIR=$(if $(profiled),$(PROFILE_DATA)) > /dev/null

profile-data:
	@[ -f $(PROFILE_DATA)/trained ] || $(MAKE) --no-print-directory profile

profile: deps
	@rm -rf $(PROFILE_DATA)
	@cmake -S . -B $(PROFILE_BUILD_DIR) $(build_options) -DQARTO_PROFILE=generate -DQARTO_PROFILE_DIR=$(PROFILE_DATA) > /dev/null
	@cmake --build $(PROFILE_BUILD_DIR) -j $(JOBS) --target game_frame_bench
	@echo "make profile: training on play and the attract loop"
	@$(PROFILE_BUILD_DIR)/bench/game_frame_bench --benchmark_filter='$(training)' --benchmark_min_time=0.2 > $(PROFILE_BUILD_DIR)/training.txt
	@touch $(PROFILE_DATA)/trained

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@if command -v $(WINDOWS_CXX) > /dev/null && [ -x $(WINE) ]; then $(MAKE) --no-print-directory windows-test; \
	else echo "make test: the Windows part is skipped (no $(WINDOWS_CXX) or $(WINE); scripts/install-deps.sh installs them)"; fi

# The Windows build, cross-compiled with MinGW-w64 in a build folder of its
# own; its tests run under Wine, with a Wine prefix inside that folder.
WINDOWS_DIR ?= build-windows
WINDOWS_CXX = x86_64-w64-mingw32-g++-posix
WINE = /usr/lib/wine/wine64
# The files to copy to a Windows machine (stripped copies in dist/), with
# their sizes and SHA-256 sums.
windows_dist = cd $(WINDOWS_DIR)/dist && for f in $(1); do \
	echo "$(WINDOWS_DIR)/dist/$$f: $$(stat -c %s $$f) bytes, SHA-256 $$(sha256sum $$f | cut -d ' ' -f 1)"; done
# `windows` adds the editor, which the Windows tests do not need, so the
# tests (and CI) build only what they run.
windows: windows-build
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target qarto-editor
	@$(call windows_dist,qarto-editor.exe)

# The asset tables and the icon file are written by the Linux build's own tools.
windows-build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target asset_table icon_build
	@JOBS=$(JOBS) bash scripts/build-windows-deps.sh $(WINDOWS_DIR)/deps
	@cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DQARTO_HOST_ASSET_TABLE=$(abspath $(BUILD_DIR))/tools/asset_table \
		$(if $(QUICK_CHECKS),-DQARTO_QUICK_CHECKS=$(QUICK_CHECKS)) > /dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)
	@$(call windows_dist,qarto.exe)

# The Wine prefixes (the tests' and the window test's own) are made whole
# before the tests start in parallel: programs racing to create one can leave
# it without its system libraries. They are made while the build runs, as
# Wine's start-up mostly waits.
windows-test:
	@export WINEDEBUG=-all prefix=$(abspath $(WINDOWS_DIR))/wine-prefix && mkdir -p $(WINDOWS_DIR) && \
		for p in "$$prefix" "$$prefix-window"; do \
			{ [ -f "$$p/system.reg" ] || WINEPREFIX="$$p" $(WINE) wineboot.exe -i > /dev/null 2>&1; \
			  WINEPREFIX="$$p" $(dir $(WINE))wineserver -w; } & \
		done; \
		$(MAKE) --no-print-directory windows-build; built=$$?; wait; [ $$built -eq 0 ] && \
		cd $(WINDOWS_DIR) && WINEPREFIX="$$prefix" ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/app/qarto ]; then $(BUILD_DIR)/app/qarto $(ARGS); \
	else echo "qarto: the program entry is not built yet; 'make test' runs the engine's tests"; fi

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

# The whole suite built with AddressSanitizer and UBSan in a build folder of
# its own; any finding stops the test that met it, so the run fails. Only the
# system libraries' allocations that scripts/lsan-suppressions.txt names are
# not counted as leaks.
SANITIZE_DIR ?= build-sanitize
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQARTO_SANITIZE=ON > /dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(abspath scripts/lsan-suppressions.txt) ctest --output-on-failure -j $(JOBS)

# `make content` regenerates the committed content from its sources under art/.
content: content-unicode content-sounds content-fonts content-accessories content-sprites content-bubbles content-scenes content-teletext content-glyph-dataset content-window

# The Windows side's Unicode property tables, from this machine's ICU.
content-unicode: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target unicode_tables
	@$(BUILD_DIR)/tools/unicode_tables qartore/unicode/tables.inc

# The sounds described under art/audio, rendered into the files they name.
content-sounds: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target sound_synth
	@$(BUILD_DIR)/tools/sound_synth .

# The game's own fonts, encoded from their pixel-art sources.
content-fonts: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target font_build
	@$(BUILD_DIR)/tools/font_build art/fonts assets/fonts

# The accessory objects (hats and crowns): sprites and manifests from their pixel art.
content-accessories: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target accessory_build
	@$(BUILD_DIR)/tools/accessory_build art/accessories assets

# The game's sprites and textures, every layer file their sources declare, and
# the window's icon.
content-sprites: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target sprite_build
	@$(BUILD_DIR)/tools/sprite_build art/sprites assets
	@$(BUILD_DIR)/tools/sprite_build art/icons assets icons

# The speech bubble sets: part and tail sprites from their art.
content-bubbles: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target accessory_build
	@$(BUILD_DIR)/tools/accessory_build --bubbles art/bubbles assets

# The game's scene documents, from their fragments: the title logo and the diet
# review (both also copied into the shell's pages), then the shell's pages and the game's pages,
# the table pieces' galleries and the editor's shell of the development table.
content-scenes: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target scene_build
	@$(BUILD_DIR)/tools/scene_build art/scenes/logo assets/gui/logo.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/diet_review assets/game/diet_review.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/main assets/game/main.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/backgammon_gallery assets-dev/table/backgammon_gallery.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/card_gallery assets-dev/table/card_gallery.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/counter_gallery assets-dev/table/counter_gallery.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/die_gallery assets-dev/table/die_gallery.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/domino_gallery assets-dev/table/domino_gallery.json
	@$(BUILD_DIR)/tools/scene_build art/scenes/editor_shell assets-dev/editor/editor_shell.json

# The built-in teletext service, its pages written under art/teletext.
content-teletext: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target teletext_build
	@mkdir -p assets/teletext
	@$(BUILD_DIR)/tools/teletext_build art/teletext assets/teletext/qarto.tti

# The glyph dataset of the picture-to-characters conversion, measured from
# Debian's Noto Sans Mono (fonts-noto-mono).
content-glyph-dataset: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target glyph_dataset
	@$(BUILD_DIR)/tools/glyph_dataset assets-dev/glyph-dataset.json

# The window's faces and emoji images, cut from Debian's font packages, and
# the emoji presentation list from the engine's Unicode properties.
content-window: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target emoji_presentation
	@/usr/bin/python3 tools/window_fonts.py assets-window
	@$(BUILD_DIR)/tools/emoji_presentation assets-window/emoji-presentation.json

clean:
	@rm -rf $(BUILD_DIR) $(PROFILE_BUILD_DIR) $(WINDOWS_DIR)
