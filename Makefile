# Telvanto: the two set-up commands (run, test), the demo, the checking runs
# and the package. The builds use the presets of CMakePresets.json (dev,
# asan, release); WERROR=ON (CI) makes compiler warnings errors, and stays
# set in that build folder until WERROR=OFF is given.
BUILD ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
WERROR_FLAG = $(if $(WERROR),-DTELVANTO_WERROR=$(WERROR))
JOBS ?= $(shell nproc)
# -noreset: the server otherwise resets whenever its last client leaves (at the
# end of each test), and a test starting during the reset is refused: Qt aborts.
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24 -noreset")
# Leaks are reported at exit (scripts/lsan.supp: leaks in other projects'
# code); undefined behaviour aborts (-fno-sanitize-recover).
# Sanitized code is slower: QtTest's limit per test function goes from 5 to 15 min.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp QTEST_FUNCTION_TIMEOUT=900000

.PHONY: deps test-deps build run test test-asan test-valgrind fuzz demo bench release package install check-format clean

# Building and running; the test tools come with the targets that use them.
deps:
	./scripts/install-deps.sh

test-deps:
	./scripts/install-deps.sh --test

build: deps
	cmake --preset dev -B $(BUILD) $(WERROR_FLAG)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/telvanto

test: test-deps build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j 2 --timeout 600

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: test-deps
	cmake --preset asan -B $(ASAN_BUILD) $(WERROR_FLAG)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure -j 2 --timeout 900

# The tests that load no libmpv, under valgrind's memcheck: it sees bad
# accesses inside Qt's own libraries, which AddressSanitizer does not.
test-valgrind: test-deps build
	./scripts/valgrind-tests.sh $(BUILD)

# libFuzzer harnesses (clang, ASan+UBSan) in build-fuzz: kept inputs first,
# then each harness for FUZZ_SECONDS (default 180) on one core.
fuzz: test-deps
	./fuzz/run-fuzzers.sh

demo: test-deps build
	./demo/run-demo.sh $(BUILD)

bench: test-deps build
	./bench/run-benchmarks.sh $(BUILD)

# The program and the playlist tool alone, optimised, in build-release.
release: deps
	cmake --preset release -B $(RELEASE_BUILD) $(WERROR_FLAG)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# build-release/telvanto_<version>_<arch>.deb (CPack; the package test checks
# the one made from build/).
package: release
	cmake --build $(RELEASE_BUILD) --target package

# Into CMAKE_INSTALL_PREFIX (/usr/local unless configured otherwise): run
# `make release` first, then `sudo make install`.
install: release
	cmake --install $(RELEASE_BUILD)

# Lists the C++ files that differ from .clang-format.
check-format: test-deps
	./scripts/check-format.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)
