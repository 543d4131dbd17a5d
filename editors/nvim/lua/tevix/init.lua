-- tevix for Neovim: .tvx files get the filetype "tevix" and the language
-- server `tevix lsp` (diagnostics, go to definition, references, hover,
-- outline, completion, signature help, rename).
--
--   require('tevix').setup()                        -- tevix on the PATH
--   require('tevix').setup({ cmd = { '/path/to/tevix', 'lsp' } })
local M = {}

local defaults = {
  cmd = { 'tevix', 'lsp' },
  -- The folder that holds the program's main file is its root.
  root_markers = { '.git' },
}

local function root_dir(path, markers)
  local dir = vim.fn.fnamemodify(path, ':p:h')
  for _, marker in ipairs(markers) do
    local found = vim.fn.finddir(marker, dir .. ';')
    if found == '' then found = vim.fn.findfile(marker, dir .. ';') end
    if found ~= '' then return vim.fn.fnamemodify(found, ':p:h:h') end
  end
  return dir
end

local client_id = nil

-- Starts the server once and attaches it to the buffer.
function M.attach(bufnr, config)
  local path = vim.api.nvim_buf_get_name(bufnr)
  if vim.lsp.start then
    vim.lsp.start({ name = 'tevix', cmd = config.cmd, root_dir = root_dir(path, config.root_markers) },
      { bufnr = bufnr })
    return
  end
  -- Neovim 0.7: start the client by hand.
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    client_id = vim.lsp.start_client({ name = 'tevix', cmd = config.cmd, root_dir = root_dir(path, config.root_markers) })
  end
  if client_id then vim.lsp.buf_attach_client(bufnr, client_id) end
end

function M.setup(opts)
  local config = vim.tbl_extend('force', defaults, opts or {})
  local group = vim.api.nvim_create_augroup('tevix', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group, pattern = '*.tvx', command = 'setfiletype tevix',
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group, pattern = 'tevix',
    callback = function(args)
      vim.bo[args.buf].commentstring = '// %s'
      M.attach(args.buf, config)
    end,
  })
end

return M
