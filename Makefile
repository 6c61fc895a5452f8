# Korvane: the README's commands.
#   make run    install what is missing, build, start Korvane with korvane's
#               settings on build/home (made on first use)
#   make test   install what is missing, build, run every test (plain and sanitized)
#   make build  configure and build only; programs land in build/bin/
#   make install, make uninstall  PREFIX (/usr/local) and DESTDIR as usual
#   make deb    the Debian package (dpkg-buildpackage) in build/
#   make bench  Korvane's menu (shared and static) beside dialog --menu and a floor of empty
#               programs: times, memory, idle load, bytes (as root; BENCH_ARGS=--quick: short)
#   make fuzz   build the fuzz targets with clang and run each FUZZ_SECONDS
#   make pictures  the README's pictures (docs/*.svg) from the golden screens
#   make test-console  the programs on the Linux console of a virtual PC (QEMU),
#               VGA text and framebuffer, against the golden screens

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE  ?= cmake
CTEST  ?= ctest
HOME_DIR ?= build/home
# The korvane command make run starts (a test names its own build's).
KORVANE ?= build/bin/korvane
PREFIX ?= /usr/local
DESTDIR ?=

# Debian packages: what the programs need, what the Debian package's build
# needs, then the tests (GoogleTest, libvterm, more terminfo entries, the
# manual pages, the packaging tools), and clang for make fuzz alone.
RUN_PACKAGES = cmake g++ make pkg-config libncurses-dev
DEB_PACKAGES = $(RUN_PACKAGES) build-essential dpkg-dev debhelper
TEST_PACKAGES = $(DEB_PACKAGES) libgtest-dev libvterm-dev ncurses-term file man-db groff-base \
  lintian devscripts python3
FUZZ_PACKAGES = $(TEST_PACKAGES) clang libclang-rt-14-dev

# The fuzz targets of tests/fuzz/, each run this long; what they find new
# lands in build-fuzz/corpus/, a failing input in build-fuzz/findings/.
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?= keys launch itemfile itemtext editor command mouse render
FUZZ_CXX ?= clang++
FUZZ_FLAGS_keys = -dict=tests/fuzz/keys.dict -max_len=1600
FUZZ_FLAGS_launch = -max_len=512
FUZZ_FLAGS_itemfile = -max_len=5000
FUZZ_FLAGS_itemtext = -dict=tests/fuzz/itemtext.dict -max_len=4096
FUZZ_FLAGS_editor = -dict=tests/fuzz/editor.dict -max_len=512
FUZZ_FLAGS_command = -max_len=256
FUZZ_FLAGS_mouse = -dict=tests/fuzz/keys.dict -max_len=1024
FUZZ_FLAGS_render = -max_len=8200
# The README's pictures in docs/, drawn from these golden screens (and from
# every golden screen that already has a picture there).
PICTURES = shipped-main-menu shipped-kcsub1 shipped-kcsub2 shipped-kcsub3 help-main editor-cycle-1 editor-cycle-2 \
  editor-cycle-3 editor-cycle-4 editor-save-question error-3

.PHONY: all build test deps deps-run deps-deb deps-fuzz run clean install uninstall deb bench fuzz pictures test-console

all: build

deps:
	@sh scripts/deps.sh $(TEST_PACKAGES)

deps-run:
	@sh scripts/deps.sh $(RUN_PACKAGES)

deps-deb:
	@sh scripts/deps.sh $(DEB_PACKAGES)

deps-fuzz:
	@sh scripts/deps.sh $(FUZZ_PACKAGES)

build/CMakeCache.txt:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: build/CMakeCache.txt
	$(CMAKE) --build build -j$(JOBS)

# The tests are asked for, so that a build made without them gains them.
test: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKV_WERROR=ON
	$(MAKE) build
	cd build && $(CTEST) --output-on-failure -j$(JOBS) --timeout 300
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DBUILD_TESTING=ON -DKV_WERROR=ON
	$(CMAKE) --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST) --output-on-failure -j$(JOBS) --timeout 600

# Stripped programs; the korvane command finds them relative to itself.
install: build
	DESTDIR='$(DESTDIR)' $(CMAKE) --install build --prefix '$(PREFIX)' --strip

uninstall: build
	sh scripts/uninstall build '$(PREFIX)' '$(DESTDIR)'

# dpkg-buildpackage in a copy of the sources under build/.
deb: deps-deb
	JOBS=$(JOBS) sh scripts/deb build

# The first session as users have it: korvane makes the home on first use
# and switches its settings on.
run: deps-run
	$(MAKE) build
	sh $(KORVANE) --home $(HOME_DIR)

# Not part of `make test`: a boot takes half a minute and more.
test-console: build
	@sh scripts/deps.sh python3 qemu-system-x86 busybox-static cpio ncurses-base
	python3 tests/console_vm/console_check.py . build-console

# The bench measures the programs as the Debian package builds them (Debian's
# build flags, shared libraries) beside the same build linked statically.
BENCH_FLAGS = CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)"

bench:
	@sh scripts/deps.sh $(RUN_PACKAGES) dpkg-dev python3 dialog strace libvterm0
	$(BENCH_FLAGS) $(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF
	$(CMAKE) --build build-bench -j$(JOBS)
	$(BENCH_FLAGS) $(CMAKE) -S . -B build-bench-static -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DKV_STATIC=ON
	$(CMAKE) --build build-bench-static -j$(JOBS)
	python3 bench/menu_bench.py --build build-bench --static-build build-bench-static $(BENCH_ARGS)

build-fuzz/CMakeCache.txt:
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DKV_FUZZ=ON

fuzz: deps-fuzz
	@command -v $(FUZZ_CXX) >/dev/null || { echo "make fuzz needs $(FUZZ_CXX) (Debian: clang libclang-rt-14-dev)" >&2; exit 1; }
	$(MAKE) build-fuzz/CMakeCache.txt
	$(CMAKE) --build build-fuzz -j$(JOBS) --target $(FUZZ_TARGETS:%=fuzz_%)
	$(MAKE) $(FUZZ_TARGETS:%=fuzz-run-%)

# One target: the committed corpus seeds it, the run's finds go beside.
fuzz-run-%:
	@mkdir -p build-fuzz/corpus/$* build-fuzz/findings
	@echo "fuzz: $* for $(FUZZ_SECONDS) s, log in build-fuzz/fuzz-$*.log"
	@build-fuzz/tests/fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/findings/$*- $(FUZZ_FLAGS_$*) \
	  build-fuzz/corpus/$* tests/fuzz/corpus/$* >build-fuzz/fuzz-$*.log 2>&1; \
	  rc=$$?; grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|ERROR|SUMMARY|property broken' \
	    build-fuzz/fuzz-$*.log | sed 's/^/  $*: /'; \
	  [ $$rc -eq 0 ] || { tail -n 20 build-fuzz/fuzz-$*.log >&2; echo "fuzz: $* failed, input in build-fuzz/findings/" >&2; exit 1; }

clean:
	rm -rf build build-asan build-fuzz build-bench build-bench-static

pictures: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKV_WERROR=ON
	$(MAKE) build
	@mkdir -p docs
	@for name in $$( { echo $(PICTURES) | tr ' ' '\n'; ls docs/*.svg 2>/dev/null | sed 's|^docs/||; s|\.svg$$||'; } | sort -u); do \
	  build/tests/pictures/kv_golden_svg tests/golden/$$name.txt docs/$$name.svg || exit 1; \
	  echo "docs/$$name.svg"; \
	done
