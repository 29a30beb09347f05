# Zembrix: one entry point for setting up, building, running and testing.
BUILD      ?= build
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
DIR        ?= run
ARGS       ?=
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

DEB_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libx11-dev libxtst-dev \
                libxcb1-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
                xvfb xauth xdg-utils x11-xkb-utils openbox clang libclang-rt-14-dev libfuzzer-14-dev \
                dpkg-dev file desktop-file-utils appstream man-db systemd \
                libwayland-dev libwayland-bin qt6-wayland sway dbus-daemon trayer clang-format \
                lirc lirc-compat-remotes mosquitto mosquitto-clients libmosquitto-dev xdotool gnome-shell zenity \
                libglib2.0-bin

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: format format-check deps configure build run test test-unit test-tsan fuzz bench clean install package

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

# A compiler cache, where one is installed, makes rebuilds in several trees cheap.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p $(DIR)
	tools/run-demo.sh $(BUILD) $(DIR) $(ARGS)

# The sanitizer runs first so that the full suite's summary closes the output.
test: build
	$(MAKE) format-check
	$(MAKE) test-tsan
	$(MAKE) fuzz-smoke
	cd $(BUILD) && xvfb-run -a -s "-noreset -screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS)

# The threaded core again under ThreadSanitizer (no GUI in this build).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBRIX_TSAN=ON -DZEMBRIX_GUI=OFF -DZEMBRIX_BENCH=OFF $(LAUNCHER)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan-suppressions.txt" ctest --output-on-failure -L core -j $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBRIX_FUZZ=ON -DZEMBRIX_GUI=OFF $(LAUNCHER)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz
	tools/fuzz-smoke.sh $(FUZZ_BUILD)

# Into PREFIX (/usr/local unless given); DESTDIR is honoured for staging.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD) (zembrix_<version>_<arch>.deb); tools/check-deb-install.sh tries it
# on a clean Debian 12 root.
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	tools/run-benchmarks.sh $(BUILD)

# The whole tree keeps .clang-format; `make format` applies it.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')
format-check:
	@clang-format --dry-run --Werror $(SOURCES) && echo "Format: every source keeps .clang-format"

format:
	clang-format -i $(SOURCES)

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
