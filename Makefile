# The two entry points of a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# Most tests wait (on test cameras, helper processes, timers) more than they compute: two per core
# ran the suite on 2 cores in 303 s against 426 s at one per core.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
# Paths relative to the checkout, so another clone of the tree reuses the compiler cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# ccache caches the units that reuse a precompiled header only with these set: the header file it
# hashes already holds what its macros and build time stand for.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros

.PHONY: all bootstrap configure build run test clean fuzz tsan compile-alone

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DORLENTIS_WARNINGS_AS_ERRORS=$(if $(filter true,$(CI)),ON,OFF) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

# Every source file that a unity group compiles after another, compiled on its own with its target's
# flags (-fsyntax-only, after a build for the generated headers): an include that a file before it in
# its group supplied fails here, not when an added file moves the groups' boundaries. The precompiled
# headers stay for those. They hold two lists of external headers, one for targets without Qt Widgets
# and one with, so a file that uses a listed header it does not include compiles in the build and
# breaks in a target of the other list or without them: ALONE_FLAGS="--changed-since REF" also
# compiles the files that differ from REF, or include a header of ours that does and that lost an
# include, declaration ahead, using or macro line since, without them, and each header that differs on
# its own (CI's
# REF is the change's base, with --only-touched: the files the change does not touch compiled alone
# at REF and are left out, unless a change to the build's configuration reaches their compile command,
# told by configuring REF's tree beside and comparing). About 1.6 s of one core a file, 3.4 s without
# the precompiled headers;
# --no-pch drops them for every file; --all adds the files that already compile alone in the build
# (the first of each group, those in none).
ALONE_FLAGS ?=
compile-alone: build
	@scripts/compile-alone --build $(BUILD_DIR) --jobs $(JOBS) $(ALONE_FLAGS)

# libFuzzer targets with clang-16 in their own build folder, each run for FUZZ_SECONDS, JOBS at once;
# then the view crawl tests built in the same folder with the same sanitizers, a process each, JOBS
# at once. FUZZ_OPTIMIZATION=-O0 builds in half the time and fuzzes four to five times slower, which a
# run of FUZZ_RUNS inputs (CI's) gains by.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZ_RUNS ?=
FUZZ_OPTIMIZATION ?= -O2
fuzz: bootstrap
	@cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
		-DCMAKE_CXX_COMPILER=clang++-16 -DORLENTIS_BUILD_FUZZERS=ON \
		-DORLENTIS_FUZZ_OPTIMIZATION=$(FUZZ_OPTIMIZATION) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers sanitized-view-tests
	@FUZZ_JOBS=$(JOBS) FUZZ_RUNS=$(FUZZ_RUNS) fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)
	@VIEW_JOBS=$(JOBS) fuzz/run-view-tests.sh $(FUZZ_DIR)

# The test executables of the threaded modules built with ThreadSanitizer (GCC) in their own build
# folder and run with the suppressions in scripts/tsan.supp. Too slow for CI; run it by hand after
# changing threads, queues or hand-offs.
TSAN_DIR ?= build-tsan
TSAN_TESTS ?= CameraRTSPTests CameraVideoTests LiveStreamingTests CameraAudioTests CameraPlaybackTests \
	OrlentisPlaybackTests CameraEventsTests CameraONVIFTests CameraLANSyncTests CameraProtectTests \
	CameraRhombusTests CameraCaptureTests CameraAutomationTests
tsan: bootstrap
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENTIS_SANITIZE=thread \
		-DORLENTIS_BUILD_BENCHMARKS=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	@scripts/tsan $(TSAN_DIR) $(TSAN_TESTS)

clean:
	rm -rf $(BUILD_DIR)
