# Runs the headless Neovim smoke test of tarvex-lint --lsp with the
# configuration the README gives: run.sh TARVEX-LINT README
command -v nvim >/dev/null || { echo "nvim not found: install the Debian package neovim"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '/^### / { in_section = ($0 == "### In the editor") }
     in_section && /^```lua$/ { open = 1; next }
     open && /^```$/ { exit }
     open' "$2" >"$work/init.lua"
[ -s "$work/init.lua" ] || { echo "FAIL: no Lua block under the README's 'In the editor'"; exit 1; }
PATH="$(cd "$(dirname "$1")" && pwd):$PATH" timeout 60 \
  nvim --headless --clean -c "luafile $work/init.lua" -c "luafile $(dirname "$0")/smoke.lua"
