-- Run by neovim_test.sh in a Neovim that loaded only the shipped set-up, with the case's
-- file open. Drives it through the keys a user presses and reads what Neovim then shows:
-- diagnostics, the hover window, the cursor after a jump, the completion menu, the
-- clients. Ends Neovim with status 0 when the case held, 1 otherwise.
local case = os.getenv('KAVRELL_CASE')
local co

local function finish(failure)
  if failure then
    io.stderr:write('FAIL (' .. case .. '): ' .. failure .. '\n')
    vim.cmd('cquit 1')
  end
  io.stdout:write('neovim ' .. case .. ': as expected\n')
  vim.cmd('qall!')
end

-- Lets Neovim run (keys typed, server answers) until `ready` holds or `ms` have passed.
local function wait(ready, ms)
  local deadline = vim.loop.now() + (ms or 15000)
  while not ready() do
    if vim.loop.now() > deadline then return false end
    vim.defer_fn(function()
      local ok, failure = coroutine.resume(co)
      if not ok then finish('error: ' .. tostring(failure)) end
    end, 20)
    coroutine.yield()
  end
  return true
end

-- The diagnostics the server has published, by file: a file with none published is nil.
local published = {}
local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
  published[vim.uri_to_fname(result.uri)] = result.diagnostics
  return publish(err, result, ctx, config)
end

local function keys(typed)
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(typed, true, false, true), 'tx', false)
end

local function line_of(pattern)
  return vim.fn.search(pattern, 'nw')
end

local function attached(buffer)
  return next(vim.lsp.buf_get_clients(buffer)) ~= nil
end

local function float_text()
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= '' then
      return table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(window), 0, -1, false), '\n')
    end
  end
  return nil
end

local function describe(diagnostics)
  local out = {}
  for _, d in ipairs(diagnostics) do
    table.insert(out, string.format('%s at %d:%d %s', tostring(d.code), d.lnum + 1, d.col, d.message))
  end
  return table.concat(out, '; ')
end

-- Opened, the buffer has the type, the server and the options of the set-up, and the
-- server's first diagnostics for it have been shown.
local function opened(buffer)
  local file = vim.api.nvim_buf_get_name(buffer)
  if vim.bo[buffer].filetype ~= 'kavrell' then
    return 'the file type of ' .. file .. ' is "' .. vim.bo[buffer].filetype .. '"'
  end
  if not wait(function() return attached(buffer) end) then return 'no server for ' .. file end
  if vim.bo[buffer].omnifunc ~= 'v:lua.vim.lsp.omnifunc' or vim.bo[buffer].tagfunc ~= 'v:lua.vim.lsp.tagfunc' then
    return 'omnifunc "' .. vim.bo[buffer].omnifunc .. '", tagfunc "' .. vim.bo[buffer].tagfunc .. '"'
  end
  if not wait(function() return published[file] ~= nil end) then
    return 'no diagnostics were published for ' .. file
  end
  return nil
end

local cases = {}

-- The bundled example, opened from the clone's root: no diagnostic.
function cases.example()
  local buffer = vim.api.nvim_get_current_buf()
  local failure = opened(buffer)
  if failure then return failure end
  if #vim.diagnostic.get(buffer) > 0 then
    return 'diagnostics on the example: ' .. describe(vim.diagnostic.get(buffer))
  end
  return nil
end

