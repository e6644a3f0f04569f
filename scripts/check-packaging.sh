#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` produce: installs into a staging directory,
# checks every installed file, validates the desktop entry, the AppStream metadata and the manual
# pages, then builds the Debian package, checks its dependencies and runs lintian over it, which
# must report no error.
# Usage: bash scripts/check-packaging.sh [BUILD_DIR]   (default build/, made by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [[ "$build" == build && ! -f build/build.ninja ]]; then
  bash scripts/setup.sh
elif [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
cmake --build "$build" -j"$(nproc)"

fail() { echo "check-packaging: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli groff dpkg-deb dpkg-shlibdeps dpkg-parsechangelog \
  cpack file lintian; do
  command -v "$tool" > /dev/null || fail "$tool is missing; run bash scripts/setup.sh"
done

version="$("$build/tessary" --version)"
gui=false
[[ -x "$build/tessary-gui" ]] && gui=true

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage/root" cmake --install "$build" --prefix /usr > /dev/null
root="$stage/root/usr"

expected=(bin/tessary share/man/man1/tessary.1.gz share/doc/tessary/copyright
          share/doc/tessary/changelog.Debian.gz)
if $gui; then
  expected+=(bin/tessary-gui share/man/man1/tessary-gui.1.gz share/applications/tessary.desktop
             share/metainfo/io.github.tessary.Tessary.metainfo.xml
             share/icons/hicolor/scalable/apps/tessary.svg)
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/tessary.png")
  done
fi
for path in "${expected[@]}"; do
  [[ -f "$root/$path" ]] || fail "the staged install lacks usr/$path"
done
for program in bin/tessary bin/tessary-gui; do
  [[ -f "$root/$program" ]] || continue
  [[ -x "$root/$program" ]] || fail "usr/$program is not executable"
  file -b "$root/$program" | grep -q '^ELF' || fail "usr/$program is not an ELF program"
done
[[ "$("$root/bin/tessary" --version)" == "$version" ]] || fail "the installed tessary is not $version"
echo "staged install (usr/):"
(cd "$root" && find . -type f | sed 's|^\./|  |' | sort)

echo "man pages:"
pages=(tessary)
$gui && pages+=(tessary-gui)
for page in "${pages[@]}"; do
  man_source="packaging/$page.1"
  grep -q "^\.TH ${page^^} 1 [^ ]* \"Tessary $version\"" "$man_source" \
    || fail "$man_source does not name version $version"
  # -ww: all warnings; -z: format without output, so only the diagnostics show.
  warnings="$(zcat "$root/share/man/man1/$page.1.gz" | groff -ww -man -z 2>&1)"
  [[ -z "$warnings" ]] || fail "groff warns about the man page $page.1: $warnings"
  echo "  $page.1: groff -ww -man: no warnings"
done

if $gui; then
  echo "desktop entry:"
  desktop-file-validate "$root/share/applications/tessary.desktop"
  echo "  desktop-file-validate: passed"
  echo "metainfo:"
  metainfo="$root/share/metainfo/io.github.tessary.Tessary.metainfo.xml"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  appstreamcli validate --no-net "$metainfo" | sed -n 's/^\(.\)/  \1/p'
fi

echo "Debian package:"
rm -f "$build"/tessary_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
# The package's version is the one its changelog names first: the program's, and a revision.
package_version="$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)"
[[ "$package_version" == "$version"-* ]] ||
  fail "packaging/debian/changelog names $package_version first, not a revision of $version"
packages=("$build/tessary_${package_version}_"*.deb)
[[ -f "${packages[0]}" ]] || fail "cpack made no tessary_${package_version}_*.deb in $build"
deb="${packages[0]}"
dpkg-deb --info "$deb"
depends="$(dpkg-deb --field "$deb" Depends)"
[[ -n "$depends" ]] || fail "the package has no Depends"
for library in libisal libutf8proc libssl libstdc++6 libc6; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
if $gui; then
  grep -q 'libqt6widgets6' <<< "$depends" || fail "Depends lacks libqt6widgets6: $depends"
fi
# The package holds exactly the files of the staged install.
diff <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | sort) \
     <(cd "$root" && find . -type f | sed 's|^\./||' | sort) \
  || fail "the package's files differ from the staged install"
# lintian, Debian's own checks of a package: no error, and the warnings it still has are known.
echo "lintian:"
# (Its note that it runs as root, as CI does, goes to standard error and is left out.)
lintian --tag-display-limit 0 "$deb" 2> "$stage/lintian.err" | sed 's/^/  /' | tee "$stage/lintian" ||
  { cat "$stage/lintian.err" >&2; fail "lintian failed"; }
if grep -q '^  E:' "$stage/lintian"; then fail "lintian reports errors"; fi
[[ -s "$stage/lintian" ]] || echo "  no tags"
echo "check-packaging: $deb passed"
