# The commands a newcomer runs: make demo, make test, make, make bench, make install.
# Each installs the Debian packages it needs first (scripts/install-deps; apt-get as root).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD  ?= build-win
I386_BUILD ?= build-i386
S390X_BUILD ?= build-s390x
CROSS_BUILD ?= build-cross
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
PREFIX     ?= /usr/local
DESTDIR    ?=
# cmake --build runs make again; its directory chatter only hides what matters.
MAKEFLAGS += --no-print-directory

# Configures a build folder: $(1) the folder, $(2) the options. cmake's chatter is kept back
# unless the configure fails, when all of it shows (a missing package is named there).
configure = @out=$$(cmake -S . -B $(1) $(2) 2>&1) || { printf '%s\n' "$$out" >&2; exit 1; }

.PHONY: all build test test-plain test-asan test-windows test-i386 test-s390x test-cross cross-e2e \
        fuzz fuzz-short fuzz-build demo bench deps install uninstall package windows \
        windows-dist clean

all: build

# Every package of every target.
deps:
	@scripts/install-deps build demo bench test cross package windows

# The programs alone: no test package is needed (the folder keeps the suites when a test
# run has switched them on, and the benchmarks' programs after make bench).
build:
	@scripts/install-deps build
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD) -j $(JOBS)

# The Windows build's tests under Wine and the big-endian (s390x) build's under qemu-user, the
# other processors' (test-cross), every test (qordan.exe's and the s390x qordan's end-to-end
# ones among them), the 32-bit (i386) build's tests, then every test again under ASan and
# UBSan, then each fuzz target for a short while; any finding fails the run. The stages run
# one after the other whatever -j says: run side by side they would starve each other's tests
# of the CPU. The last line says whether every stage passed, or which one failed; each
# stage's time is said when it passes.
TEST_STAGES = test-windows test-s390x test-cross test-plain test-i386 test-asan fuzz-short
test:
	@scripts/install-deps test cross
	@start=$$(date +%s); for stage in $(TEST_STAGES); do \
	  began=$$(date +%s); \
	  $(MAKE) $$stage || { echo "make test: FAILED in $$stage (the first failure is above)"; exit 1; }; \
	  echo "make test: $$stage passed in $$(($$(date +%s) - began)) s"; \
	done; echo "make test: PASSED, every stage ($(TEST_STAGES)), in $$(($$(date +%s) - start)) s"

# With a Windows build there (make test-windows), qordan.exe is tested under Wine beside
# qordan; with an s390x build (make test-s390x), its qordan under qemu-user.
test-plain:
	@scripts/install-deps test
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_TESTS=ON \
	  -DQORDAN_WINDOWS_DIR=$(if $(wildcard $(WIN_BUILD)/qordan-wine),$(abspath $(WIN_BUILD))) \
	  -DQORDAN_QEMU_DIRS=$(if $(wildcard $(S390X_BUILD)/qordan-qemu),$(abspath $(S390X_BUILD))))
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -x $(abspath $(WIN_BUILD))/wine-run ]; then $(abspath $(WIN_BUILD))/wine-run --stop; fi; \
	  exit $$status; }

test-asan:
	@scripts/install-deps test
	$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DQORDAN_TESTS=ON -DQORDAN_SANITIZE=ON)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The unit suites of the engine, the converter and the viewer, cross-built for Windows and run
# under Wine (in the build's own prefix, whose wine server is stopped afterwards, whatever the
# outcome).
test-windows:
	@scripts/install-deps test
	$(call configure,$(WIN_BUILD),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQORDAN_TESTS=ON)
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; ./wine-run --stop; exit $$status; }

# Linux on other processors, each build with Debian's cross compiler (cmake/linux-cross.cmake),
# statically linked, without the program qordanman: its curses (and libvterm) would be the
# processor's packages of a second dpkg architecture; the viewer's unit suites need neither.
# One recipe for each build: its suites, run natively where the kernel runs the programs,
# else under qemu-user.
#
# 32 bits: the engine and the converter with all their suites (the reliability and end-to-end
# ones among them) and the viewer's unit suites, cross-built for i386, run natively.
test-i386: SUITES_BUILD = $(I386_BUILD)
test-i386: TRIPLE = i686-linux-gnu
# Big-endian: the engine's, the converter's and the viewer's unit suites cross-built for
# s390x, run under qemu-user; test-plain runs the converter's end-to-end suite with this build's qordan.
test-s390x: SUITES_BUILD = $(S390X_BUILD)
test-s390x: TRIPLE = s390x-linux-gnu
# The processors of test-cross, each NAME:TRIPLE (Debian's g++-TRIPLE). CROSS picks some:
# make test-cross CROSS="hppa m68k".
CROSS_TARGETS = aarch64:aarch64-linux-gnu armhf:arm-linux-gnueabihf armel:arm-linux-gnueabi \
                ppc64el:powerpc64le-linux-gnu powerpc64:powerpc64-linux-gnu \
                riscv64:riscv64-linux-gnu mips64el:mips64el-linux-gnuabi64 \
                sparc64:sparc64-linux-gnu m68k:m68k-linux-gnu hppa:hppa-linux-gnu
