# The two set-up commands of the README: `make demo` and `make test`.
JOBS ?= $(shell bash tools/cores)

.PHONY: setup demo test windows bench fuzz clang clean

setup:
	@bash tools/setup

demo: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@bash tools/demo build/release

test: setup
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)
	$(MAKE) windows

# The Windows program and module (build/windows/bin), cross-built with MinGW-w64, and their
# tests under Wine. The Linux program of the dev build is the reference its answers are
# compared with.
windows:
	@bash tools/setup windows
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target vantrel
	cmake --preset windows -DVANTREL_LINUX_PROGRAM=$(CURDIR)/build/dev/bin/vantrel >/dev/null
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# Timings of `vantrel show` over 1, 8 and 64 drives (release build); BENCH_REPS runs each.
bench: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target vantrel vantrel_copies
	@bash tools/bench build/release $${BENCH_REPS:-5}

# Short libFuzzer runs of every fuzz target (clang 14).
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@bash tools/fuzz-run build/fuzz $${FUZZ_SECONDS:-60}

# The compiler check: everything builds warning-free with clang 14 as well.
clang: setup
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)

clean:
	rm -rf build
