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
            tmux
CLANG_PACKAGES := clang
FUZZ_PACKAGES := $(CLANG_PACKAGES) libclang-rt-14-dev
BENCH_PACKAGES := lua5.4 time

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

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_DIR) && ZEL_GC_STRESS=1 ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -R '^script/'

# The whole suite built by clang; a warning of clang's fails the build.
test-clang: deps
	$(call install_missing,$(CLANG_PACKAGES))
	CXX=clang++ CC=clang cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror
	cmake --build $(CLANG_DIR) -j $(JOBS)
	cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite with a collection (and a move of every live buffer) at
# every safe point; the traced-equality run, which runs every script twice
# more, takes too long so and is left to `make test`.
test-stress: build
	cd $(RELEASE_DIR) && ZEL_GC_STRESS=1 ctest --output-on-failure -j $(JOBS) -E '^py/test_traced_matches$$'


# The interpreter built without its fronts (every call, block and branch
# goes the general way): the script tests against it, then generated
# programs run through both builds, their outputs, reports and statuses compared.
test-fronts-off: build
	cmake -S . -B $(FRONTS_OFF_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_FRONTS=OFF
	cmake --build $(FRONTS_OFF_DIR) -j $(JOBS) --target zel
	cd $(FRONTS_OFF_DIR) && ctest --output-on-failure -j $(JOBS) -R '^script/'
	python3 tests/py/fronts_off_matches.py $(RELEASE_DIR)/zel $(FRONTS_OFF_DIR)/zel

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
	python3 bench/vector_bench.py $(RELEASE_DIR)
	python3 bench/parse_bench.py --zel $(RELEASE_DIR)/zel --runs $(BENCH_RUNS)
	python3 bench/startup_bench.py $(RELEASE_DIR)

clean:
	rm -rf build
