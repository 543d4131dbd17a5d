-- Drives `tevix lsp` with Neovim's own LSP client: opens a program with
-- mistakes, waits for the diagnostics, jumps to a definition in an
-- included file and shows a hover. Run headless:
--   TEVIX_BINARY=build/tevix nvim --headless -u NONE -c "luafile editors/nvim/test/lsp_test.lua"
-- Exits 0 when every check holds, 1 otherwise (the failure on stderr).
local here = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h')
package.path = here .. '/../lua/?.lua;' .. here .. '/../lua/?/init.lua;' .. package.path

local function fail(msg)
  io.stderr:write('nvim lsp test: ' .. msg .. '\n')
  vim.cmd('cquit 1')
end

local function check(cond, msg)
  if not cond then error(msg, 0) end
end

local function run()
  local tevix = os.getenv('TEVIX_BINARY')
  check(tevix and tevix ~= '', 'TEVIX_BINARY is not set')
  require('tevix').setup({ cmd = { tevix, 'lsp' } })
  vim.cmd('edit ' .. vim.fn.fnameescape(here .. '/main.tvx'))
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == 'tevix', 'filetype is ' .. vim.bo[buf].filetype)

  -- The first mistake stops the compile: y on line 5 (0-based 4).
  check(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20), 'no diagnostics arrived')
  local diags = vim.diagnostic.get(buf)
  check(#diags == 1, 'expected 1 diagnostic, got ' .. #diags)
  check(diags[1].lnum == 4 and diags[1].col == 0, ('diagnostic at %d:%d'):format(diags[1].lnum, diags[1].col))
  check(diags[1].message:find('unknown variable', 1, true), 'message: ' .. diags[1].message)
  check(diags[1].severity == vim.diagnostic.severity.ERROR, 'not an error')

  -- Fixing it in the buffer moves the diagnostic to the next mistake.
  vim.api.nvim_buf_set_lines(buf, 4, 5, false, { 'x = 3' })
  check(vim.wait(10000, function()
    local d = vim.diagnostic.get(buf)
    return #d == 1 and d[1].lnum == 6
  end, 20), 'the diagnostic did not move to line 7 after the edit')

  -- Hover on the call shows the FUNC with its parameters and comment.
  vim.api.nvim_win_set_cursor(0, { 4, 1 })
  vim.lsp.buf.hover()
  local hover_text
  check(vim.wait(10000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= '' then
        hover_text = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
        return true
      end
    end
    return false
  end, 20), 'no hover window opened')
  check(hover_text:find('FUNC add', 1, true) and hover_text:find('Adds two numbers.', 1, true),
    'hover shows: ' .. hover_text)
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then vim.api.nvim_win_close(win, true) end
  end

  -- Go to definition jumps into the included file, to the FUNC line.
  vim.api.nvim_win_set_cursor(0, { 4, 1 })
  vim.lsp.buf.definition()
  check(vim.wait(10000, function() return vim.api.nvim_buf_get_name(0):match('lib%.tvx$') ~= nil end, 20),
    'definition did not open lib.tvx')
  local cursor = vim.api.nvim_win_get_cursor(0)
  check(cursor[1] == 3 and cursor[2] == 5, ('definition at %d:%d'):format(cursor[1], cursor[2]))
end

local ok, err = pcall(run)
if not ok then fail(tostring(err)) end
for _, client in pairs(vim.lsp.get_active_clients()) do client.stop() end
vim.wait(2000, function() return #vim.lsp.get_active_clients() == 0 end, 20)
io.stdout:write('nvim lsp test: all checks passed\n')
vim.cmd('qall!')
