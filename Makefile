# The two commands: `make play` and `make test`. Everything else is a step of theirs.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup configure build play test bench fuzz clean desktop-entry

setup:
	@scripts/setup-deps

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the player (and the assets it loads); `make test` builds the tests and benchmarks.
play: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vornygruvel
	@./$(BUILD_DIR)/vornygruvel $(ARGS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# Fuzzing every reader of outside input (tests/fuzz) for FUZZ_SECONDS each, with clang's libFuzzer,
# ASan and UBSan, in a build folder of its own. New inputs go to $(FUZZ_DIR)/work, crashes to
# $(FUZZ_DIR)/crashes; a crashing input, once mended, joins tests/fuzz/corpus/<target>/ so that
# `make test` replays it for good. FUZZ_TARGETS="Uri Rules" fuzzes only those; FUZZ_JOBS=4 runs four at once.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_JOBS ?= 1
# Release, without -g: clang 14 cannot assemble the debug information of our coroutines under the
# sanitizers ("Cannot represent a difference across sections"); ASan still names the functions.
fuzz: setup
	@if ! command -v clang++ > /dev/null; then \
		echo "make fuzz: clang is not installed (apt-get install clang); make test still replays every corpus"; exit 1; fi
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_FUZZ=ON -DVG_WERROR=OFF > /dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz-targets $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# Makes this build the handler of "vornygruvel://" links (an XDG desktop entry for the user).
desktop-entry: build
	@scripts/install-desktop-entry $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
