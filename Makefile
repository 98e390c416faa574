# The public interface of the repository: build, test, example (and bench, fuzz).
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: build test example example-plinian example-posterior example-hazard bench bench-against fuzz deps configure clean

deps:
	bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DVULMAR_SANITIZE=ON -DVULMAR_BENCH=OFF

# No leak checks under the sanitizers: the program keeps its points and wind until it exits, and
# tests that read inputs again and again leave those blocks behind, which LeakSanitizer counts
# as leaks although nothing is lost. The fuzzers, which free what each input allocates, do check
# leaks. An allocation too large to satisfy returns null,
# as it does in the product, so that its message can be tested. A report ends the program with
# status 86, which no run has otherwise, so that a test expecting 0 or 1 fails on it.
SAN_ASAN_OPTIONS = detect_leaks=0:allocator_may_return_null=1:exitcode=86
SAN_UBSAN_OPTIONS = print_stacktrace=1:exitcode=86

# Every test, then every test again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# a short run of each fuzzer.
test: deps build $(SAN_BUILD)/CMakeCache.txt
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=$(SAN_ASAN_OPTIONS) UBSAN_OPTIONS=$(SAN_UBSAN_OPTIONS) ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_SECONDS=15

# The example with its report and the report's pictures (examples/report/report.html).
example: deps build
	cd examples && ../$(BUILD)/vulmar --report report config.txt points.txt wind.txt
	MPLBACKEND=Agg /usr/bin/python3 scripts/report_pictures.py examples/report

# A hazard of the example's volcano: 1000 runs drawn in the search box (examples/hazard/hazard.html).
HAZARD_GRID = 470000,540000,4150000,4220000,500
example-hazard: deps build
	cd examples && VULMAR_SEED=1 ../$(BUILD)/vulmar --hazard hazard --grid $(HAZARD_GRID) config.txt points.txt wind.txt
	MPLBACKEND=Agg /usr/bin/python3 scripts/hazard_pictures.py examples/hazard

# The Plinian example (examples/plinian), some 45 s on one core.
example-plinian: deps build
	cd examples/plinian && ../../$(BUILD)/vulmar config.txt points.txt wind.txt

# The Plinian example's posterior with its pictures (examples/plinian/posterior/posterior.html),
# its configuration followed by posterior.txt; some 2 minutes on 4 cores.
example-posterior: deps build
	cd examples/plinian && cat config.txt posterior.txt > posterior_config.txt && \
	  VULMAR_SEED=1 ../../$(BUILD)/vulmar --posterior posterior posterior_config.txt points.txt wind.txt > posterior_out.txt
	MPLBACKEND=Agg /usr/bin/python3 scripts/posterior_pictures.py examples/plinian/posterior

# The build that the program's runs are measured against by bench/runs_side_by_side.py, built
# in a temporary clone of this repository; empty (the default): this build alone.
AGAINST ?=
# What `make bench-against` builds and measures one search against: the last commit before the
# searches went side by side.
AGAINST_COMMIT ?= a398784

# The build that the maps are measured against by bench/maps_side_by_side.py, built in a temporary
# clone; empty (the default): this build alone, whose maps in process are still set against the
# direct sum. 017a9ca is the last commit whose maps were the direct sum of one exp per cell and
# node: make bench MAPS_AGAINST=017a9ca.
MAPS_AGAINST ?=

bench: deps build
	$(BUILD)/vulmar_bench
	$(BUILD)/vulmar_whole_run_bench
	python3 bench/maps_side_by_side.py $(BUILD)/vulmar --against=$(MAPS_AGAINST)
	python3 bench/hazard_throughput.py
	python3 bench/runs_side_by_side.py $(BUILD)/vulmar --against=$(AGAINST)
	python3 bench/start_up.py $(BUILD)/vulmar
	python3 bench/posterior_ceiling.py
	python3 bench/posterior_calibration.py
	if [ -x $(BUILD)/vulmar-mpi ]; then OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 python3 bench/ranks_vs_threads.py; fi
	if [ -x $(BUILD)/vulmar-mpi ]; then OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 python3 bench/hazard_ranks.py; fi

# One search on every core against the build of AGAINST_COMMIT, made in a temporary clone.
bench-against: deps build
	python3 bench/runs_side_by_side.py $(BUILD)/vulmar --against=$(AGAINST_COMMIT) --only=one

fuzz:
	JOBS=$(JOBS) bash fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz
