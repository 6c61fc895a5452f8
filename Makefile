# Korvane: the README's commands.
#   make run    build, make build/home a home directory, start the loader on it
#   make test   install what is missing, build, run every test (plain and sanitized)
#   make build  configure and build only; programs land in build/bin/
#   make bench  Korvane's menu beside dialog --menu: times, idle load (BENCH_ARGS=--quick: short)

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE  ?= cmake
CTEST  ?= ctest
HOME_DIR ?= build/home

# Debian packages the build and the tests need, with a command that proves each.
DEB_PACKAGES = cmake g++ make pkg-config libgtest-dev libvterm-dev
.PHONY: all build test deps run clean bench

all: build

deps:
	@sh scripts/deps.sh $(DEB_PACKAGES)

build/CMakeCache.txt:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: build/CMakeCache.txt
	$(CMAKE) --build build -j$(JOBS)

build-asan/CMakeCache.txt:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON

test: deps
	$(MAKE) build
	cd build && $(CTEST) --output-on-failure -j$(JOBS) --timeout 300
	$(MAKE) build-asan/CMakeCache.txt
	$(CMAKE) --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST) --output-on-failure -j$(JOBS) --timeout 600

run: build
	sh scripts/mkhome $(HOME_DIR)
	cd $(HOME_DIR) && ./KVLODER .

bench: build
	python3 bench/menu_bench.py $(BENCH_ARGS)

clean:
	rm -rf build build-asan
