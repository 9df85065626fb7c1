# make run    set up, build, run the engine on examples/hello
# make test   set up, build, check the fuzz target's sources with clang, run
#             every test (under Xvfb for window tests)
# make build  build everything (after a set-up)
# make bench  build the benchmarks into build-bench/
# make engine-defs  rewrite schemas/luau/engine_defs.d.luau from the build's bindings

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# What `make run` needs: the engine and the tools it and the README call
# (--validate runs the script-spec tool and the Luau checker). The engine's
# shaders come with it. Tests and benchmarks are left to `make build`.
RUN_TARGETS ?= tavric tavric-luau tavric-luau-analyze tavric-script-spec

.PHONY: setup configure build run test bench clean check-layers check-clang engine-defs

setup:
	@bash tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: setup configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	./$(BUILD)/tavric --project examples/hello

check-layers:
	@python3 tools/check_layers.py

# The fuzz target builds only with clang: its sources (the engine's and
# fuzz/) go through clang's front end so clang-only errors fail here, not
# in the next fuzzing session. Skipped without clang++.
check-clang: build
	@python3 tools/check_clang_compile.py $(BUILD)

test: setup build check-layers check-clang
	bash tools/run_tests.sh $(BUILD)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIC_BUILD_TESTS=OFF -DTAVRIC_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)

# The engine's own declarations, the type checker's fallback when a project
# has no generated/luau/engine_defs.d.luau; a test fails when they are stale.
engine-defs: build
	./$(BUILD)/tavric --project examples/hello --dump-typed-defs schemas/luau/engine_defs.d.luau

clean:
	rm -rf $(BUILD) build-bench
