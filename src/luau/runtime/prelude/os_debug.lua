-- Luau's os (clock, date, difftime, time) and debug (info, traceback).
local P = ...
local raw, C = P.raw, P.C
local error, rawtype, select = raw.error, raw.type, raw.select
local getinfo, traceback = raw.debug.getinfo, raw.debug.traceback
local checktype, argerr, typeerr = P.checktype, P.argerr, P.typeerr
local find, sub, byte = raw.string.find, raw.string.sub, raw.string.byte

P.lib.os = { clock = C.clock, date = C.date, difftime = raw.os.difftime, time = C.time }

local dbg = {}

-- Engine chunk functions that stand in for C functions, described as those.
local stand_ins = raw.setmetatable({}, { __mode = "k" })
P.stand_ins = stand_ins

-- debug.info([thread,] level | function, options)
function dbg.info(...)
  local n = select("#", ...)
  local a, b, c = ...
  local co, target, opts
  if rawtype(a) == "thread" then
    co, target, opts = a, b, c
  else
    target, opts = a, b
  end
  local optarg = co and 3 or 2
  if rawtype(opts) ~= "string" then typeerr(optarg, "info", "string", opts, n < optarg, 3) end
  local ar
  if rawtype(target) == "function" then
    ar = getinfo(stand_ins[target] or target, "Slnu")
  elseif rawtype(target) == "number" then
    if target < 0 then argerr(optarg - 1, "info", "level can't be negative") end
    if co then
      ar = getinfo(co, target, "Slnuf")
    else
      ar = getinfo(target + 1, "Slnuf")
    end
    if not ar then return end
  else
    typeerr(optarg - 1, "info", "function or level", target, false, 3)
  end
  local out, k = {}, 0
  for i = 1, #opts do
    local o = sub(opts, i, i)
    if o == "s" then
      k = k + 1 out[k] = ar.short_src
    elseif o == "l" then
      k = k + 1
      out[k] = rawtype(target) == "function" and ar.linedefined or ar.currentline
    elseif o == "n" then
      k = k + 1 out[k] = ar.name
    elseif o == "a" then
      out[k + 1] = ar.nparams or 0
      out[k + 2] = ar.isvararg or false
      k = k + 2
    elseif o == "f" then
      k = k + 1
      out[k] = rawtype(target) == "function" and target or ar.func
    else
      argerr(optarg, "info", "invalid option", 3)
    end
  end
  return raw.unpack(out, 1, k)
end

-- Luau's form: one line per script frame, "source:line function name";
-- frames of C functions and of the runtime's own library code are left out.
local function traceback_of(co, msg, level)
  local out, n = {}, 0
  if msg ~= nil then n = 1 out[1] = msg .. "\n" end
  local i = level
  while true do
    local ar
    if co then ar = getinfo(co, i, "Sln") else ar = getinfo(i, "Sln") end
    if not ar then break end
    if ar.what ~= "C" and ar.short_src ~= "[C]" then
      local line = ar.short_src
      if ar.currentline and ar.currentline > 0 then line = line .. ":" .. ar.currentline end
      if ar.name then line = line .. " function " .. ar.name end
      n = n + 1
      out[n] = line .. "\n"
    end
    i = i + 1
  end
  return raw.table.concat(out, "", 1, n)
end

function dbg.traceback(...)
  local a = ...
  local co, msg, level
  if rawtype(a) == "thread" then
    co, msg, level = a, select(2, ...)
  else
    msg, level = ...
  end
  if msg ~= nil and rawtype(msg) ~= "string" and rawtype(msg) ~= "number" then return msg end
  if msg ~= nil then msg = P.tostring(msg) end
  if level ~= nil and rawtype(level) ~= "number" then
    typeerr(co and 3 or 2, "traceback", "number", level, false, 3)
  end
  level = level or 1
  if level < 0 then argerr(co and 3 or 2, "traceback", "level can't be negative") end
  if co then
    local r = traceback_of(co, msg, level)
    return r
  end
  local r = traceback_of(nil, msg, level + 1)  -- + this function's frame
  return r
end

P.lib.debug = dbg
