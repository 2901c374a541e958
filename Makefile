# Thin wrappers over CMake. `make run` builds the editor and starts it on the
# demo discs; `make test` builds everything with the sanitizers (warnings as
# errors) and runs ctest.
BUILD   := build
SANITIZE_BUILD := build/sanitize
JOBS    ?= $(shell nproc)

.PHONY: all build deps run test bench fuzz install package clean

# Each target installs (scripts/install-deps) only the Debian packages its
# purpose needs: `make` and `make run` those of the editor's build alone.
all: build

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash scripts/install-deps run

run: all
	@MORVANE_A=$${MORVANE_A:-$(BUILD)/demo/floppy144.img} \
	 MORVANE_B=$${MORVANE_B:-$(BUILD)/demo/floppy360.img} \
	 MORVANE_C=$${MORVANE_C:-$(BUILD)/demo/harddisc.img} \
	 MORVANE_D=$${MORVANE_D:-$(BUILD)/demo/nondos.img} \
	 $(BUILD)/morvane $(ARGS)

test:
	@bash scripts/install-deps test
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets under clang with the sanitizers, FUZZ_SECONDS each (run
# together); any finding fails. Corpora and findings stay in build/fuzz.
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 600
fuzz:
	@bash scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMORVANE_SANITIZE=ON -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DMORVANE_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The benchmark program in the release build, then the timings against other
# tools, in tmux, on disc containers and on exFAT volumes (bench/run-benchmarks,
# bench/run-terminal-benchmarks, bench/run-container-benchmarks,
# bench/run-exfat-benchmarks).
# Not part of `make test`.
bench:
	@bash scripts/install-deps bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target morvane morvane-undo morvane-diff morvane-bench read-floor dsk-floor demo-discs
	@bash bench/run-benchmarks $(BUILD)
	@bash bench/run-terminal-benchmarks $(BUILD)
	@bash bench/run-container-benchmarks $(BUILD)
	@bash bench/run-volume-benchmarks $(BUILD)
	@bash bench/run-compare-benchmarks $(BUILD)
	@bash bench/run-exfat-benchmarks $(BUILD)

PREFIX ?= /usr/local

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

package:
	@bash scripts/install-deps package
	$(MAKE) build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
