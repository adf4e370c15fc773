# make run    installs what is missing, builds the two binaries, and starts the language server on stdin/stdout
# make test   builds and runs every test (unit, end-to-end and the editor packages)
# make vsix   packages the VS Code extension into editors/vscode/zerlinth.vsix
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
# A compiler cache, where the machine has one, makes a build after a fresh checkout cheap.
CCACHE := $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
# Paths inside the checkout are hashed relative to it, so a clone in another directory
# reuses what an earlier build compiled.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps configure build binaries run test test-unit test-e2e test-diff fuzz-diff test-editors vsix bench bench-gas test-asan fuzz fuzz-run clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) $(CMAKE_FLAGS) >&2

build: configure
	@cmake --build $(BUILD) -j $(JOBS) >&2

# The server and the compiler alone, without the tests and benchmarks, so that an editor
# waiting for the server is not kept waiting by them.
binaries: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zerlinth-lsp zerlinthc >&2

# Build output goes to stderr so that stdout carries only protocol frames.
run: binaries
	@exec $(BUILD)/bin/zerlinth-lsp

test: build
	@$(MAKE) --no-print-directory test-unit test-e2e test-editors test-diff

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-e2e:
	cd tests/e2e && ZERLINTH_LSP=$(abspath $(BUILD))/bin/zerlinth-lsp ZERLINTHC=$(abspath $(BUILD))/bin/zerlinthc ZERLINTH_INTERP=$(abspath $(BUILD))/bin/zerlinth-interp npm test

# Random programs run on the reference interpreter and, built optimized and with -O0, on the
# EVM; every outcome must agree. A fixed batch here; `make fuzz-diff SECONDS=600` runs a
# campaign from a random seed on both cores.
DIFF_SEED ?= 1
DIFF_COUNT ?= 400
DIFF_ENV = ZERLINTHC=$(abspath $(BUILD))/bin/zerlinthc ZERLINTH_INTERP=$(abspath $(BUILD))/bin/zerlinth-interp
# Encrypted values come in a batch of their own: with every other option a program can outgrow
# the contract size limit at -O0.
test-diff:
	cd tests/e2e && $(DIFF_ENV) node diff/run.mjs --seed $(DIFF_SEED) --count $(DIFF_COUNT) --jobs $(JOBS) --reduce 1 --texts --structs --choices --view-calls --tries
	cd tests/e2e && $(DIFF_ENV) node diff/run.mjs --seed $(DIFF_SEED) --count 100 --jobs $(JOBS) --reduce 1 --texts --structs --encrypted

SECONDS ?= 600
fuzz-diff: build
	cd tests/e2e && $(DIFF_ENV) node diff/run.mjs --seconds $(SECONDS) --jobs $(JOBS) --texts --structs --choices --view-calls --tries

# The VS Code grammar against the lexer's keywords and the examples, and headless Neovim
# against the built server.
test-editors:
	cd editors/vscode && npm test
	ZERLINTH_LSP=$(abspath $(BUILD))/bin/zerlinth-lsp editors/nvim/test/run.sh

vsix: deps
	cd editors/vscode && node_modules/.bin/vsce package --skip-license --allow-missing-repository --out zerlinth.vsix

bench:
	@$(MAKE) --no-print-directory build BUILD=build-release CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DZERLINTH_BUILD_BENCH=ON"

# The execution gas of storing, reading back and emitting a 100-byte text, and of appending,
# reading and updating three-member structs, in both builds, against the same contracts
# compiled by solc (bench/gas); it reports figures, it is no test.
# `make bench-gas ZERLINTHC=path` measures that compiler instead of building this checkout's.
bench-gas: $(if $(ZERLINTHC),,binaries)
	@cd bench/gas && if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then npm ci --no-audit --no-fund >&2 && touch node_modules; fi
	cd bench/gas && ZERLINTHC=$(abspath $(or $(ZERLINTHC),$(BUILD)/bin/zerlinthc)) node gas.mjs

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer; the differential
# batch is smaller there, the sanitized compiler being slower.
test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan DIFF_COUNT=100 CMAKE_FLAGS="-DZERLINTH_SANITIZE=ON -DZERLINTH_BUILD_BENCH=OFF"

clean:
	rm -rf build build-release build-asan build-fuzz

# Coverage-guided fuzz targets (clang, libFuzzer, ASan+UBSan), in build-fuzz/.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZERLINTH_FUZZ=ON -DZERLINTH_BUILD_TESTS=OFF -DZERLINTH_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_analyze fuzz_navigation fuzz_protocol >&2

# make fuzz-run TARGET=fuzz_analyze FUZZ_SECONDS=600
fuzz-run: fuzz
	@mkdir -p fuzz/corpus-$(TARGET)
	build-fuzz/bin/$(TARGET) -max_total_time=$(FUZZ_SECONDS) -dict=fuzz/zerlinth.dict -max_len=8192 -timeout=10 fuzz/corpus-$(TARGET) fuzz/seeds/$(TARGET)
