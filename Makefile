# Kalvira: `make run` and `make test` do all the set-up on a fresh Debian machine.
# What `make run` needs (the command and its libraries); the rest is for the window, the Python
# module, the tests, the documents and the example on real data.
RUN_PACKAGES := build-essential cmake pkg-config libgtest-dev libgmock-dev libcli11-dev libtbb-dev libgmp-dev \
            libeigen3-dev libstb-dev libnauty2-dev libflint-dev libtiff-dev libnifti2-dev zlib1g-dev
PACKAGES := $(RUN_PACKAGES) \
            ghostscript qt6-base-dev libbenchmark-dev \
            texlive-latex-base poppler-utils qt6-svg-dev \
            pybind11-dev python3-dev python3-numpy python3-pytest \
            python3-skimage python3-sklearn python3-matplotlib python3-opencv python3-sympy \
            python3-venv python3-setuptools python3-pip dpkg-dev libopenmpi-dev openmpi-bin \
            xvfb xauth \
            clang libclang-rt-14-dev clang-format
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
RUN_DIR ?= $(CURDIR)/output
PREFIX ?= $(HOME)/.local

.PHONY: deps deps-run build build-asan run test test-dev test-asan format-check gui screenshots bench fuzz \
        format clean install package package-test

# Installs the packages of $(1) that are missing.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q "install ok installed" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

deps-run:
	$(call install_missing,$(RUN_PACKAGES))

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# Only the command: the window, the module and the tests are built by `make build` and `make test`.
run: deps-run
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target kalvira
	./scripts/run-example.sh build/dev/kalvira "$(RUN_DIR)"

# The programs and the Python module under PREFIX (default ~/.local), from a release build.
install: deps
	cmake --preset install -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build --preset install -j $(JOBS)
	cmake --install build/install
	@/usr/bin/python3 scripts/python-site.py --check "$(PREFIX)"

# A Debian package of the programs, the module and the documents: build/package/kalvira_*.deb.
package: deps
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack
	@ls build/package/*.deb

# Installs the package, runs it, removes it (needs root or sudo; not part of `make test`).
package-test: package
	./tests/install/package.sh build/package/kalvira_*.deb

test: format-check test-dev test-asan

test-dev: build
	ctest --preset dev -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

gui: build
	./build/dev/src/ui/kalvira-gui

# The pictures of the windows in docs/, at 1x and 1.5x font, on a virtual 1600x1000 screen.
screenshots: build
	xvfb-run -a -s "-screen 0 1600x1000x24" ./build/dev/src/ui/kalvira-gui-screenshots docs
	xvfb-run -a -s "-screen 0 1600x1000x24" ./build/dev/src/ui/kalvira-gui-screenshots docs 1.5

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	./bench/run-benchmarks.sh build/release
	./bench/tables.sh build/release/kalvira

# libFuzzer on every reader, FUZZ_SECONDS (default 180) per target; findings in build/fuzz/artifacts.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	./scripts/fuzz.sh build/fuzz

# The C++ sources as .clang-format lays them out: `make format` rewrites them, `make test` checks.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench python -name '*.cpp' -o -name '*.h')

format:
	clang-format -i $(SOURCES)

format-check: deps
	clang-format --dry-run -Werror $(SOURCES)

clean:
	rm -rf build
