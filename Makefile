# A short front for CMake. Every target installs the Debian packages it lacks.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 10
SOAK_MINUTES ?= 120
STRESS_RUNS ?= 20
CHURN_RUNS ?= 200

# $(call build,PRESET[,TARGET]) and $(call test,PRESET)
build = cmake --preset $(1) --log-level=WARNING >/dev/null && \
        cmake --build build/$(1) -j $(JOBS) $(if $(2),--target $(2))
test = ctest --test-dir build/$(1) -j $(JOBS) --output-on-failure --no-tests=error

.NOTPARALLEL:
.PHONY: build run test sanitize windows windows-stress example format format-check lint bench fuzz soak clean

build: setup-build
	$(call build,release)

run: setup-build
	$(call build,release,orvane_console)
	build/release/orvane_console

test: setup-test build
	$(call test,release)

sanitize: setup-test
	$(call build,asan)
	$(call test,asan)
	$(call build,tsan)
	$(call test,tsan)

windows: setup-windows
	scripts/windows-deps.sh
	$(call build,windows-x86)
	$(call build,windows-x64)
	$(call test,windows-x86)
	$(call test,windows-x64)
	scripts/example.sh windows-x86
	scripts/example.sh windows-x64

# Not part of CI: every Windows test program of both builds many times, several at once, and the
# socket churn test until it hangs or has passed often enough.
windows-stress: setup-windows
	scripts/windows-deps.sh
	$(call build,windows-x86)
	$(call build,windows-x64)
	scripts/windows-stress.sh $(STRESS_RUNS) $(CHURN_RUNS)

example: setup-test build
	scripts/example.sh release

format: setup-clang
	scripts/format.sh

format-check: setup-clang
	scripts/format.sh --check

lint: format-check build
	JOBS=$(JOBS) scripts/lint.sh

bench: setup-test build
	scripts/bench.sh

fuzz: setup-test setup-clang
	$(call build,fuzz)
	scripts/fuzz.sh $(FUZZ_SECONDS)

soak: setup-test
	$(call build,release,soak_tests)
	ORVANE_SOAK_MINUTES=$(SOAK_MINUTES) build/release/bin/soak_tests

clean:
	rm -rf build

setup-%:
	@scripts/setup.sh $*
