#!/usr/bin/env bash
# Installs whatever this machine lacks of scripts/packages.txt: the lines before the first
# "[section]" line, or with an argument, the lines of that section instead. All it prints goes
# to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted="${1:-}"
section=""
missing=()
while read -r package; do
  if [[ "$package" =~ ^\[([a-z0-9-]+)\] ]]; then
    section="${BASH_REMATCH[1]}"
    continue
  fi
  package="${package%%#*}"
  package="${package//[[:space:]]/}"
  [[ -z "$package" || "$section" != "$wanted" ]] && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done < scripts/packages.txt
if ((${#missing[@]})); then
  sudo=""
  [[ "$(id -u)" -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${missing[@]}" >&2
fi
