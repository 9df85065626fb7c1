-- Errors that LuaJIT words without what Luau says (the operator of a failed
-- comparison, the receiver of a missing method, the type of a bad 'for'
-- value) are reworded while the faulting frame still exists: P.on_error is
-- the message handler of pcall and of the C side's protected calls. It reads
-- the instructions of the error's line and the values in their slots; when
-- no instruction fits, the message stays as LuaJIT wrote it.
local P = ...
local raw = P.raw
local rawtype, pcall, floor, tonumber = raw.type, raw.pcall, raw.math.floor, raw.tonumber
local find, sub, gsub, match = raw.string.find, raw.string.sub, raw.string.gsub, raw.string.match
local getinfo, getlocal = raw.debug.getinfo, raw.debug.getlocal
local typeof = P.typeof
local jutil, bcnames = P.jutil, P.bcnames
local funcbc, funcinfo, funck = jutil.funcbc, jutil.funcinfo, jutil.funck

local names = {}
if bcnames then
  for i = 0, #bcnames / 6 - 1 do
    names[i] = gsub(sub(bcnames, i * 6 + 1, i * 6 + 6), " ", "")
  end
end

local function decode(ins)
  local op = names[ins % 256]
  return op, floor(ins / 256) % 256, floor(ins / 16777216), floor(ins / 65536) % 256, floor(ins / 65536)
end

-- The distance from a call's function slot to its first argument: 1, or 2
-- when frames take two slots (GC64). Read off a known method call.
local function probe(o) o:m() end
local frame_slots = 1
do
  local tgets_a, mov_a
  for pc = 1, 16 do
    local ins = funcbc(probe, pc)
    if not ins then break end
    local op, a = decode(ins)
    if op == "TGETS" then tgets_a = a end
    if op == "MOV" then mov_a = a end
  end
  if tgets_a and mov_a then frame_slots = mov_a - tgets_a end
end

-- Calls fn(op, a, b, c, d, pc) for each instruction of func on `line` until
-- it returns a value, and returns that value.
local function each_on_line(func, line, fn)
  local info = funcinfo(func)
  local n = info and info.bytecodes
  if not n or not bcnames then return nil end
  for pc = 1, n - 1 do
    local at = funcinfo(func, pc)
    if at and at.currentline == line then
      local ins = funcbc(func, pc)
      if ins then
        local r = fn(pc, decode(ins))
        if r ~= nil then return r end
      end
    end
  end
  return nil
end

local COMPARE = { ISLT = "<", ISGE = "<", ISLE = "<=", ISGT = "<=" }
local ARITH = { ADDVV = "add", SUBVV = "sub", MULVV = "mul", DIVVV = "div", MODVV = "mod", POW = "pow" }
local CALLS = { CALL = true, CALLM = true, CALLT = true, CALLMT = true }
local FOR = { ["'for' initial value must be a number"] = "initial value", ["'for' limit must be a number"] = "limit",
              ["'for' step must be a number"] = "step" }
local FOR_SLOT = { ["initial value"] = 0, limit = 1, step = 2 }

local function operands_text(ta, tb)
  if ta == tb then return ta end
  return ta .. " and " .. tb
end

