# Korvane: the README's commands.
#   make run    build, make build/home a home directory, start the loader on it
#   make test   install what is missing, build, run every test (plain and sanitized)
#   make build  configure and build only; programs land in build/bin/
#   make install, make uninstall  PREFIX (/usr/local) and DESTDIR as usual
#   make deb    a Debian package in build/
#   make pictures  the README's pictures (docs/*.svg) from the golden screens

JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE  ?= cmake
CTEST  ?= ctest
CPACK  ?= cpack
HOME_DIR ?= build/home
PREFIX ?= /usr/local
DESTDIR ?=

# Debian packages the build and the tests need, with a command that proves each.
DEB_PACKAGES = cmake g++ make pkg-config libgtest-dev libvterm-dev \
  dpkg-dev file lintian man-db groff-base
# The README's pictures in docs/, drawn from these golden screens (and from
# every golden screen that already has a picture there).
PICTURES = main-menu kcsub1 kcsub2 kcsub3 help-main editor-cycle-1 editor-cycle-2 \
  editor-cycle-3 editor-cycle-4 editor-save-question error-3

.PHONY: all build test deps run clean install uninstall deb pictures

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

# Stripped programs; the korvane command finds them relative to itself.
install: build
	DESTDIR='$(DESTDIR)' $(CMAKE) --install build --prefix '$(PREFIX)' --strip

uninstall: build
	sh scripts/uninstall build '$(PREFIX)' '$(DESTDIR)'

deb: build
	cd build && $(CPACK) -G DEB

run: build
	sh scripts/mkhome --link $(HOME_DIR)
	cd $(HOME_DIR) && ./KVLODER .

clean:
	rm -rf build build-asan

pictures: build
	@mkdir -p docs
	@for name in $$( { echo $(PICTURES) | tr ' ' '\n'; ls docs/*.svg 2>/dev/null | sed 's|^docs/||; s|\.svg$$||'; } | sort -u); do \
	  build/tests/pictures/kv_golden_svg tests/golden/$$name.txt docs/$$name.svg || exit 1; \
	  echo "docs/$$name.svg"; \
	done
