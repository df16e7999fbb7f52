# Thin wrapper over CMake. `make run` builds the program and runs the shipped example;
# `make test` builds and runs every test, once plainly and once under ASan/UBSan, and gives
# each libFuzzer target of tests/fuzz a short smoke run (clang build in build-fuzz). Its three
# builds treat warnings as errors (CI runs it); `make build` and `make run` do so only with
# WERROR=ON, so that a compiler newer than the pinned ones cannot stop a user's build.
# `make bench` times the program against its linear algebra (bench/run.sh; not part of the tests).
PACKAGES := cmake g++ make libopenblas-serial-dev libgtest-dev gfortran valgrind clang-14 libclang-rt-14-dev
BENCH_PACKAGES := hyperfine gnuplot-nox linux-perf time
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/lamellar_conical
WERROR ?= OFF

.PHONY: deps build fuzz-build run test bench clean

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q $$missing; \
	fi

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEXINT_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

fuzz-build: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVEXINT_FUZZ=ON -DVEXINT_TESTS=OFF -DVEXINT_WERROR=$(WERROR)
	cmake --build build-fuzz -j $(JOBS)

run: build
	cd $(EXAMPLE) && $(CURDIR)/build/vexint </dev/null; status=$$?; echo "exit status $$status"; [ $$status -eq 1 ]

# The setting passes to the prerequisites: build and fuzz-build are strict here too.
test: WERROR = ON
test: build fuzz-build
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXINT_SANITIZE=ON -DVEXINT_WERROR=$(WERROR)
	cmake --build build-sanitize -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)
	cd build-fuzz && ctest --output-on-failure -j $(JOBS)

bench:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	bench/run.sh

clean:
	rm -rf build build-sanitize build-fuzz
