# The commands a newcomer runs: make, make demo, make test, make bench.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# cmake --build runs make again; its directory chatter only hides what matters.
MAKEFLAGS += --no-print-directory
FUZZ_BUILD ?= build-fuzz

.PHONY: all build test test-plain test-asan fuzz fuzz-short fuzz-build demo bench deps clean

all: build

deps:
	@scripts/install-deps

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Every test, then every test again under ASan and UBSan, then each fuzz target for a short
# while; any finding fails the run. The stages run one after the other whatever -j says: run
# side by side they would starve each other's tests of the CPU.
test: deps
	@$(MAKE) test-plain
	@$(MAKE) test-asan
	@$(MAKE) fuzz-short

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQORDAN_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets, built by clang with coverage and the sanitizers in their own folder.
fuzz-build:
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Each fuzz target for FUZZ_SECONDS (default 60); fuzz-short for 20 s, as `make test` does.
fuzz: deps fuzz-build
	@tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-short: fuzz-build
	@tests/fuzz/run $(FUZZ_BUILD) 20

demo: build
	@scripts/demo $(BUILD)

bench: build
	@bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
