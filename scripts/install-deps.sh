#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet; quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build make nlohmann-json3-dev libcrypto++-dev libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
# Node.js may come from another source than Debian's packages; the commands are what count.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
# The headless editor test; Debian's Neovim will do (0.7 and later are supported).
command -v nvim >/dev/null || missing+=(neovim)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >&2
fi

# The in-memory EVM of the end-to-end tests needs Node.js 20 or later.
node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "Node.js $(node --version) is too old: the end-to-end tests need Node.js 20 or later" >&2
  exit 1
fi

# The end-to-end client and the VS Code extension's packages, from their lockfiles. The
# extension's tools need no install scripts (those serve signing and publishing only).
if [[ ! -d tests/e2e/node_modules || tests/e2e/package-lock.json -nt tests/e2e/node_modules ]]; then
  (cd tests/e2e && npm ci --no-audit --no-fund >&2 && touch node_modules)
fi
if [[ ! -d editors/vscode/node_modules || editors/vscode/package-lock.json -nt editors/vscode/node_modules ]]; then
  (cd editors/vscode && npm ci --no-audit --no-fund --ignore-scripts >&2 && touch node_modules)
fi
