-- Run by run.sh: opens fixture.zl, waits for the server's diagnostics and asks for hover
-- and definition. Every wait is bounded; any failure quits with status 1.
local plugin = assert(os.getenv("ZERLINTH_NVIM_PLUGIN"), "ZERLINTH_NVIM_PLUGIN is not set")
local server = assert(os.getenv("ZERLINTH_LSP"), "ZERLINTH_LSP is not set")
local kWait = 15000
local clients = vim.lsp.get_clients or vim.lsp.get_active_clients

-- The ids of the clients attached to `bufnr`.
local function client_ids(bufnr)
  local attached = vim.lsp.get_clients and vim.lsp.get_clients({ bufnr = bufnr }) or vim.lsp.buf_get_clients(bufnr)
  local ids = {}
  for _, client in pairs(attached) do
    table.insert(ids, client.id)
  end
  return ids
end

local passed, failed = 0, 0
local function check(name, condition, detail)
  if condition then
    passed = passed + 1
    io.stdout:write("ok - " .. name .. "\n")
  else
    failed = failed + 1
    io.stdout:write("not ok - " .. name .. (detail and (": " .. vim.inspect(detail)) or "") .. "\n")
  end
end

-- The first result of a request to the attached server, or nil and what went wrong.
local function request(bufnr, method, line, character)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(bufnr) },
    position = { line = line, character = character },
  }
  local responses, err = vim.lsp.buf_request_sync(bufnr, method, params, kWait)
  if not responses then
    return nil, err
  end
  for _, response in pairs(responses) do
    if response.error then
      return nil, response.error
    end
    return response.result
  end
  return nil, "no response"
end

local function run()
  vim.opt.runtimepath:prepend(plugin)
  vim.opt.swapfile = false
  require("zerlinth").setup({ cmd = { server } })
  vim.cmd("edit " .. vim.fn.fnameescape(plugin .. "/test/fixture.zl"))
  local bufnr = vim.api.nvim_get_current_buf()
  check("the file is detected as zerlinth", vim.bo[bufnr].filetype == "zerlinth", vim.bo[bufnr].filetype)

  local arrived = vim.wait(kWait, function()
    return #vim.diagnostic.get(bufnr) > 0
  end, 20)
  local diagnostics = vim.diagnostic.get(bufnr)
  check("the server publishes the deliberate error", arrived, diagnostics)
  if arrived then
    local d = diagnostics[1]
    check("the error is the unresolved `totl` on line 7", d.lnum == 6 and d.col == 33
      and d.severity == vim.diagnostic.severity.ERROR and d.message:find("totl", 1, true) ~= nil, d)
  end

  -- The field `total` is declared on line 3 (from 0: 2) and used in `read` on line 5 (4).
  local hover, hover_error = request(bufnr, "textDocument/hover", 2, 10)
  local hover_text = hover and hover.contents and (hover.contents.value or vim.inspect(hover.contents)) or ""
  check("hover names the field and its type", hover_text:find("total", 1, true) ~= nil
    and hover_text:find("amount", 1, true) ~= nil, hover or hover_error)

  local definition, definition_error = request(bufnr, "textDocument/definition", 4, 32)
  local location = definition and (definition.range and definition or definition[1])
  check("definition goes to the field's declaration", location ~= nil and location.range.start.line == 2
    and location.uri == vim.uri_from_bufnr(bufnr), definition or definition_error)

  -- A second Zerlinth buffer joins the same server.
  local second = vim.fn.tempname() .. ".zl"
  vim.fn.writefile({ "vault Second {}" }, second)
  vim.cmd("edit " .. vim.fn.fnameescape(second))
  local second_bufnr = vim.api.nvim_get_current_buf()
  local first_ids, second_ids = client_ids(bufnr), client_ids(second_bufnr)
  check("one server serves both buffers", #clients() == 1 and #first_ids == 1 and #second_ids == 1
    and first_ids[1] == second_ids[1], { clients = #clients(), first = first_ids, second = second_ids })
  os.remove(second)
end

local ok, err = pcall(run)
check("the test ran to its end", ok, err)
-- The server goes with the editor; it is stopped first so that nothing outlives the test.
vim.lsp.stop_client(clients())
vim.wait(5000, function()
  return #clients() == 0
end, 20)
io.stdout:write(string.format("%d passed, %d failed\n", passed, failed))
if failed > 0 then
  vim.cmd("cquit 1")
else
  vim.cmd("qall!")
end
