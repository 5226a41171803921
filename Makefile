# Tessel's entry points. `make test` installs what is missing, builds and runs every test;
# `make demo` boots the shell on the sample game against the development server.
BUILD_DIR ?= build
BENCH_DIR ?= build-release
JOBS ?= $(shell nproc)
BENCH_ARGS ?=

.PHONY: deps configure build test demo bench bench-ratios format clean sanitize fuzz

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_WERROR=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Installs, builds and packs by itself (scripts/demo), so it needs no other target.
demo:
	BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) ./scripts/demo

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	./scripts/run-benchmarks $(BENCH_DIR) $(BENCH_ARGS)

# One table of every ratio the benchmarks measure, each pair interleaved with repetitions
# (scripts/bench-ratios; RATIO_ARGS such as --cpus 2,3 --repetitions 9 --only TCP).
bench-ratios: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	./scripts/bench-ratios $(BENCH_DIR) $(RATIO_ARGS)

# Runs every fuzz target for FUZZ_SECONDS (60) in a clang tree of its own (docs/fuzzing.md).
fuzz: deps
	FUZZ_BUILD_DIR=$(abspath build-fuzz) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) ./fuzz/run-fuzz

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded suites
# under ThreadSanitizer, each in a build folder of its own (scripts/sanitize).
sanitize: deps
	ASAN_DIR=build-asan TSAN_DIR=build-tsan JOBS=$(JOBS) ./scripts/sanitize

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
