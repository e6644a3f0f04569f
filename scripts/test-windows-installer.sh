#!/usr/bin/env bash
# Tests the installer build-windows/tessary-VERSION-x64.msi (from scripts/build-windows.sh) under
# Wine, as a user would meet it: installs it without a window (msiexec /i /qn) into a new Wine
# prefix, checks the installed files, shortcuts and Apps and Features entry, runs the installed
# tessary.exe on the examples (reports, statuses and exports byte for byte those of the Linux
# build's build/tessary, from scripts/test.sh), reads back its version information, icon and
# manifest as Windows does, uninstalls it and checks that nothing of it is left. An installer
# with the window is also checked for its Start-menu entry and "Open with".
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build-windows"
version="$(sed -nE 's/^project\(tessary VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
msi="$out/tessary-$version-x64.msi"
fail() { echo "test-windows-installer: $*" >&2; exit 1; }
[[ -f "$msi" ]] || fail "no $msi: run bash scripts/build-windows.sh"
[[ -x build/tessary ]] || fail "no build/tessary: run bash scripts/test.sh"

# A new prefix, no Mono or Gecko installers, no debug noise, and no menu entries or file types
# of the host made from the installed shortcuts and registrations (Wine's menu builder).
export WINEPREFIX="$out/wine-installer" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export PATH="/usr/lib/wine:$PATH"  # Debian's wine64 keeps its programs there
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
scratch="$(mktemp -d)"
xvfb=""
trap 'wineserver -k 2> /dev/null || true; [[ -z "$xvfb" ]] || kill "$xvfb"; rm -rf "$scratch"' EXIT
# One server for a run of Wine's programs, which ends 5 seconds after the last of them (each start
# then costs well under a second instead of several); settle waits for that end, once the
# programs' children are done and the registry is saved to the prefix's files.
wineserver -p5
settle() {
  wineserver -w
  wineserver -p5
}
wine64 wineboot --init > "$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; exit 1; }

