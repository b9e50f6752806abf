# Shared by scripts/run, scripts/test and scripts/fuzz: installs the Debian
# packages the build needs (only those missing, quietly) and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libsqlite3-dev
  qt6-base-dev
  libxlsxwriter-dev
  libzip-dev libpugixml-dev
  libsodium-dev
  libicu-dev
  fonts-dejavu-core
  python3 python3-openpyxl
  poppler-utils qpdf
  xvfb xauth dbus at-spi2-core python3-gi gir1.2-atspi-2.0
  dpkg-dev desktop-file-utils appstream
  postgresql libpq-dev util-linux
)

install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {
  local dir="${1:-$ROOT/build}"
  shift || true
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
