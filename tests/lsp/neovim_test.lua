-- Run by neovim_test.sh: opens the planted example, waits for the server's diagnostics,
-- checks their line, column and code, jumps from a label's use to its definition and
-- checks the cursor; then reads the command line's console through the Vim compiler file's
-- errorformat and the syntax file's groups. Ends Neovim with status 0 when everything held, 1 otherwise.
local server = os.getenv('KAVRELL_LSP')
local project = os.getenv('KAVRELL_PROJECT')

local function finish(failure)
  if failure then
    io.stderr:write('FAIL: ' .. failure .. '\n')
    vim.cmd('cquit 1')
  end
  io.stdout:write('neovim: diagnostics and definition as expected\n')
  vim.cmd('qall!')
end

local function run()
  vim.cmd('edit ' .. project .. '/oneshot.asc')
  local buffer = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({ name = 'kavrell', cmd = { server }, root_dir = project })
  if not client then return 'the server did not start' end
  vim.lsp.buf_attach_client(buffer, client)

  -- The planted lines, 1-based as Neovim's search gives them.
  local nowhere = vim.fn.search('GOTO NOWHERE', 'nw')
  local nothing = vim.fn.search('AU A := NOTHING', 'nw')
  local use = vim.fn.search('GOTO OS_CANCEL', 'nw')
  local definition = vim.fn.search('^OS_CANCEL:', 'nw')

  if not vim.wait(20000, function() return #vim.diagnostic.get(buffer) >= 2 end, 20) then
    return 'no diagnostics arrived'
  end
  local expected = {
    { code = 47, lnum = nowhere - 1, col = 6 },  -- at NOWHERE, after the tab and GOTO
    { code = 54, lnum = nothing - 1, col = 9 },  -- at NOTHING
  }
  local found = vim.diagnostic.get(buffer)
  for _, want in ipairs(expected) do
    local hit = false
    for _, d in ipairs(found) do
      if d.code == want.code and d.lnum == want.lnum and d.col == want.col and
          d.source == 'kavrell' and d.severity == vim.diagnostic.severity.ERROR then
        hit = true
      end
    end
    if not hit then
      return 'no diagnostic ' .. want.code .. ' at ' .. want.lnum .. ':' .. want.col ..
          ' among ' .. vim.inspect(found)
    end
  end
  if #found ~= #expected then return 'unexpected diagnostics: ' .. vim.inspect(found) end

  -- Go to definition from the use of OS_CANCEL.
  vim.api.nvim_win_set_cursor(0, { use, 7 })
  vim.lsp.buf.definition()
  if not vim.wait(20000, function() return vim.api.nvim_win_get_cursor(0)[1] == definition end, 20) then
    return 'the cursor stayed at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)) ..
        ', the definition is on line ' .. definition
  end
  if vim.api.nvim_win_get_cursor(0)[2] ~= 0 then
    return 'the cursor is not at the label: ' .. vim.inspect(vim.api.nvim_win_get_cursor(0))
  end
  vim.lsp.stop_client(client)

  -- The console of the command line, read with the errorformat of editors/vim.
  vim.opt.runtimepath:append(os.getenv('KAVRELL_EDITORS') .. '/vim')
  vim.cmd('compiler kavrell')
  vim.cmd('cd ' .. project)  -- include names resolve against the directory, as in a shell
  local console = vim.fn.systemlist({ os.getenv('KAVRELL'), project .. '/oneshot.asc' })
  vim.fn.setqflist({}, 'r', { lines = console, efm = vim.o.errorformat })
  local entries = {}
  for _, e in ipairs(vim.fn.getqflist()) do
    if e.valid == 1 then table.insert(entries, e.type .. e.nr .. ':' .. e.lnum) end
  end
  local wanted = { 'E54:' .. nothing, 'E47:' .. nowhere }
  table.sort(entries)
  table.sort(wanted)
  if vim.inspect(entries) ~= vim.inspect(wanted) then
    return 'errorformat read ' .. vim.inspect(entries) .. ' from ' .. vim.inspect(console)
  end

  -- The syntax file: a label, a macro call, a directive.
  vim.cmd('syntax on')
  vim.cmd('setfiletype kavrell')
  local function group(line, col) return vim.fn.synIDattr(vim.fn.synID(line, col, 1), 'name') end
  if group(definition, 1) ~= 'kavrellLabel' or group(vim.fn.search('@QUIT', 'nw'), 10) ~= 'kavrellMacroCall' or
      group(vim.fn.search('^%TYPE', 'nw'), 1) ~= 'kavrellDirective' then
    return 'syntax groups: ' .. group(definition, 1) .. ' ' .. group(vim.fn.search('@QUIT', 'nw'), 10)
  end
  return nil
end

local ok, failure = pcall(run)
if not ok then finish('error: ' .. tostring(failure)) end
finish(failure)
