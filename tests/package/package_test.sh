#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a temporary
# folder, validates its desktop entry and AppStream metadata, and starts the
# unpacked program once, offscreen, on a fresh home folder.
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; fail "cpack could not make the package"; }
DEB="$(ls "$WORK"/out/ordavo_*.deb)"
INFO="$(dpkg-deb --info "$DEB")"
grep -q "Depends:.*libqt6widgets6" <<<"$INFO" || fail "the package names no Qt dependency"
dpkg-deb -x "$DEB" "$WORK/root"
ROOT="$WORK/root/usr"

for f in bin/ordavo bin/ordavo-box \
         share/applications/org.ordavo.Ordavo.desktop \
         share/metainfo/org.ordavo.Ordavo.metainfo.xml \
         share/icons/hicolor/256x256/apps/org.ordavo.Ordavo.png \
         share/ordavo/velmora.jpg share/ordavo/tessar.png \
         share/ordavo/fonts/Noto_Sans_Arabic/OFL.txt \
         share/ordavo/fonts/Noto_Sans_Arabic/static/NotoSansArabic-Regular.ttf; do
  [ -f "$ROOT/$f" ] || fail "the package lacks $f"
done
grep -q '^Name\[ar\]=' "$ROOT/share/applications/org.ordavo.Ordavo.desktop" || fail "no Arabic name"

# The executables ship without debugging information or symbol tables.
for f in bin/ordavo bin/ordavo-box; do
  sections="$(readelf -S -W "$ROOT/$f")" || fail "$f is not an executable readelf reads"
  ! grep -qE '\.(debug_[a-z]+|symtab)\b' <<<"$sections" || fail "$f is not stripped"
done
# The copyright file, in the machine-readable format, names the holder and
# gives every licence it names a paragraph of its own.
COPYRIGHT="$ROOT/share/doc/ordavo/copyright"
[ -f "$COPYRIGHT" ] || fail "the package lacks share/doc/ordavo/copyright"
[ "$(head -n 1 "$COPYRIGHT")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Copyright: Ordavo developers' "$COPYRIGHT" || fail "the copyright file names no holder"
missing="$(awk '/^License: / { name = substr($0, 10); used[name] = 1; if (prev == "") own[name] = 1 }
                { prev = $0 }
                END { for (n in used) if (!(n in own)) print n }' "$COPYRIGHT")"
[ -z "$missing" ] || fail "the copyright file has no paragraph for the licence $missing"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ROOT/share/applications/org.ordavo.Ordavo.desktop" || fail "desktop entry"
else
  echo "desktop-file-validate not installed: desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$ROOT/share/metainfo/org.ordavo.Ordavo.metainfo.xml" || fail "AppStream metadata"
else
  echo "appstreamcli not installed: metadata not validated"
fi

# The unpacked program, away from the build tree, on a fresh home folder.
grep -q "Usage: ordavo" <<<"$("$ROOT/bin/ordavo" --help)" || fail "ordavo --help"
grep -q "ordavo-box backup" <<<"$("$ROOT/bin/ordavo-box" --help)" || fail "ordavo-box --help"
mkdir -p "$WORK/home" "$WORK/run"
cd "$WORK/run"
status=0
env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" QT_QPA_PLATFORM=offscreen \
  timeout 8 "$ROOT/bin/ordavo" >"$WORK/ordavo.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$WORK/ordavo.log" >&2; fail "ordavo stopped with status $status instead of running"; }
boxes=$(ls "$WORK/home/Documents/velmora/"*.kesto | wc -l)
[ "$boxes" -eq 27 ] || fail "the program made $boxes box files, not 27"
[ -d "$WORK/home/Documents/velmora-backups" ] || fail "no backup was made at start"
echo "package ok: $(basename "$DEB")"