# What the prefix holds: every file and folder of drive C:, and every registry key.
snapshot() {
  settle
  (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort) > "$1.files"
  sed -nE 's/^(\[[^]]*\]).*/\1/p' "$WINEPREFIX"/*.reg | LC_ALL=C sort > "$1.keys"
}
snapshot "$scratch/before"

echo "install: msiexec /i $(basename "$msi") /qn"
wine64 msiexec /i "$msi" /qn /l*v "$scratch/install.log" ||
  { iconv -f UTF-16LE -t UTF-8 "$scratch/install.log" | tail -40 >&2; fail "msiexec /i failed"; }

user_folder="$(wine64 cmd /c echo %LOCALAPPDATA% | tr -d '\r')"
installed="$(winepath -u "$user_folder\\Programs\\Tessary")"
start_menu="$(winepath -u "$(wine64 cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")"
window=false
[[ -f "$installed/tessary-gui.exe" ]] && window=true
for file in tessary.exe tessary-manual.txt report.schema.json third-party-notices.txt; do
  [[ -f "$installed/$file" ]] || fail "%LOCALAPPDATA%\\Programs\\Tessary\\$file is not installed"
done
shortcuts=("Tessary command prompt.lnk" "Tessary manual.lnk")
$window && shortcuts+=("Tessary.lnk")
for shortcut in "${shortcuts[@]}"; do
  [[ -f "$start_menu/$shortcut" ]] || fail "the Start menu lacks $shortcut"
done
echo "  installed into %LOCALAPPDATA%\\Programs\\Tessary: $(cd "$installed" && find . -type f | wc -l)" \
  "files; Start menu: ${shortcuts[*]}"
# The command prompt is the 64-bit cmd.exe, System32's: the target the shortcut records (its
# Unicode form read as text once the zero bytes are left out) is no other.
targets="$(tr -d '\0' < "$start_menu/Tessary command prompt.lnk" | grep -aioE '[a-z]:\\[[:alnum:]\\ ._-]*cmd\.exe' |
  sort -fu)"
[[ "${targets,,}" == 'c:\windows\system32\cmd.exe' ]] ||
  fail "the command prompt's shortcut targets ${targets:-no cmd.exe}, not C:\\windows\\system32\\cmd.exe"
echo "  the command prompt is the 64-bit cmd.exe (C:\\windows\\system32)"

# Apps and Features lists every product of the installer under an Uninstall key named by its
# product code (Wine keeps those of per-user installations too under HKEY_LOCAL_MACHINE).
product_code="$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')"
entry=""
for hive in HKCU HKLM; do
  key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
  if wine64 reg query "$key" > /dev/null 2>&1; then entry="$key"; fi
done
[[ -n "$entry" ]] || fail "Apps and Features has no entry $product_code"
wine64 reg query "$entry" | tr -d '\r' > "$scratch/entry"
for value in "DisplayName    REG_SZ    Tessary" "DisplayVersion    REG_SZ    $version" \
             "Publisher    REG_SZ    Tessary developers" "NoModify    REG_DWORD    0x1"; do
  grep -qF "$value" "$scratch/entry" || fail "the Apps and Features entry lacks \"$value\""
done
grep -q 'UninstallString.*MsiExec.exe /X{' "$scratch/entry" || fail "the entry has no uninstall command"
echo "  Apps and Features: Tessary $version, Tessary developers"

if $window; then
  classes='HKCU\Software\Classes'
  wine64 reg query "$classes\\Applications\\tessary-gui.exe\\SupportedTypes" | tr -d '\r' > "$scratch/types"
  for extension in .csv .tsv; do
    grep -qF "$extension" "$scratch/types" ||
      fail "Applications\\tessary-gui.exe does not list $extension among its types"
    wine64 reg query "$classes\\$extension\\OpenWithProgids" /v Tessary.Table > /dev/null ||
      fail "$extension does not offer Tessary.Table in Open with"
    if wine64 reg query "$classes\\$extension" /ve 2>/dev/null | grep -q Tessary; then
      fail "the installer made Tessary the default program of $extension"
    fi
  done
  wine64 reg query "$classes\\Tessary.Table\\shell\\open\\command" /ve | grep -qF 'tessary-gui.exe" "%1"' ||
    fail "Tessary.Table does not open the file with tessary-gui.exe"
  echo "  Open with: .csv and .tsv offer Tessary, their default programs unchanged"
fi

# The installed command line against the Linux build: the same arguments in the same folder. A
# workbook holds the time of its export, so workbooks are compared part by part, and the reports
# beside the digest of each one's own export.
program="$installed/tessary.exe"
mkdir -p "$scratch/linux" "$scratch/windows"
cases=("examples/clientes.csv" "examples/encomendas_semicolon.csv" "examples/vendas_com_erros.csv"
       "examples/fornecedores_cp1252.csv" "examples/fornecedores_cp1252.csv --encoding cp1252"
       "examples/clientes.csv --out OUT/clientes.xlsx"
       "examples/encomendas_semicolon.csv --out OUT/encomendas.csv --format csv --output-delimiter tab")
without_digest() { sed '/"output_sha256": /d' "$1"; }
n=0
for case in "${cases[@]}"; do
  read -ra args <<< "$case"
  linux_status=0
  windows_status=0
  build/tessary "${args[@]//OUT/$scratch/linux}" > "$scratch/linux/$n.out" 2> "$scratch/linux/$n.err" ||
    linux_status=$?
  wine64 "$program" "${args[@]//OUT/$scratch/windows}" < /dev/null > "$scratch/windows/$n.out" \
    2> "$scratch/windows/$n.err" || windows_status=$?
  [[ "$windows_status" == "$linux_status" ]] ||
    fail "tessary.exe $case: status $windows_status, on Linux $linux_status"
  cmp -s <(without_digest "$scratch/linux/$n.out") <(without_digest "$scratch/windows/$n.out") ||
    fail "tessary.exe $case: the report differs from Linux's"
  cmp -s "$scratch/linux/$n.err" "$scratch/windows/$n.err" ||
    fail "tessary.exe $case: standard error differs from Linux's"
  if [[ "$case" == *--out* ]]; then
    export="${args[2]#OUT/}"
    for side in linux windows; do
      grep -qF "\"output_sha256\": \"$(sha256sum < "$scratch/$side/$export" | cut -d' ' -f1)\"" \
        "$scratch/$side/$n.out" || fail "the $side report does not give the digest of its $export"
    done
    if [[ "$export" == *.xlsx ]]; then
      [[ "$(unzip -Z1 "$scratch/windows/$export")" == "$(unzip -Z1 "$scratch/linux/$export")" ]] ||
        fail "the workbook $export has other parts, or in another order, than Linux's"
      for side in linux windows; do unzip -q "$scratch/$side/$export" -d "$scratch/$side/parts"; done
      diff -r "$scratch/linux/parts" "$scratch/windows/parts" > /dev/null ||
        fail "the parts of the workbook $export differ from Linux's"
    else
      cmp -s "$scratch/linux/$export" "$scratch/windows/$export" ||
        fail "the export $export differs from Linux's"
    fi
  fi
  n=$((n + 1))
done
echo "  tessary.exe: ${#cases[@]} runs on the examples; reports, statuses and exports as on Linux"

# The resources, as the system reads them.
# With a third argument "window", the window's own manifest settings are expected too, each in
# the order the manifest's settings are read back.
check_resources() {
  local program="$1" description="$2" window="${3:-}"
  wine64 build-windows/tessary-show-resources.exe "$(winepath -w "$program")" < /dev/null |
    tr -d '\r' \
    > "$scratch/resources"
  {
    printf '%s\n' "ProductName: Tessary" "ProductVersion: $version" "FileVersion: $version" \
      "FileDescription: $description" "LegalCopyright: Copyright 2026 Tessary developers" \
      "CompanyName: Tessary developers" "OriginalFilename: $(basename "$program")" \
      "FixedFileVersion: $version.0" "Icon: 16 20 24 32 40 48 64 256" \
      "Manifest: longPathAware"
    [[ "$window" == window ]] && echo "Manifest: dpiAwareness"
    echo "Manifest: supportedOS Windows 10/11"
    [[ "$window" == window ]] && echo "Manifest: Common-Controls 6"
    echo "Manifest: asInvoker"
  } > "$scratch/resources.expected"
  diff "$scratch/resources.expected" "$scratch/resources" ||
    fail "the resources of $(basename "$program") differ from the build's"
}
check_resources "$program" "Tessary command line: inspects and converts CSV files"
echo "  tessary.exe: version $version, icon of 8 sizes, manifest with long paths"
if $window; then
  check_resources "$installed/tessary-gui.exe" "Tessary: inspects and converts CSV files" window
  echo "  tessary-gui.exe: version $version, icon, manifest with long paths, DPI, common controls 6"
fi

# show_window PROGRAM FILE REPORT: starts the window PROGRAM FILE on a virtual display of its own, as the
# only program there, opens the open dialog and cancels it (Ctrl+O, then Escape), saves its report
# with the keyboard as a user would (Alt+S, then Return in the save dialog) until REPORT is there,
# and closes it (Alt+F4). When that fails, the display's screenshot is kept as
# build-windows/window-failure.png.
show_window() {
  local program="$1" file="$2" report="$3" number main dialog status=0
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$scratch/display" \
    2> "$scratch/xvfb.log" &
  xvfb=$!
  read -r number < "$scratch/display" || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
  settle  # Wine's desktop process starts anew, on that display
  export DISPLAY=":$number"
  LC_ALL=C.UTF-8 wine64 "$program" "$file" > "$scratch/window.log" 2>&1 &
  local pid=$!
  # Each wait is bounded only so that a window that never comes fails instead of hanging.
  on_display() { timeout 120 xdotool "$@"; }
  main="$(on_display search --sync --onlyvisible --name '^Tessary ')" ||
    shown_failure "the window did not open"
  on_display windowfocus --sync "$main" key --clearmodifiers ctrl+o ||
    shown_failure "the window took no keys"
  dialog="$(on_display search --sync --onlyvisible --name '^Open')" ||
    shown_failure "Ctrl+O opened no open dialog"
  on_display windowfocus --sync "$dialog" key Escape
  local tries=0
  while on_display search --onlyvisible --name '^Open' > /dev/null; do
    ((++tries < 1200)) || shown_failure "Escape left the open dialog open"
    sleep 0.1
  done
  on_display windowfocus --sync "$main" key --clearmodifiers alt+s ||
    shown_failure "the window took no keys"
  dialog="$(on_display search --sync --onlyvisible --name '^Save')" ||
    shown_failure "Alt+S opened no save dialog"
  on_display windowfocus --sync "$dialog" key Return
  tries=0
  until [[ -f "$report" ]]; do
    ((++tries < 1200)) || shown_failure "no report was saved"
    sleep 0.1
  done
  on_display windowfocus --sync "$main" key alt+F4
  wait "$pid" || status=$?
  ((status == 0)) || { cat "$scratch/window.log" >&2; fail "the window ended with status $status"; }
  settle
  unset DISPLAY
  kill "$xvfb"
  wait "$xvfb" || true
  xvfb=""
}
shown_failure() {
  import -display "$DISPLAY" -window root "$out/window-failure.png" || true
  cat "$scratch/window.log" >&2
  fail "$1 (the display: build-windows/window-failure.png)"
}

# The installed window started as "Open with" starts it (the command Tessary.Table registers, its
# "%1" a CSV file's path with spaces and accents), on a display of its own. It is shown to have
# analysed the file by the report it saves: Alt+S ("Save diagnostic JSON") opens the system's
# save dialog in the file's folder, proposing tessary-report.json, Return saves it there, and it
# must be the command line's report of the same file byte for byte. Qt's own dialog would record
# the folders visited under QtProject; after the uninstall no such record may be left.
if $window; then
  folder="$scratch/Relatórios de março"
  csv="$folder/clientes à venda.csv"
  mkdir -p "$folder"
  cp examples/clientes.csv "$csv"
  build/tessary "$csv" > "$scratch/window-report.expected"
  command="$(wine64 reg query "$classes\\Tessary.Table\\shell\\open\\command" /ve | tr -d '\r' |
    sed -nE 's/^ +\(Default\) +REG_SZ +//p')"
  [[ "$command" =~ ^\"([^\"]+)\"\ \"%1\"$ ]] || fail "Tessary.Table opens files with $command"
  gui="$(winepath -u "${BASH_REMATCH[1]}")"
  show_window "$gui" "$(winepath -w "$csv")" "$folder/tessary-report.json"
  # The saved report is the text the command line prints, without its final line break.
  diff "$scratch/window-report.expected" <(cat "$folder/tessary-report.json"; echo) >&2 ||
    fail "the window's report of $csv differs from the command line's"
  echo "  tessary-gui.exe \"%1\" on a path with spaces and accents: analysed, its report saved" \
    "through the save dialog is the command line's"
  # The dialogs kept nothing of their own: Qt's would have written this key on closing.
  if wine64 reg query 'HKCU\Software\QtProject' > "$scratch/qtproject.txt" 2>&1; then
    tr -d '\r' < "$scratch/qtproject.txt" >&2
    fail "the window's dialogs wrote HKCU\\Software\\QtProject"
  fi
  echo "  its open dialog cancelled and its save dialog used, HKCU\\Software\\QtProject is absent"
fi

echo "uninstall: msiexec /x $(basename "$msi") /qn"
wine64 msiexec /x "$msi" /qn /l*v "$scratch/uninstall.log" ||
  { iconv -f UTF-16LE -t UTF-8 "$scratch/uninstall.log" | tail -40 >&2; fail "msiexec /x failed"; }
snapshot "$scratch/after"
# Windows Installer's own folders for cached packages stay, empty, as on Windows, where every
# system has them.
for folder in windows/Installer "users/$(id -un)/AppData/Roaming/Microsoft/Installer"; do
  if [[ -d "$WINEPREFIX/drive_c/$folder" ]] && ! grep -qxF "./$folder" "$scratch/before.files"; then
    [[ -z "$(ls -A "$WINEPREFIX/drive_c/$folder")" ]] || fail "C:\\$folder is not empty"
    sed -i "\|^\./$folder\$|d" "$scratch/after.files"
  fi
done
diff "$scratch/before.files" "$scratch/after.files" || fail "files are left after the uninstall"
# The registry: the keys that appeared are Windows Installer's own empty lists (of products,
# features, components, upgrade codes), and no key or value names the program, its installation
# or its codes, also in the packed form the installer keeps them in.
# Once the window has used the system's save dialog, also the keys where Windows itself records
# the last folder of each program that used its file dialogs (ComDlg32's lists) and the shell's
# view settings: the system's records, kept for every program, not settings of Tessary's own.
system_dialogs='^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\(Advanced|ComDlg32(\\\\[^]]+)?)\]$'
$window || system_dialogs='^$'
left="$(comm -13 "$scratch/before.keys" "$scratch/after.keys" |
  grep -vE '\\Installer\\\\(Features|Products|UpgradeCodes|UserData\\\\[^\\]+\\\\(Components|Products))\]$' |
  grep -vE "$system_dialogs" || true)"
[[ -z "$left" ]] || fail "registry keys are left after the uninstall: $left"
packed() {  # {12345678-ABCD-...} -> 87654321DCBA...: the first three parts reversed, then byte-wise
  local hex="${1//[\{\}-]/}"
  printf '%s%s%s%s' "$(rev <<< "${hex:0:8}")" "$(rev <<< "${hex:8:4}")" "$(rev <<< "${hex:12:4}")" \
    "$(sed -E 's/(.)(.)/\2\1/g' <<< "${hex:16}")"
}
upgrade_code="$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^UpgradeCode\t//p')"
for name in tessary "${product_code//[\{\}]/}" "${upgrade_code//[\{\}]/}" "$(packed "$product_code")" \
            "$(packed "$upgrade_code")"; do
  if grep -qiF "$name" "$WINEPREFIX"/*.reg; then
    fail "the registry still names $name: $(grep -iF "$name" "$WINEPREFIX"/*.reg | head -3)"
  fi
done
# Qt's file dialog would have recorded the folders visited under HKCU\Software\QtProject.
if grep -qiF 'QtProject' "$WINEPREFIX"/*.reg; then
  fail "the window left settings in the registry: $(grep -iF QtProject "$WINEPREFIX"/*.reg | head -3)"
fi
echo "  nothing left: drive C: holds the files it held before the install, and the registry names"
echo "  neither Tessary nor its product and upgrade codes"
echo "test-windows-installer: passed"
