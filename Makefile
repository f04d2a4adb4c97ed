# QM Maker: `make run` builds and starts the editor, `make test` builds and runs every test.
# Both install what is missing first (scripts/setup.sh).

BUILD_DIR := build
BUILD_TYPE ?= RelWithDebInfo
JOBS := $(shell nproc)

.PHONY: all setup build host frontend run test asan test-asan format format-check clean grant

all: build

setup:
	@scripts/setup.sh

frontend: setup
	npx vite build

host: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

run: build
	$(BUILD_DIR)/host/qm-maker

test: build
	npx svelte-kit sync
	npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings
	npx eslint --max-warnings 0 .
	$(MAKE) --no-print-directory format-check
	scripts/test-all.sh

# The host built with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan, embedding
# the front end of `make build`): `make test-asan` runs its own tests and the real-host e2e
# tests against it (scripts/test-asan.sh).
ASAN_DIR := build-asan
# Without the vptr check: WebKit and JavaScriptCore are built without type information and call
# the C++ library's shared_ptr code that this program holds too, where the check would take their
# objects for objects of the wrong type (seen in JSC::VM::~VM).
SANITIZE := -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer

asan: build
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_FRONTEND=OFF \
		-DQM_FRONTEND_DIR=$(CURDIR)/$(BUILD_DIR)/frontend \
		-DCMAKE_C_FLAGS="$(SANITIZE)" -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
		-DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

test-asan: asan
	scripts/test-asan.sh

# The host's permission grant as JSON for the front end's fake shell (a host test checks it).
grant: host
	$(BUILD_DIR)/host/context/qm-export-grant > frontend/shell/shell-grant.json

format:
	npx prettier --write --no-error-on-unmatched-pattern frontend host/e2e bench player scripts "*.{js,ts,json}"
	find host -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# What `make format` would change fails.
format-check:
	npx prettier --check --no-error-on-unmatched-pattern frontend host/e2e bench player scripts "*.{js,ts,json}" > /dev/null
	find host -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) .svelte-kit
