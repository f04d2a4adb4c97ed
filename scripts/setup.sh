#!/usr/bin/env bash
# Installs what building and testing QM Maker needs on Debian 12: Debian packages (only the
# missing ones, `apt-get update` once) and the front end's npm packages (`npm ci` when the
# lockfile changed). Safe to run again and again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang-format
  libgtest-dev nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev libarchive-dev zlib1g-dev minisign
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  xvfb xauth x11-utils xdotool imagemagick openssl
  chromium
  nodejs npm
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Node.js and npm may come from outside Debian's packages; a working node of 20.19+ is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front end's tools need Node.js 20.19 or newer (Debian 12's own package is older).
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "setup: Node.js $(node --version) is too old; QM Maker needs Node.js 20.19 or newer" >&2
  exit 1
fi

# npm ci only when node_modules is missing or older than the lockfile.
stamp=node_modules/.qm-installed
if [[ ! -f $stamp || package-lock.json -nt $stamp || package.json -nt $stamp ]]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
