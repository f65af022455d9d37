#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, checks the include layering,
# builds everything and runs all tests. SANITIZE=asan or SANITIZE=tsan builds into its own folder with that
# sanitizer; LABEL=fast skips the tests labelled slow.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${need[@]}"
fi

# The layering check (and its own test) before anything is built.
python3 scripts/check_layers.py
python3 scripts/check_layers_test.py -q

jobs=$(nproc)
dir=build
flags=()
case "${SANITIZE:-}" in
  "") ;;
  asan) dir=build-asan; flags+=(-DVORN_ASAN=ON -DVORN_BENCH=OFF) ;;
  tsan) dir=build-tsan; flags+=(-DVORN_TSAN=ON -DVORN_BENCH=OFF) ;;
  *) echo "SANITIZE must be asan or tsan" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" "${flags[@]}"
cmake --build "$dir" -j "$jobs"
label=()
[ "${LABEL:-}" = fast ] && label=(-LE slow)
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${label[@]}"
