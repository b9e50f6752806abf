#!/usr/bin/env bash
# scripts/run and scripts/test on a machine where nothing is installed yet,
# with apt, dpkg-query, cmake and ctest stood in for (nothing is installed
# or built): what each asks apt to install, that apt's own output reaches
# the terminal, and how each configures and builds. Then a real configure of
# a program-only build, in a scratch folder, with GoogleTest and SQLite out
# of reach.
set -euo pipefail
SOURCE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WORK/tree/scripts" "$WORK/tree/build/bin" "$WORK/stubs" "$WORK/home"
cp "$SOURCE/scripts/setup.sh" "$SOURCE/scripts/run" "$SOURCE/scripts/test" "$WORK/tree/scripts/"
LOG="$WORK/calls"
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$WORK/stubs/$1"
  chmod +x "$WORK/stubs/$1"
}
stub dpkg-query 'exit 1'  # nothing is installed
stub apt-get 'echo "apt-get $*" >>"'"$LOG"'"; echo "Unpacking, 50% done"'
stub sudo 'exec "$@"'
stub cmake 'echo "cmake $*" >>"'"$LOG"'"'
stub ctest 'echo "ctest $*" >>"'"$LOG"'"'
stub xdg-user-dir 'exit 1'
for exe in ordavo ordavo-box; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$exe" "$LOG" >"$WORK/tree/build/bin/$exe"
  chmod +x "$WORK/tree/build/bin/$exe"
done

run() {
  : >"$LOG"
  env PATH="$WORK/stubs:$PATH" HOME="$WORK/home" ORDAVO_MASTER_ADMIN_PASSWORD=x DISPLAY=:0 \
    "$WORK/tree/scripts/$1" </dev/null >"$WORK/out" 2>&1 || { cat "$WORK/out" >&2; fail "scripts/$1 stopped"; }
  INSTALLED=" $(grep '^apt-get install' "$LOG" | sed 's/^apt-get install//') "
}
has() { [[ "$INSTALLED" == *" $1 "* ]]; }

# scripts/run: what building and running need, and nothing else.
run run
grep -q "Unpacking, 50% done" "$WORK/out" || fail "scripts/run hides apt's progress"
! grep -q -- '-qq' "$LOG" || fail "scripts/run asks apt to be quiet"
for p in cmake ninja-build g++ qt6-base-dev libxlsxwriter-dev libzip-dev libpugixml-dev libsodium-dev libicu-dev \
         libpq-dev libcups2-dev zlib1g-dev libzint-dev; do
  has "$p" || fail "scripts/run does not install $p"
done
for p in postgresql cups at-spi2-core dbus xvfb xauth libbenchmark-dev libgtest-dev libgmock-dev libsqlite3-dev \
         poppler-utils qpdf zbar-tools python3-openpyxl gir1.2-atspi-2.0; do
  ! has "$p" || fail "scripts/run installs $p, which only the tests need"
done
grep -q "^cmake .*-DBUILD_TESTING=OFF.*-DORDAVO_BENCH=OFF" "$LOG" || fail "scripts/run configures the tests without their libraries"
grep -q "^cmake --build .* --target ordavo ordavo-box" "$LOG" || fail "scripts/run builds more than the program"
grep -q "^ordavo" "$LOG" || fail "scripts/run does not start the program"

# scripts/test: everything, the tests and benchmarks on.
run test
grep -q "Unpacking, 50% done" "$WORK/out" || fail "scripts/test hides apt's progress"
for p in qt6-base-dev libpq-dev postgresql cups at-spi2-core dbus xvfb libgtest-dev libgmock-dev libsqlite3-dev poppler-utils \
         python3-openpyxl dpkg-dev libzint-dev zbar-tools; do
  has "$p" || fail "scripts/test does not install $p"
done
grep -q "^cmake .*-DBUILD_TESTING=ON.*-DORDAVO_BENCH=ON" "$LOG" || fail "scripts/test leaves the tests out"
grep -q "^ctest" "$LOG" || fail "scripts/test runs no test"

# A program-only build configures without GoogleTest and SQLite, and does
# not look for them.
cmake -S "$SOURCE" -B "$WORK/build" -G Ninja -DBUILD_TESTING=OFF -DORDAVO_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >"$WORK/configure.log" 2>&1 ||
  { cat "$WORK/configure.log" >&2; fail "a build without the tests' libraries does not configure"; }
grep -q "ordavo" "$WORK/build/build.ninja" || fail "the program-only build has no program"
! grep -q "ordavo-bench\|outbox_test" "$WORK/build/build.ninja" || fail "the program-only build holds tests or benchmarks"
echo "scripts ok"
