# The front door: `make run` and `make test` install what is missing,
# configure, build and then run the console or the whole test suite.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
ARGS ?=
BENCH_RUNS ?= 5

# Debian packages the build and the tests need.
PACKAGES := cmake ninja-build g++ make python3 python3-pexpect libgtest-dev libgmock-dev libcurl4-openssl-dev \
            libbenchmark-dev unicode-data \
            libssl-dev python3-pefile \
            tmux python3-pyte \
            libpng-dev libturbojpeg0-dev libgif-dev libtiff-dev pkg-config python3-pil
CLANG_PACKAGES := clang
FUZZ_PACKAGES := $(CLANG_PACKAGES) libclang-rt-14-dev
BENCH_PACKAGES := lua5.4 time python3-pil cpp

# Debian's python3, beside the python3-* packages above; a python3 first on
# PATH may be a version manager's shim, slow to start and without them.
PYTHON := $(shell [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)

# The stages that rerun tests a stage before has run in the same build (the
# stress passes, the clang build's scripts) run every SAMPLE-th of them, from
# an offset the commit picks, so that successive commits cover them all.
# SAMPLE=1 runs them all.
SAMPLE ?= 3
SAMPLE_FROM := $(shell h=$$(git rev-parse --short=7 HEAD 2>/dev/null || echo 0); echo $$(( 0x$$h % $(SAMPLE) + 1 )))
SAMPLED := -I $(SAMPLE_FROM),,$(SAMPLE)

RELEASE_DIR := build/release
ASAN_DIR := build/asan
CLANG_DIR := build/clang
FUZZ_DIR := build/fuzz
FRONTS_OFF_DIR := build/fronts-off

.PHONY: run test test-asan test-clang test-stress test-fronts-off fuzz bench deps build clean

# Installs whatever of the listed packages is missing (needs root; skipped when all are present).
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" != 0 ]; then echo "run as root to install:$$missing" >&2; exit 1; fi; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing >/dev/null; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	./$(RELEASE_DIR)/zel $(ARGS)

test: build
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

# The sanitizer build makes only what its tests run. Every test runs once;
# then a sample of the scripts again with a collection at every safe point
# (`make test-stress` runs them all so in the release build).
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS) --target zel zel_unit_tests
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	@echo "stress sample: one script in $(SAMPLE), from test number $(SAMPLE_FROM) on"
	cd $(ASAN_DIR) && ZEL_GC_STRESS=1 ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -R '^script/' $(SAMPLED)

# Everything built by clang, where a warning of clang's fails the build; the
# unit tests and a sample of the scripts run (all of them ran in the release
# build, compiled from the same sources).
test-clang: deps
	$(call install_missing,$(CLANG_PACKAGES))
	CXX=clang++ CC=clang cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror
	cmake --build $(CLANG_DIR) -j $(JOBS)
	cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS) -E '^(script|py)/'
	@echo "script sample: one script in $(SAMPLE), from test number $(SAMPLE_FROM) on"
	cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS) -R '^script/' $(SAMPLED)

# With a collection (and a move of every live buffer) at every safe point
# that follows an allocation: every script, and a sample of the Python
# checks that run zel, at every tenth such point (each check starts zel many
# times; the unit tests do not start it, so stress changes nothing for
# them). The
# traced-equality run, which runs every script twice more, takes too long so
# and is left to `make test`.
test-stress: build
	cd $(RELEASE_DIR) && ZEL_GC_STRESS=1 ctest --output-on-failure -j $(JOBS) -R '^script/'
	@echo "stress sample: one Python check in $(SAMPLE), from test number $(SAMPLE_FROM) on, collecting at every 10th safe point"
	cd $(RELEASE_DIR) && ZEL_GC_STRESS=10 ctest --output-on-failure -j $(JOBS) -R '^py/' -E '^py/generators/test_traced_matches$$' $(SAMPLED)

# The interpreter built without its fronts (every call, block and branch
# goes the general way): the script tests against it, then generated
# programs run through both builds, their outputs, reports and statuses compared.
test-fronts-off: build
	cmake -S . -B $(FRONTS_OFF_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_FRONTS=OFF
	cmake --build $(FRONTS_OFF_DIR) -j $(JOBS) --target zel
	cd $(FRONTS_OFF_DIR) && ctest --output-on-failure -j $(JOBS) -R '^script/'
	PYTHONPATH=tests/py/support $(PYTHON) tests/py/generators/fronts_off_matches.py $(RELEASE_DIR)/zel $(FRONTS_OFF_DIR)/zel

fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	CXX=clang++ CC=clang cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# The Google Benchmark programs, then the same small programs timed in Zel, Python and Lua.
bench: build
	$(call install_missing,$(BENCH_PACKAGES))
	@for b in $(RELEASE_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true
	python3 bench/run_lang_bench.py --zel $(RELEASE_DIR)/zel --runs $(BENCH_RUNS)
	python3 bench/deflate_bench.py $(RELEASE_DIR)
	python3 bench/checksum_bench.py $(RELEASE_DIR)
	python3 bench/map_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/codecs_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/vector_bench.py $(RELEASE_DIR)
	python3 bench/parse_bench.py --zel $(RELEASE_DIR)/zel --runs $(BENCH_RUNS)
	python3 bench/core_library_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/url_reactivity_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/preprocessor_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/tracing_tools_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/startup_bench.py $(RELEASE_DIR)
	$(PYTHON) bench/image_bench.py --zel $(RELEASE_DIR)/zel
	$(PYTHON) bench/image_codecs_bench.py --zel $(RELEASE_DIR)/zel
	python3 bench/console_tools_bench.py --zel $(RELEASE_DIR)/zel
	$(PYTHON) bench/terminal_frames_bench.py $(RELEASE_DIR)

clean:
	rm -rf build
