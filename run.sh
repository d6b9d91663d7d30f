#!/usr/bin/env bash
# One entry point: ./run.sh [deps|build|test|asan|tsan|demo|package|bench-script|bench-xsd|bench-xml|bench-db|bench-host|bench-datasets]
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages building the library and the CLI needs (all the demo installs).
BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libxml2-dev libxmlsec1-dev libxmlsec1-openssl libssl-dev libpcre2-dev
)
# Added by the tests and the benchmarks.
TEST_PACKAGES=(
  clang libxml2-utils xmlsec1 python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fp-compiler lua5.4
)

JOBS=${QUORVIX_JOBS:-$(nproc)}
WERROR=${QUORVIX_WERROR:-ON}
# Debug information of the test builds: full by default; CI asks for line tables only (-g1), which
# keeps file and line in sanitizer reports and costs less to compile.
DEBUG_INFO=${QUORVIX_DEBUG_INFO:--g}

install_packages() {  # <package...>
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

deps() { install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; }

configure_and_build() {  # <dir> [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUORVIX_WERROR="$WERROR" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

build() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=ON -DQUORVIX_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $DEBUG_INFO"
}

run_tests() {  # <dir>
  ctest --test-dir "$1" --output-on-failure -j "$JOBS"
}

# A quiet build of the given targets: a progress line per step, the log on failure.
quiet_build() {  # <dir> <log> <target...> -- [cmake args...]
  local dir=$1 log=$2; shift 2
  local targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  mkdir -p "$dir"
  echo "-- configuring ($dir)"
  if ! cmake -S . -B "$dir" -G Ninja -DQUORVIX_WERROR="$WERROR" "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2; echo "configuration failed; the whole log is $log" >&2; exit 1
  fi
  echo "-- building ${targets[*]} (log: $log)"
  if ! cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2; echo "build failed; the whole log is $log" >&2; exit 1
  fi
}

demo() {
  echo "-- checking the build packages"
  install_packages "${BUILD_PACKAGES[@]}"
  quiet_build build build/demo-build.log quorvix quorvix_events -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=OFF -DQUORVIX_BENCH=OFF
  echo "-- running the demo"
  bash examples/demo.sh build/tools/quorvix/quorvix
}

package() {
  echo "-- checking the build packages"
  install_packages "${BUILD_PACKAGES[@]}"
  quiet_build build-package build-package/build.log quorvix quorvix_events quorvix_man -- -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=OFF -DQUORVIX_BENCH=OFF
  echo "-- packing"
  (cd build-package && cpack -G DEB >>build.log 2>&1) || { tail -n 40 build-package/build.log >&2; exit 1; }
  ls build-package/*.deb
}

bench_datasets() {
  build
  if [ -x build/bench/datasets/datasets_bench ]; then
    build/bench/datasets/datasets_bench
  else
    echo "build/bench/datasets/datasets_bench is not built yet: no dataset benchmarks in this tree." >&2
    exit 1
  fi
}

cmd=${1:-build}
case "$cmd" in
  deps) deps ;;
  build) build ;;
  test) build; run_tests build ;;
  asan)
    deps
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_SANITIZE=ON -DQUORVIX_BENCH=OFF \
      -DQUORVIX_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 $DEBUG_INFO"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    ;;
  tsan)
    # The suites whose tests run objects, executors and validations on
    # several threads at once, under ThreadSanitizer.
    deps
    tsan_tests=(automation_tests host_tests script_engine_tests script_imports_tests xml_tests rtl_classes_tests
                com_tests errors_tests)
    cmake -S . -B build-tsan -G Ninja -DQUORVIX_WERROR="$WERROR" -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_TSAN=ON \
      -DQUORVIX_BENCH=OFF -DQUORVIX_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 $DEBUG_INFO" >/dev/null
    cmake --build build-tsan -j "$JOBS" --target "${tsan_tests[@]}"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
    ;;
  demo) demo ;;
  package) package ;;
  bench-script) build; bash bench/script/run.sh build; build/bench/script/member_calls ;;
  bench-xsd) build; build/bench/xsd/xsd_bench; build/bench/xsd/convert_bench ;;
  bench-xml) build; bash bench/xml/run.sh build ;;
  bench-db) build; build/bench/db/db_bench ;;
  bench-host)
    # Only what the table runs: the benchmark, the CLI and the script runner.
    deps
    quiet_build build build/bench-host-build.log converter_bench -- \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_TESTS=ON -DQUORVIX_BENCH=ON
    build/bench/host/converter_bench
    ;;
  bench-datasets) bench_datasets ;;
  *) echo "usage: $0 [deps|build|test|asan|tsan|demo|package|bench-script|bench-xsd|bench-xml|bench-db|bench-host|bench-datasets]" >&2; exit 2 ;;
esac
