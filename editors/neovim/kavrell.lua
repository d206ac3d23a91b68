-- KAVRELL in Neovim (0.7 or later): the file type, and kavrell-lsp for every buffer of it.
-- Copy into your configuration (for example ~/.config/nvim/plugin/kavrell.lua) and put
-- editors/vim on the 'runtimepath' for the syntax file.
vim.cmd([[autocmd BufRead,BufNewFile *.asc setfiletype kavrell]])

vim.api.nvim_create_autocmd('FileType', {
  pattern = 'kavrell',
  callback = function(args)
    -- The workspace folder: the nearest directory above with a .git, else the file's own.
    -- Include names resolve against it, as the command line's do against its directory.
    local file = vim.api.nvim_buf_get_name(args.buf)
    local marker = vim.fn.finddir('.git', vim.fn.fnamemodify(file, ':p:h') .. ';')
    local root = marker ~= '' and vim.fn.fnamemodify(marker, ':p:h:h') or vim.fn.fnamemodify(file, ':p:h')
    local config = { name = 'kavrell', cmd = { 'kavrell-lsp' }, root_dir = root }
    if vim.lsp.start then
      vim.lsp.start(config)  -- 0.8 and later reuse one server per root
    else
      local client = vim.lsp.start_client(config)
      if client then vim.lsp.buf_attach_client(args.buf, client) end
    end
  end,
})