-- level: the faulting frame, counted from reword itself, or in thread co
-- (a coroutine that died of the error keeps its frames).
local function reword(msg, level, co)
  local at = find(msg, "attempt to ", 1, true) or find(msg, "'for' ", 1, true)
  if not at then return nil end
  local head, text = sub(msg, 1, at - 1), sub(msg, at)
  local ar
  if co then ar = getinfo(co, level, "fl") else ar = getinfo(level, "fl") end
  if not ar or rawtype(ar.func) ~= "function" then return nil end
  local func, line = ar.func, ar.currentline
  -- a dead coroutine's frame has no current line left: the message has it
  if not line or line <= 0 then line = tonumber(match(head, ":(%d+): $")) end
  if not line then return nil end
  -- the frame's slots (locals and temporaries) as they were at the error
  local vals, has = {}, {}
  for i = 1, 255 do
    local name, v
    if co then name, v = getlocal(co, level, i) else name, v = getlocal(level, i) end
    if name == nil then break end
    vals[i - 1], has[i - 1] = v, true
  end
  local function slot(s) return vals[s], has[s] == true end

  if sub(text, 1, 18) == "attempt to compare" then
    local out = each_on_line(func, line, function(_, op, a, _, _, d)
      local sym = COMPARE[op]
      if not sym then return nil end
      local va, oka = slot(a)
      local vd, okd = slot(d)
      if not oka or not okd then return nil end
      local ta, td = rawtype(va), rawtype(vd)
      if ta == td and (ta == "number" or ta == "string") then return nil end
      return "attempt to compare " .. typeof(va) .. " " .. sym .. " " .. typeof(vd)
    end)
    return out and head .. out
  end

  if sub(text, 1, 30) == "attempt to perform arithmetic " then
    local out = each_on_line(func, line, function(_, op, _, b, c, d)
      local name = ARITH[op]
      if name then
        local vb, okb = slot(b)
        local vc, okc = slot(c)
        if okb and okc and (rawtype(vb) ~= "number" or rawtype(vc) ~= "number") then
          return "attempt to perform arithmetic (" .. name .. ") on " .. operands_text(typeof(vb), typeof(vc))
        end
      elseif op == "UNM" then
        local v, ok = slot(d)
        if ok and rawtype(v) ~= "number" then return "attempt to perform arithmetic (unm) on " .. typeof(v) end
      end
      return nil
    end)
    return out and head .. out
  end

  local _, _, key, ctype = find(text, "^attempt to call method '([^']*)' %(a (%a+) value%)")
  if key then
    if ctype ~= "nil" then return head .. "attempt to call a " .. ctype .. " value" end
    local out = each_on_line(func, line, function(pc, op, a)
      if not CALLS[op] then return nil end
      local f, okf = slot(a)
      if not okf or f ~= nil then return nil end
      -- a method call copies its receiver just above the function slot
      local self_slot = a + frame_slots
      local found = false
      for back = pc - 1, 1, -1 do
        local pop, da = decode(funcbc(func, back))
        if pop == "MOV" and da == self_slot then found = true break end
        if CALLS[pop] then break end
      end
      if not found then return nil end
      local recv, okr = slot(self_slot)
      if not okr then return nil end
      return "attempt to call missing method '" .. key .. "' of " .. typeof(recv)
    end)
    return out and head .. out
  end

  -- a vector's fields are constant to the FFI; Luau says the vector cannot be indexed for a write
  if text == "attempt to write to constant location" then
    local out = each_on_line(func, line, function(_, op, _, b, c)
      if op ~= "TSETS" and op ~= "TSETV" then return nil end
      local obj, ok = slot(b)
      if not ok or typeof(obj) ~= "vector" then return nil end
      local key
      if op == "TSETS" then key = funck(func, -c - 1) else key = slot(c) end
      if rawtype(key) == "string" then return "attempt to index vector with '" .. key .. "'" end
      return "attempt to index vector with " .. typeof(key)
    end)
    return out and head .. out
  end

  local which = FOR[text]
  if which then
    local out = each_on_line(func, line, function(_, op, a)
      if op ~= "FORI" and op ~= "JFORI" then return nil end
      local v, ok = slot(a + FOR_SLOT[which])
      if not ok or rawtype(v) == "number" then return nil end
      return "invalid 'for' " .. which .. " (number expected, got " .. typeof(v) .. ")"
    end)
    return out and head .. out
  end
  return nil
end

-- The message of a coroutine that died of an error, from its own frames.
function P.on_coroutine_error(co, e)
  if rawtype(e) ~= "string" or not (find(e, "attempt to ", 1, true) or find(e, "'for' ", 1, true)) then return e end
  local ok, r = pcall(reword, e, 0, co)
  if ok and r then return r end
  return e
end

-- reword, pcall, this handler, then the frame that raised
local FAULT_LEVEL = 4

-- The message handler: a string error gets its Luau wording where the frame
-- tells it; anything else passes unchanged.
-- `depth`: frames between the handler and the faulting one (a wrapper's).
-- The library functions by their own names: Luau names a function in its
-- argument errors by what it is, LuaJIT by the call site ("to 'myfind'" for a
-- local alias, "to '?'" when pcall calls it directly).
local lib_names
local function library_name(f)
  if not lib_names then
    lib_names = {}
    for _, t in raw.ipairs({ raw.string, raw.table, raw.math, raw.os, raw.coroutine }) do
      for k, v in raw.pairs(t) do
        if rawtype(v) == "function" then lib_names[v] = k end
      end
    end
    for _, k in raw.ipairs({ "setmetatable", "getmetatable", "rawget", "rawset", "rawequal", "select", "tonumber",
                            "tostring", "ipairs", "pairs", "next", "unpack" }) do
      if rawtype(raw[k]) == "function" then lib_names[raw[k]] = k end
    end
  end
  return lib_names[f]
end

function P.on_error(e, depth)
  -- kept to a few fast calls: after a stack overflow the handler has little room
  if rawtype(e) == "string" and find(e, "bad argument #", 1, true) then
    -- this handler, the message handler, then the function that raised
    local ar = getinfo(2 + (depth or 0), "f")
    local name = ar and library_name(ar.func)
    if name then e = gsub(e, "bad argument (#%d+) to '[^']*'", "bad argument %1 to '" .. name .. "'", 1) end
    return e
  end
  if rawtype(e) ~= "string" or not (find(e, "attempt to ", 1, true) or find(e, "'for' ", 1, true)) then return e end
  local ok, r = pcall(reword, e, FAULT_LEVEL + (depth or 0))
  if ok and r then return r end
  return e
end

-- The handler of pcall. After a stack overflow a handler may have no room to
-- call anything, and LuaJIT then answers "error in error handling": the
-- message is kept first (an assignment needs no room) so that the caller can
-- still report it (take_pending). When there was no room even to start the
-- handler, the error can only have been a stack overflow (handler_runs shows
-- whether it started).
local on_error, pending, runs = P.on_error, nil, 0
function P.pcall_handler(e)
  runs = runs + 1
  pending = e
  local r = on_error(e, 1)
  pending = nil
  return r
end
function P.take_pending()
  local e = pending
  pending = nil
  return e
end
function P.handler_runs() return runs end
