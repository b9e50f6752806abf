# Shared by scripts/run, scripts/test, scripts/package and scripts/fuzz:
# installs the Debian packages that are missing (apt's progress shown) and
# builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the program needs.
RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev
  qt6-base-dev
  libxlsxwriter-dev
  libzip-dev libpugixml-dev
  libsodium-dev
  libicu-dev
  libpq-dev
  libzint-dev
  libcups2-dev
  fonts-dejavu-core
)

# What the tests and benchmarks need besides: their libraries, the tools
# they read the program's files with, a virtual display and accessibility
# bus, the package's checks, and a PostgreSQL server of their own.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libsqlite3-dev
  python3 python3-openpyxl
  poppler-utils qpdf zbar-tools
  xvfb xauth dbus at-spi2-core python3-gi gir1.2-atspi-2.0
  dpkg-dev desktop-file-utils appstream
  postgresql util-linux
  cups cups-client
)

# Of those, what CMake looks for when the tests and benchmarks are built.
TEST_BUILD_PACKAGES=(libgtest-dev libgmock-dev libsqlite3-dev)

# What making the Debian package needs besides building (dpkg-shlibdeps).
PACKAGE_PACKAGES=(dpkg-dev)

# Prints the packages of "$@" that are not installed.
missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

install_packages() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The CMake options of a build that only runs the program, one a line:
# without the tests' libraries the tests and benchmarks are left out (the
# configuration would fail without them); with them, the build folder keeps
# what it was configured with.
program_build_options() {
  if [ -n "$(missing_packages "${TEST_BUILD_PACKAGES[@]}")" ]; then
    printf '%s\n' -DBUILD_TESTING=OFF -DORDAVO_BENCH=OFF
  fi
}

# configure DIR [CMAKE OPTION...]
configure() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build DIR [CMAKE OPTION...]: configures and builds everything.
build() {
  local dir="${1:-$ROOT/build}"
  shift || true
  configure "$dir" "$@"
  cmake --build "$dir" -j "$(nproc)"
}
