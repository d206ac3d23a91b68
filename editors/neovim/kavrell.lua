-- KAVRELL in Neovim (0.7 or later): kavrell-lsp for every KAVRELL buffer, one server per
-- project, with completion, tags and the usual maps on the buffers it serves.
--
-- Install: link this file into your configuration's plugin folder,
--   ln -s /path/to/editors/neovim/kavrell.lua ~/.config/nvim/plugin/kavrell.lua
-- Linked, it puts its sibling folder editors/vim (file types, syntax, :compiler kavrell)
-- on the 'runtimepath' itself; copied, add that folder yourself:
--   vim.opt.runtimepath:append('/path/to/editors/vim')
-- kavrell-lsp is looked up on the PATH; set vim.g.kavrell_lsp to a full path otherwise.

-- editors/vim beside the real location of this file, when it is there.
local this = debug.getinfo(1, 'S').source:gsub('^@', '')
local real = (vim.uv or vim.loop).fs_realpath(this)
if real then
  local vimdir = vim.fn.fnamemodify(real, ':h:h') .. '/vim'
  if vim.fn.filereadable(vimdir .. '/ftdetect/kavrell.vim') == 1 and
      not vim.tbl_contains(vim.opt.runtimepath:get(), vimdir) then
    vim.opt.runtimepath:append(vimdir)
    -- This file runs after the file type scripts have been read: read ours now.
    vim.cmd('augroup filetypedetect')
    vim.cmd('runtime! ftdetect/kavrell.vim')
    vim.cmd('augroup END')
  end
end

-- The project folder: the nearest folder above the file holding a .git, else the file's
-- own folder. The server resolves a program's includes from the program's folder, so the
-- root only decides which buffers share a server and where it looks for the programs
-- that include an include file.
local function project_root(file)
  local folder = vim.fn.fnamemodify(file, ':p:h')
  local marker = vim.fn.finddir('.git', folder .. ';')
  if marker == '' then marker = vim.fn.findfile('.git', folder .. ';') end  -- a worktree
  if marker == '' then return folder end
  return vim.fn.fnamemodify(marker, ':p'):gsub('/$', ''):match('^(.*)/[^/]*$')
end

local function on_attach(_, buffer)
  vim.bo[buffer].omnifunc = 'v:lua.vim.lsp.omnifunc'
  vim.bo[buffer].tagfunc = 'v:lua.vim.lsp.tagfunc'
  local function map(keys, action, what)
    vim.keymap.set('n', keys, action, { buffer = buffer, silent = true, desc = 'kavrell-lsp: ' .. what })
  end
  map('K', vim.lsp.buf.hover, 'hover')
  map('gd', vim.lsp.buf.definition, 'go to definition')
  map('gr', vim.lsp.buf.references, 'references')
end

-- Clients started here, by project folder (Neovim 0.7 has no vim.lsp.start to reuse them).
local clients = {}
local missing = false  -- said once that the server cannot be found

vim.api.nvim_create_autocmd('FileType', {
  group = vim.api.nvim_create_augroup('kavrell_lsp', { clear = true }),
  pattern = 'kavrell',
  callback = function(args)
    local file = vim.api.nvim_buf_get_name(args.buf)
    if file == '' or vim.bo[args.buf].buftype ~= '' then return end
    local command = vim.g.kavrell_lsp or 'kavrell-lsp'
    if vim.fn.executable(command) == 0 then
      if not missing then
        missing = true
        vim.notify(command .. ' is not on the PATH: KAVRELL buffers get no language server',
          vim.log.levels.WARN)
      end
      return
    end
    local root = project_root(file)
    local config = { name = 'kavrell', cmd = { command }, root_dir = root, on_attach = on_attach }
    if vim.lsp.start then
      vim.lsp.start(config, { bufnr = args.buf })  -- reuses the client of the same root
      return
    end
    local id = clients[root]
    local client = id and vim.lsp.get_client_by_id(id)
    if not client or client.is_stopped() then
      id = vim.lsp.start_client(config)
      if not id then return end
      clients[root] = id
    end
    vim.lsp.buf_attach_client(args.buf, id)
  end,
})
