# The two entry points of the README, `make run` and `make test`, and `make package`.
BUILD ?= build
SAN_BUILD ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Warnings are errors where we build: `make test`, the sanitizer build and CI. A user's
# `make run` or `make package` keeps what the build folder has, and a new folder only warns.
WERROR ?=
# What `make build` builds: everything unless told (make run: the program and its sample).
TARGETS ?=

.PHONY: run test test-sanitize package deps deps-test configure build

run: TARGETS = tembrolia tembrolia_sample
run: deps build
	$(BUILD)/tembrolia $(ARGS)

# Every run ends with the cases it skipped and why (tools/test-skips); under CI=true any fails.
CTEST_RESULTS = --output-junit test-results.xml --test-output-size-passed 100000000

test: WERROR = ON
test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_RESULTS)
	./tools/test-skips $(BUILD)/test-results.xml

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEMBROLIA_SANITIZE=ON \
	    -DTEMBROLIA_WERROR=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_RESULTS)
	./tools/test-skips $(SAN_BUILD)/test-results.xml

# The Debian package build/tembrolia_<version>_<arch>.deb; desktop/check-package looks it over.
package: deps build
	cd $(BUILD) && cpack -G DEB

deps:
	@./tools/install-deps

deps-test:
	@./tools/install-deps --test

# Configures again when the folder is new, was configured for another build type, or does not
# treat warnings as asked.
configure:
	@test -f $(BUILD)/build.ninja && \
	    grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(BUILD)/CMakeCache.txt && \
	    { [ -z '$(WERROR)' ] || grep -qx 'TEMBROLIA_WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt; } || \
	    cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	        $(if $(WERROR),-DTEMBROLIA_WERROR=$(WERROR))

build: configure
	cmake --build $(BUILD) -j $(JOBS) $(if $(TARGETS),--target $(TARGETS))