-- On the banked example: the syntax, K, gd, Ctrl-] and gr answered by the server; three
-- buffers of the project on one server.
function cases.keys()
  local buffer = vim.api.nvim_get_current_buf()
  local failure = opened(buffer)
  if failure then return failure end
  if vim.b.current_syntax ~= 'kavrell' then return 'no kavrell syntax' end

  local definition = line_of('^COUNT_EDGE:')
  local use = line_of('CALL COUNT_EDGE')
  vim.api.nvim_win_set_cursor(0, { definition, 2 })
  keys('K')
  if not wait(function() return float_text() ~= nil end) then return 'K showed no hover' end
  local hover = float_text()
  if not hover:find('COUNT_EDGE', 1, true) then
    return 'the hover says: ' .. hover
  end
  for _, window in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(window).relative ~= '' then vim.api.nvim_win_close(window, true) end
  end

  for _, jump in ipairs({ 'gd', '<C-]>' }) do
    vim.api.nvim_win_set_cursor(0, { use, (vim.fn.getline(use):find('COUNT_EDGE')) })
    keys(jump)
    if not wait(function() return vim.api.nvim_win_get_cursor(0)[1] == definition end) then
      return jump .. ' left the cursor at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)) ..
          ', the definition is on line ' .. definition
    end
  end

  vim.api.nvim_win_set_cursor(0, { definition, 0 })
  vim.fn.setqflist({}, 'r')
  keys('gr')
  local uses = {}
  for line = 1, vim.fn.line('$') do
    if vim.fn.getline(line):find('CALL COUNT_EDGE', 1, true) then uses[line] = true end
  end
  if not wait(function() return #vim.fn.getqflist() > 0 end) then return 'gr listed nothing' end
  for _, entry in ipairs(vim.fn.getqflist()) do uses[entry.lnum] = nil end
  if next(uses) then return 'gr missed the uses on lines ' .. vim.inspect(vim.tbl_keys(uses)) end
  vim.cmd('cclose')

  -- Three buffers of the project: one server.
  local buffers = { buffer }
  for _, file in ipairs({ 'examples/oneshot/oneshot.asc', 'examples/oneshot/evtlib.inc' }) do
    vim.cmd('edit ' .. file)
    table.insert(buffers, vim.api.nvim_get_current_buf())
  end
  local ids = {}
  for _, b in ipairs(buffers) do
    if not wait(function() return attached(b) end) then
      return 'no server for ' .. vim.api.nvim_buf_get_name(b)
    end
    for id in pairs(vim.lsp.buf_get_clients(b)) do ids[id] = true end
  end
  if #vim.tbl_keys(ids) ~= 1 or #vim.lsp.get_active_clients() ~= 1 then
    return #vim.lsp.get_active_clients() .. ' clients for three buffers of one project'
  end
  return nil
end

-- The include file opened alone: diagnosed through the program that includes it, so it
-- shows nothing until an error is planted in it.
function cases.include()
  local buffer = vim.api.nvim_get_current_buf()
  local failure = opened(buffer)
  if failure then return failure end
  if #vim.diagnostic.get(buffer) > 0 then
    return 'diagnostics on the include file: ' .. describe(vim.diagnostic.get(buffer))
  end
  local line = line_of('^CNT_EDGE:') + 1
  vim.api.nvim_buf_set_lines(buffer, line - 1, line - 1, false, { '\tAU A := NOTHING.' })
  if not wait(function() return #vim.diagnostic.get(buffer) > 0 end) then
    return 'no diagnostic for the error planted on line ' .. line
  end
  local found = vim.diagnostic.get(buffer)
  if #found ~= 1 or found[1].code ~= 54 or found[1].lnum ~= line - 1 or found[1].col ~= 9 then
    return 'planted 54 at ' .. line .. ':9, shown: ' .. describe(found)
  end
  return nil
end

-- A program in a subfolder of the repository, with errors planted: each at its line and
-- column, and nothing else.
function cases.planted()
  local buffer = vim.api.nvim_get_current_buf()
  local failure = opened(buffer)
  if failure then return failure end
  local expected = {
    { code = 47, lnum = line_of('GOTO NOWHERE') - 1, col = 6 },  -- at NOWHERE, after the tab and GOTO
    { code = 54, lnum = line_of('AU A := NOTHING') - 1, col = 9 },  -- at NOTHING
  }
  wait(function() return #vim.diagnostic.get(buffer) >= #expected end)
  local found = vim.diagnostic.get(buffer)
  for _, want in ipairs(expected) do
    local hit = false
    for _, d in ipairs(found) do
      hit = hit or (d.code == want.code and d.lnum == want.lnum and d.col == want.col and
          d.source == 'kavrell' and d.severity == vim.diagnostic.severity.ERROR)
    end
    if not hit then
      return 'no diagnostic ' .. want.code .. ' at ' .. (want.lnum + 1) .. ':' .. want.col ..
          ', shown: ' .. describe(found)
    end
  end
  if #found ~= #expected then return 'shown: ' .. describe(found) end
  return nil
end

-- Omni-completion after GOTO in bank 0 of the banked example: the labels of bank 0 only.
function cases.complete()
  local buffer = vim.api.nvim_get_current_buf()
  local failure = opened(buffer)
  if failure then return failure end
  vim.api.nvim_win_set_cursor(0, { line_of('^SQW_STOP:') + 2, 0 })
  -- Typed without 'x': Neovim stays in Insert mode for the menu.
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('o\tGOTO <C-x><C-o>', true, false, true), 'nt', false)
  local items
  wait(function()
    local info = vim.fn.complete_info({ 'items' })
    if info.items and #info.items > 0 then items = info.items end
    return items ~= nil
  end)
  keys('<Esc>')
  if not items then return 'Ctrl-X Ctrl-O offered nothing' end
  local words = {}
  for _, item in ipairs(items) do table.insert(words, item.word) end
  table.sort(words)
  local bank0 = { 'SQW_EDGE', 'SQW_START', 'SQW_STOP' }
  if vim.inspect(words) ~= vim.inspect(bank0) then
    return 'after GOTO in bank 0: ' .. table.concat(words, ' ')
  end
  return nil
end

co = coroutine.create(function()
  local run = cases[case]
  if not run then return finish('no case ' .. tostring(case)) end
  finish(run())
end)
vim.schedule(function()
  local ok, failure = coroutine.resume(co)
  if not ok then finish('error: ' .. tostring(failure)) end
end)
