# make run    installs what is missing, builds, and starts the language server on stdin/stdout
# make test   builds and runs every test (unit and end-to-end)
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: deps configure build run test test-unit test-e2e bench test-asan fuzz fuzz-run clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >&2

build: configure
	@cmake --build $(BUILD) -j $(JOBS) >&2

# Build output goes to stderr so that stdout carries only protocol frames.
run: build
	@exec $(BUILD)/bin/zerlinth-lsp

test: build
	@$(MAKE) --no-print-directory test-unit test-e2e

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-e2e:
	cd tests/e2e && ZERLINTH_LSP=$(abspath $(BUILD))/bin/zerlinth-lsp ZERLINTHC=$(abspath $(BUILD))/bin/zerlinthc npm test

bench:
	@$(MAKE) --no-print-directory build BUILD=build-release CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release"

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_FLAGS="-DZERLINTH_SANITIZE=ON -DZERLINTH_BUILD_BENCH=OFF"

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
