#!/usr/bin/env bash
# Headless Neovim against the built server: diagnostics, hover and definition. The whole
# run is bounded, so a server or editor that hangs fails the test instead of stalling it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
plugin="$(dirname "$here")"
server="${ZERLINTH_LSP:-$(cd "$plugin/../.." && pwd)/build/bin/zerlinth-lsp}"
command -v nvim >/dev/null || { echo "nvim not found: run scripts/install-deps.sh" >&2; exit 1; }
[[ -x "$server" ]] || { echo "no server at $server: build it first" >&2; exit 1; }
export ZERLINTH_NVIM_PLUGIN="$plugin" ZERLINTH_LSP="$server"
# Nothing from the user's configuration, shada or swap files takes part.
timeout --kill-after=5 120 nvim --headless --clean -u NONE -i NONE -n -c "luafile $here/headless_test.lua" </dev/null
