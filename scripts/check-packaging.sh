#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` produce: installs into a staging directory,
# checks every installed file, validates the desktop entry, the AppStream metadata and the manual
# page, then builds the Debian package and checks its dependencies.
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
for tool in desktop-file-validate appstreamcli groff dpkg-deb dpkg-shlibdeps cpack file; do
  command -v "$tool" > /dev/null || fail "$tool is missing; run bash scripts/setup.sh"
done

version="$("$build/tessary" --version)"
gui=false
[[ -x "$build/tessary-gui" ]] && gui=true

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage/root" cmake --install "$build" --prefix /usr > /dev/null
root="$stage/root/usr"

expected=(bin/tessary share/man/man1/tessary.1.gz)
if $gui; then
  expected+=(bin/tessary-gui share/applications/tessary.desktop
             share/metainfo/io.github.tessary.Tessary.metainfo.xml)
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

echo "man page:"
man_source=packaging/tessary.1
grep -q "^\.TH TESSARY 1 [^ ]* \"Tessary $version\"" "$man_source" \
  || fail "$man_source does not name version $version"
# -ww: all warnings; -z: format without output, so only the diagnostics show.
warnings="$(zcat "$root/share/man/man1/tessary.1.gz" | groff -ww -man -z 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns about the man page: $warnings"
echo "  groff -ww -man: no warnings"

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
packages=("$build"/tessary_"$version"_*.deb)
[[ -f "${packages[0]}" ]] || fail "cpack made no tessary_${version}_*.deb in $build"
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
echo "check-packaging: $deb passed"
