# Telvanto: the two set-up commands (run, test), the demo and the checking runs.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24")
# Leaks are reported at exit (scripts/lsan.supp: leaks in other projects'
# code); undefined behaviour aborts (-fno-sanitize-recover).
# Sanitized code is slower: QtTest's limit per test function goes from 5 to 15 min.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp QTEST_FUNCTION_TIMEOUT=900000

.PHONY: deps test-deps build run test test-asan test-valgrind fuzz demo bench clean

# Building and running; the test tools come with the targets that use them.
deps:
	./scripts/install-deps.sh

test-deps:
	./scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/telvanto

test: test-deps build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j 2 --timeout 600

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVANTO_SANITIZE=ON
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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