CROSS ?= $(foreach target,$(CROSS_TARGETS),$(firstword $(subst :, ,$(target))))
cross-suites-%: SUITES_BUILD = $(CROSS_BUILD)/$*
cross-suites-%: TRIPLE = $(patsubst $*:%,%,$(filter $*:%,$(CROSS_TARGETS)))
define cross_suites
	@[ -n "$(TRIPLE)" ] || { echo "make: no processor '$*' in CROSS_TARGETS" >&2; exit 2; }
	$(call configure,$(SUITES_BUILD),-DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
	  -DQORDAN_CROSS_TRIPLE=$(TRIPLE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_TESTS=ON \
	  -DQORDAN_VIEWER=OFF)
	@cmake --build $(SUITES_BUILD) -j $(JOBS)
	cd $(SUITES_BUILD) && ctest --output-on-failure -j $(JOBS)
endef
test-i386 test-s390x:
	@scripts/install-deps test
	$(cross_suites)
cross-suites-%:
	@scripts/install-deps test cross
	$(cross_suites)

# Each processor of CROSS: the engine's, the converter's and the viewer's unit suites under
# qemu-user, in $(CROSS_BUILD)/NAME, then, from a native build of its own
# ($(CROSS_BUILD)/host), the converter's end-to-end suite against each one's qordan (the
# expected bytes being this machine's) and the example and the fuzz corpus's databases
# compared byte for byte with the native qordan's: tests NAME_e2e.*. Every processor is
# tried; the last line names those that failed.
empty :=
space := $(empty) $(empty)
test-cross:
	@scripts/install-deps test cross
	@failed=; for name in $(CROSS); do \
	  $(MAKE) cross-suites-$$name || failed="$$failed $$name"; \
	done; \
	$(MAKE) cross-e2e || failed="$$failed end-to-end"; \
	if [ -n "$$failed" ]; then echo "make test-cross: FAILED:$$failed"; exit 1; fi; \
	echo "make test-cross: PASSED ($(strip $(CROSS)))"

cross-e2e:
	$(call configure,$(CROSS_BUILD)/host,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_TESTS=ON \
	  "-DQORDAN_QEMU_DIRS=$(subst $(space),;,$(foreach name,$(CROSS),$(abspath $(CROSS_BUILD)/$(name))))")
	@cmake --build $(CROSS_BUILD)/host -j $(JOBS) --target qordan $(CROSS:%=%_e2e_tests)
	cd $(CROSS_BUILD)/host && \
	  ctest --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(strip $(CROSS))))_e2e\.'

# The libFuzzer targets, built by clang with coverage and the sanitizers in their own folder.
fuzz-build:
	@scripts/install-deps test
	$(call configure,$(FUZZ_BUILD),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_TESTS=ON -DQORDAN_FUZZ=ON)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Each fuzz target for FUZZ_SECONDS (default 60); fuzz-short for 20 s, as `make test` does.
fuzz: fuzz-build
	@tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-short: fuzz-build
	@tests/fuzz/run $(FUZZ_BUILD) 20

# Each target asks for all the packages it needs at once (one apt-get line for a user who is
# not root), then builds.
demo:
	@scripts/install-deps build demo
	@$(MAKE) build
	@scripts/demo $(BUILD)

# The benchmarks' programs are built only here (QORDAN_BENCH), in the programs' folder.
bench:
	@scripts/install-deps build bench
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORDAN_BENCH=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@bench/run $(BUILD)

# The programs (stripped), their man pages, the README, copyright and changelog under PREFIX
# (default /usr/local), below DESTDIR when it is set; uninstall removes them again.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall: build
	@scripts/uninstall $(BUILD) "$(PREFIX)" "$(DESTDIR)"

# build/qordan_VERSION_ARCH.deb, for apt-get install ./build/qordan_*.deb
package:
	@scripts/install-deps build package
	@$(MAKE) build
	cd $(BUILD) && cpack -G DEB

# The Windows programs, cross-built by MinGW-w64 and statically linked: $(WIN_BUILD)/*.exe
# (the viewer's line table is made by a program built for this machine: no Wine is needed).
windows:
	@scripts/install-deps windows
	$(call configure,$(WIN_BUILD),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release)
	@cmake --build $(WIN_BUILD) -j $(JOBS) --target qordan qordanman

# $(WIN_BUILD)/qordan-VERSION-win64.zip: the folder qordan-VERSION-win64 with the stripped
# programs (each with its version resource), the Windows README.txt and the example.
windows-dist: windows
	@cmake --build $(WIN_BUILD) --target windows-dist

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(I386_BUILD) $(S390X_BUILD) \
	  $(CROSS_BUILD)
