#!/usr/bin/env bash
# One entry point: ./run.sh [deps|build|test|asan|demo|bench-script|bench-xsd|bench-xml|bench-db|bench-host]
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build, the tests and the benchmarks need.
PACKAGES=(
  cmake ninja-build g++ clang pkg-config
  libxml2-dev libxml2-utils libxmlsec1-dev libxmlsec1-openssl xmlsec1 libssl-dev
  libpcre2-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  fp-compiler lua5.4
)

JOBS=${QUORVIX_JOBS:-$(nproc)}
WERROR=${QUORVIX_WERROR:-ON}

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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

configure_and_build() {  # <dir> [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUORVIX_WERROR="$WERROR" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

build() {
  deps
  configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

run_tests() {  # <dir>
  ctest --test-dir "$1" --output-on-failure -j "$JOBS"
}

cmd=${1:-build}
case "$cmd" in
  deps) deps ;;
  build) build ;;
  test) build; run_tests build ;;
  asan)
    deps
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_SANITIZE=ON -DQUORVIX_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    ;;
  demo)
    build
    if [ -x build/tools/quorvix/quorvix ] && [ -f examples/demo.sh ]; then
      bash examples/demo.sh build/tools/quorvix/quorvix
    else
      echo "The demo converts examples/ (TX2 input, schema, mapping file and scripts) to an NFS-e XML"
      echo "document with the quorvix command-line host; the host is not built yet."
    fi
    ;;
  bench-script) build; bash bench/script/run.sh build; build/bench/script/member_calls ;;
  bench-xsd) build; build/bench/xsd/xsd_bench; build/bench/xsd/convert_bench ;;
  bench-xml) build; bash bench/xml/run.sh build ;;
  bench-db) build; build/bench/db/db_bench ;;
  bench-host) build; build/bench/host/converter_bench ;;
  *) echo "usage: $0 [deps|build|test|asan|demo|bench-script|bench-xsd|bench-xml|bench-db|bench-host]" >&2; exit 2 ;;
esac
