-- Headless Neovim as a user meets tarvex-lint --lsp: the client attaches,
-- shows the diagnostics, hovers on a code and applies a code action picked
-- through vim.ui.select. Run by run.sh after the README's configuration,
-- with tarvex-lint on the PATH.
local root = vim.fn.tempname()

local function fail(msg)
  io.stderr:write("FAIL: " .. msg .. "\n")
  vim.cmd("cquit 1")
end

local function write(path, lines)
  vim.fn.mkdir(vim.fn.fnamemodify(path, ":h"), "p")
  vim.fn.writefile(lines, path)
end

local function run()
  write(root .. "/reg/tarvex_t", { ".define FileIO 3" })
  write(root .. "/.tarvex-lint", { "-R reg" })
  write(root .. "/fileio.err", {
    ".facility FileIO FIO_",
    ".severity ERROR",
    'NOTFOUND s "file %s not found"',
    ".sevrity WARNING",
    'SHORT d "short read at record %d"',
  })
  vim.cmd("edit " .. vim.fn.fnameescape(root .. "/fileio.err"))
  local buf = vim.api.nvim_get_current_buf()
  local attached = vim.wait(10000, function() return next(vim.lsp.buf_get_clients(buf)) ~= nil end, 20)
  if not attached then return fail("no client attached to " .. vim.bo[buf].filetype .. " buffer") end
  local id = next(vim.lsp.buf_get_clients(buf))

  local shown = vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  if not shown then return fail("no diagnostics shown") end
  local d = vim.diagnostic.get(buf)[1]
  if d.lnum ~= 3 or not d.message:find("did you mean '.severity'", 1, true) then
    return fail("diagnostic " .. vim.inspect(d))
  end
  print("ok   diagnostics shown: " .. d.message)

  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = 2, character = 1 } }
  local replies = vim.lsp.buf_request_sync(buf, "textDocument/hover", params, 10000) or {}
  local reply = replies[id] and replies[id].result
  local text = reply and reply.contents and reply.contents.value or ""
  if not text:find("**FIO_NOTFOUND** = 12288 (0x3000)", 1, true) then
    return fail("hover " .. vim.inspect(replies))
  end
  print("ok   hover: " .. text:gsub("\n.*", ""))

  local offered = {}
  vim.ui.select = function(items, opts, on_choice)
    for _, item in ipairs(items) do
      local title = opts.format_item and opts.format_item(item) or vim.inspect(item)
      table.insert(offered, title)
      if title:find("Change to '.severity'", 1, true) then return on_choice(item) end
    end
    on_choice(nil)
  end
  vim.api.nvim_win_set_cursor(0, { 4, 2 })
  vim.lsp.buf.code_action()
  local applied = vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1] == ".severity WARNING"
  end, 20)
  if not applied then
    return fail("code action not applied; offered " .. vim.inspect(offered) .. ", line 4 is " ..
      vim.inspect(vim.api.nvim_buf_get_lines(buf, 3, 4, false)))
  end
  print("ok   code action applied: " .. vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1])
  vim.lsp.stop_client(id)
  vim.fn.delete(root, "rf")
  vim.cmd("qall!")
end

local ok, err = pcall(run)
if not ok then fail(tostring(err)) end
