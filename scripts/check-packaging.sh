#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` produce: installs each component (cli: the
# command line; gui: the window) into a staging directory of its own, checks every installed file,
# validates the desktop entry, the AppStream metadata and the manual pages, then builds the two
# Debian packages (tessary and tessary-gui), checks their dependencies and files and runs lintian
# over each, which must report no error. Where scripts/fresh-base.sh can make a fresh Debian base
# (as root), each package is then installed into one: tessary alone (no widget toolkit pulled in),
# tessary-gui alone (which brings tessary), both together, and removed, leaving nothing.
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
components=(cli)
$gui && components+=(gui)
# Each component staged alone (cmake --install --component), as its package will hold it; and all
# together, which is what a plain `cmake --install` gives.
for component in "${components[@]}"; do
  DESTDIR="$stage/$component" cmake --install "$build" --prefix /usr --component "$component" \
    > /dev/null
done
DESTDIR="$stage/all" cmake --install "$build" --prefix /usr > /dev/null
root="$stage/all/usr"

declare -A expected
expected[cli]="bin/tessary share/man/man1/tessary.1.gz share/doc/tessary/copyright
  share/doc/tessary/changelog.Debian.gz share/doc/tessary/report.schema.json"
expected[gui]="bin/tessary-gui share/man/man1/tessary-gui.1.gz share/applications/tessary.desktop
  share/metainfo/io.github.tessary.Tessary.metainfo.xml
  share/icons/hicolor/scalable/apps/tessary.svg share/doc/tessary-gui/copyright
  share/doc/tessary-gui/changelog.Debian.gz"
for size in 16 22 24 32 48 64 128 256; do
  expected[gui]+=" share/icons/hicolor/${size}x$size/apps/tessary.png"
done
files_of() { (cd "$1" && find . -type f | sed 's|^\./usr/||' | sort); }
for component in "${components[@]}"; do
  # shellcheck disable=SC2086  # the lists are words
  diff <(files_of "$stage/$component") <(printf '%s\n' ${expected[$component]} | sort) ||
    fail "the $component component installs other files than expected (<: installed, >: expected)"
done
diff <(files_of "$stage/all") <(for c in "${components[@]}"; do files_of "$stage/$c"; done | sort) ||
  fail "the components together are not the whole install"
for program in bin/tessary bin/tessary-gui; do
  [[ -f "$root/$program" ]] || continue
  [[ -x "$root/$program" ]] || fail "usr/$program is not executable"
  file -b "$root/$program" | grep -q '^ELF' || fail "usr/$program is not an ELF program"
done
[[ "$("$root/bin/tessary" --version)" == "$version" ]] || fail "the installed tessary is not $version"
python3 -m json.tool "$root/share/doc/tessary/report.schema.json" > /dev/null ||
  fail "the installed report.schema.json is not JSON"
for component in "${components[@]}"; do
  echo "staged install of $component (usr/):"
  files_of "$stage/$component" | sed 's/^/  /'
done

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

echo "Debian packages:"
rm -f "$build"/tessary_*.deb "$build"/tessary-gui_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
# The packages' version is the one their changelog names first: the program's, and a revision.
package_version="$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)"
[[ "$package_version" == "$version"-* ]] ||
  fail "packaging/debian/changelog names $package_version first, not a revision of $version"
declare -A package_of=([cli]=tessary [gui]=tessary-gui)
declare -A deb
for component in "${components[@]}"; do
  name=${package_of[$component]}
  found=("$build/${name}_${package_version}_"*.deb)
  [[ -f "${found[0]}" ]] || fail "cpack made no ${name}_${package_version}_*.deb in $build"
  deb[$component]=${found[0]}
  dpkg-deb --info "${deb[$component]}"
  [[ "$(dpkg-deb --field "${deb[$component]}" Package)" == "$name" ]] ||
    fail "${deb[$component]} is not the package $name"
  # The package holds exactly the files of its component's staged install.
  diff <(dpkg-deb --fsys-tarfile "${deb[$component]}" | tar -t | grep -v '/$' |
           sed 's|^\./usr/||' | sort) <(files_of "$stage/$component") ||
    fail "the files of $name differ from the staged install of $component"
done
depends="$(dpkg-deb --field "${deb[cli]}" Depends)"
for library in libisal libutf8proc libstdc++6 libc6; do
  grep -q "$library" <<< "$depends" || fail "tessary's Depends lacks $library: $depends"
done
if grep -q 'qt6\|libx' <<< "$depends"; then fail "tessary depends on the window's toolkit: $depends"; fi
if $gui; then
  depends="$(dpkg-deb --field "${deb[gui]}" Depends)"
  for needed in "tessary (= $package_version)" libqt6widgets6 qt6-qpa-plugins; do
    grep -qF "$needed" <<< "$depends" || fail "tessary-gui's Depends lacks $needed: $depends"
  done
fi
# lintian, Debian's own checks of a package: no error, and the warnings it still has are known.
for component in "${components[@]}"; do
  echo "lintian ${package_of[$component]}:"
  # (Its note that it runs as root, as CI does, goes to standard error and is left out.)
  lintian --tag-display-limit 0 "${deb[$component]}" 2> "$stage/lintian.err" | sed 's/^/  /' |
    tee "$stage/lintian" || { cat "$stage/lintian.err" >&2; fail "lintian failed"; }
  if grep -q '^  E:' "$stage/lintian"; then fail "lintian reports errors"; fi
  [[ -s "$stage/lintian" ]] || echo "  no tags"
done

# Each package installed into a fresh Debian base, as apt installs it on a user's machine.
if ! $gui; then
  echo "check-packaging: built without the window: the packages were not installed" >&2
elif [[ ! -f scripts/fresh-base.sh ]]; then
  echo "check-packaging: no scripts/fresh-base.sh: the packages were not installed" >&2
elif [[ $(id -u) -ne 0 ]]; then
  echo "check-packaging: not root: the packages were not installed into a fresh base" >&2
else
  bash scripts/install-into-fresh-base.sh "${deb[cli]}" "${deb[gui]}"
fi
echo "check-packaging: ${deb[*]} passed"
