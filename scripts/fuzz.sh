#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/, clang with ASan + UBSan) into
# build-fuzz and runs each for FUZZ_SECONDS (default 60) from its seed
# corpus, as many at once as there are cores. Fails when any harness finds
# a crash, a leak, an out-of-memory or a timeout; the input that did it is
# kept in build-fuzz/artifacts/<harness>/. Installs clang and the fuzzer
# runtime when a fresh Debian machine lacks them.
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh            all harnesses, longer
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh serial_fuzz   one harness
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
install() {
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$@"
}

need=()
for pkg in cmake make clang; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
[ ${#need[@]} -gt 0 ] && install "${need[@]}"
# The fuzzer runtime is a package of its own on Debian (libclang-rt-<major>-dev).
runtime="$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a"
if [ ! -f "$runtime" ]; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  install "libclang-rt-${major}-dev"
fi

dir=build-fuzz
cmake -S . -B "$dir" -DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$(nproc)"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi

run() {
  local name=$1
  local work="$dir/corpus/$name" artifacts="$dir/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  # New inputs go to the first (work) folder; the seeds in the tree stay as they are.
  if "$dir/fuzz/$name" "$work" "${seeds[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=30 -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts" \
      >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -a -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/$name.log" || echo done)"
  else
    echo "fuzz: $name FAILED (log $dir/$name.log, input in $artifacts)" >&2
    grep -aE 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$dir/$name.log" | head -20 >&2 || true
    return 1
  fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs=$(nproc)
failed=0
running=0
for name in "${harnesses[@]}"; do
  if [ ! -x "$dir/fuzz/$name" ]; then
    echo "fuzz: no harness $name" >&2
    failed=1
    continue
  fi
  run "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] && echo "fuzz: every harness ran ${seconds}s without a finding"
exit "$failed"
