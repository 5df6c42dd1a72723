# Runs the headless Neovim smoke test of tarvex-lint --lsp: run.sh TARVEX-LINT
command -v nvim >/dev/null || { echo "nvim not found: install the Debian package neovim"; exit 77; }
TARVEX_LINT=$1 exec timeout 60 nvim --headless --clean -c "luafile $(dirname "$0")/smoke.lua"
