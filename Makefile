# Telvanto: the two set-up commands (run, test) and the demo.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1920x1080x24")

.PHONY: deps build run test demo bench clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/telvanto

test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j 2 --timeout 600

demo: build
	./demo/run-demo.sh $(BUILD)

bench: build
	./bench/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD)
