-- One zerlinth-lsp for every Zerlinth buffer, on Neovim 0.7 and later.
--
--   require("zerlinth").setup({ cmd = { "/path/to/build/bin/zerlinth-lsp" } })
--
-- On 0.7 `vim.filetype.add` does nothing unless `vim.g.do_filetype_lua` is set, and
-- `vim.lsp.start_client` attaches no buffer: detection is an autocommand on every version,
-- and on 0.7 each buffer is attached to the one client by hand (`vim.lsp.start` does both
-- on 0.8 and later).
local M = {}

local config = {
  cmd = { "zerlinth-lsp" },
  -- The server reads no files; one root (the directory at set-up) keeps it to one server.
  root_dir = nil,
}

-- 0.7's single client, started on first use.
local client_id = nil

local function report(message)
  vim.schedule(function()
    vim.notify("zerlinth: " .. message, vim.log.levels.ERROR)
  end)
end

local function server_config()
  return {
    name = "zerlinth-lsp",
    cmd = config.cmd,
    root_dir = config.root_dir,
  }
end

-- 0.7: start_client, once, then attach each buffer to it.
local function attach_0_7(bufnr)
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client or client.is_stopped(client) then
    local ok, id = pcall(vim.lsp.start_client, server_config())
    if not ok or id == nil then
      report("cannot start `" .. config.cmd[1] .. "`: " .. tostring(id))
      return nil
    end
    client_id = id
  end
  vim.lsp.buf_attach_client(bufnr, client_id)
  return client_id
end

-- Attaches `bufnr` (default: the current buffer) to the one server, starting it on first
-- use; returns the client id, or nil when the server cannot be started.
function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  if vim.fn.executable(config.cmd[1]) ~= 1 then
    report("cannot start `" .. config.cmd[1] .. "`: not an executable; pass its absolute path as `cmd`"
      .. " to require(\"zerlinth\").setup()")
    return nil
  end
  if vim.lsp.start == nil then
    return attach_0_7(bufnr)
  end
  -- 0.8 and later reuse the running client of the same name and root, and attach.
  local ok, id = pcall(vim.lsp.start, server_config(), { bufnr = bufnr })
  if not ok or id == nil then
    report("cannot start `" .. config.cmd[1] .. "`: " .. tostring(id))
    return nil
  end
  return id
end

-- Detects `.zl` files as `zerlinth` and attaches every Zerlinth buffer, open or to come.
-- `opts.cmd` is the server's command line (default: `zerlinth-lsp` from PATH).
function M.setup(opts)
  config = vim.tbl_extend("force", config, opts or {})
  config.root_dir = config.root_dir or (vim.uv or vim.loop).cwd()
  local group = vim.api.nvim_create_augroup("zerlinth", { clear = true })
  vim.api.nvim_create_autocmd({ "BufRead", "BufNewFile" }, {
    group = group,
    pattern = "*.zl",
    command = "setfiletype zerlinth",
  })
  vim.api.nvim_create_autocmd("FileType", {
    group = group,
    pattern = "zerlinth",
    callback = function(args)
      M.attach(args.buf)
    end,
  })
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr) and vim.bo[bufnr].filetype == "zerlinth" then
      M.attach(bufnr)
    end
  end
end

return M
