#!/usr/bin/env bash
# The Debian package: built from the build tree with cpack into a scratch
# directory, its contents and control fields checked, lintian run on it (no
# error and no warning may be reported), the install manifest of
# cmake --install checked, then installed with dpkg, its program and manual
# page tried from the installed paths, and removed again. Installing needs
# root and dpkg; without them, or when a tarvex is installed already (which
# is left alone), the test says why and passes after the checks before it.
# Before that, the package's own program checks the package's example files
# laid out beside the demo BBS's index: status 0, no warning. A cross
# build names its emulator, which runs the package's program; its package
# cannot be installed here, so the test stops before installing it.
#   package_test.sh CPACK CMAKE BUILD_DIR SOURCE_DIR [EMULATOR...]
set -euo pipefail
cpack=$1
cmake=$2
build=$3
src=$4
shift 4
emulator=("$@")
skip() { echo "SKIP: $*"; exit 0; }
fail() { echo "FAIL: $*"; exit 1; }

command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "dpkg is missing"
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup tests installs it)"
# Two test runs at once (a release and a sanitizer tree) take turns.
exec 9> /tmp/tarvex-package-test.lock
flock 9
# dpkg refuses to start while another package tool holds its lock; wait for it.
dpkg_waiting() {
  local out
  for _ in $(seq 90); do
    if out=$(dpkg "$@" 2>&1); then return 0; fi
    grep -q "lock" <<< "$out" || { echo "$out"; return 1; }
    sleep 2
  done
  echo "$out"
  return 1
}
scratch=$(mktemp -d /tmp/tarvex-package-XXXXXX)
installed=0
cleanup() {
  [ "$installed" = 1 ] && dpkg_waiting -r tarvex >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
debs=("$scratch"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no package in $scratch: $(ls "$scratch")"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb")
for path in usr/bin/tarvex usr/share/man/man1/tarvex.1.gz usr/share/doc/tarvex/copyright \
    usr/share/doc/tarvex/changelog.Debian.gz usr/share/doc/tarvex/examples/hold.001 \
    usr/share/doc/tarvex/examples/BADWORD.LST usr/share/doc/tarvex/examples/PARMS.BB; do
  grep -q " ./$path\$" <<< "$contents" || fail "no /$path in the package: $contents"
done
[ "$(dpkg-deb -f "$deb" Package)" = tarvex ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
# The extended description: more than the summary, in lines a terminal shows whole.
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<< "$description")" -gt 5 ] || fail "no extended description: $description"
long=$(awk 'length > 80' <<< "$description")
[ -z "$long" ] || fail "description lines longer than 80 columns: $long"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tarvex/changelog.Debian.gz | gzip -dc |
  head -1 | grep -q "^tarvex ($(dpkg-deb -f "$deb" Version)) " || fail "the changelog does not name the version"

dpkg-deb -x "$deb" "$scratch/root"
# The architecture the package is marked with is the one its program is
# built for, read from the program's ELF header (the class, the machine
# and, for 32-bit ARM, the hard-float flag).
elf_architecture() {
  local class machine flags
  class=$(od -An -j4 -N1 -tu1 "$1" | tr -d ' ')
  machine=$(od -An -j18 -N2 -tu2 --endian=little "$1" | tr -d ' ')
  case "$class:$machine" in
    2:62) echo amd64 ;;
    1:3) echo i386 ;;
    2:183) echo arm64 ;;
    1:40)
      flags=$(od -An -j36 -N4 -tu4 --endian=little "$1" | tr -d ' ')
      if (( flags & 0x400 )); then echo armhf; else echo armel; fi ;;
    *) echo "unknown (ELF class $class, machine $machine)" ;;
  esac
}
architecture=$(dpkg-deb -f "$deb" Architecture)
built_for=$(elf_architecture "$scratch/root/usr/bin/tarvex")
[ "$architecture" = "$built_for" ] || fail "the package is for $architecture, its program for $built_for"

# The examples pass their own check, with the program beside them.
examples="$scratch/root/usr/share/doc/tarvex/examples"
mkdir -p "$scratch/bbs/tarvex"
cp "$examples/PARMS.BB" "$scratch/bbs/"
cp "$examples/hold.001" "$examples/BADWORD.LST" "$scratch/bbs/tarvex/"
cp -r "$src/examples/demo/mail" "$scratch/bbs/"
check_status=0
"${emulator[@]}" "$scratch/root/usr/bin/tarvex" -C "$scratch/bbs" --check > "$scratch/check.out" 2>&1 || check_status=$?
[ "$check_status" = 0 ] && grep -qx "No warnings." "$scratch/check.out" ||
  fail "the package's examples do not pass their own check (status $check_status): $(cat "$scratch/check.out")"

# lintian's own note about running as root is not a finding.
lintian --fail-on error,warning "$deb" > "$scratch/lintian.log" 2>&1 || fail "lintian: $(cat "$scratch/lintian.log")"
grep -E '^[EW]:' "$scratch/lintian.log" && fail "lintian reports errors or warnings"

# cmake --install names the files it installs, the compressed page among them.
"$cmake" --install "$build" --prefix "$scratch/prefix" > "$scratch/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$scratch/install.log")"
grep -qx "$scratch/prefix/share/man/man1/tarvex.1.gz" "$build/install_manifest.txt" ||
  fail "the install manifest does not list the page: $(cat "$build/install_manifest.txt")"
while read -r installed_file; do
  [ -f "$installed_file" ] || fail "the manifest lists $installed_file, which is not installed"
done < "$build/install_manifest.txt"

[ "$architecture" = "$(dpkg --print-architecture)" ] ||
  skip "an $architecture package does not install on this $(dpkg --print-architecture) machine (the checks before passed)"
[ "$(id -u)" = 0 ] || skip "not root: installing a package needs root (the checks before passed)"
if dpkg-query -W -f='${Status}' tarvex 2>/dev/null | grep -q "ok installed"; then
  skip "a tarvex package is installed already"
fi
[ -e /usr/bin/tarvex ] && skip "/usr/bin/tarvex exists and belongs to no tarvex package"

dpkg_waiting -i "$deb" > "$scratch/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$scratch/dpkg.log")"
installed=1
[ "$(/usr/bin/tarvex --version)" = "tarvex V2.12B" ] || fail "installed tarvex --version"
/usr/bin/tarvex --help | grep -q -- "--dry-run" || fail "installed tarvex --help"
page=$(ls /usr/share/man/man1/tarvex.1* 2>/dev/null | head -1)
[ -n "$page" ] || fail "no manual page installed"
if command -v man >/dev/null; then
  MANWIDTH=80 man --warnings -l "$page" > "$scratch/page" 2> "$scratch/page.err" || fail "man -l $page"
  [ ! -s "$scratch/page.err" ] || fail "man warnings: $(cat "$scratch/page.err")"
  grep -q "EXIT STATUS" "$scratch/page" || fail "the page renders without its sections"
else
  echo "note: man is missing; the page was not rendered"
fi

dpkg_waiting -r tarvex > "$scratch/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$scratch/dpkg.log")"
installed=0
[ ! -e /usr/bin/tarvex ] || fail "/usr/bin/tarvex is left after dpkg -r"
[ -z "$(ls /usr/share/man/man1/tarvex.1* 2>/dev/null)" ] || fail "the manual page is left after dpkg -r"
echo "package checks passed"
