-- Luau's string library: LuaJIT's functions without dump, format with Luau's
-- number text for %s and with %*, and string.split.
local P = ...
local raw, S, lib = P.raw, P.raw.string, {}
local error, select, rawtype, tonumber = raw.error, raw.select, raw.type, raw.tonumber
local find, sub, byte, format = S.find, S.sub, S.byte, S.format
local checkstring, argerr = P.checkstring, P.argerr
local tostring_ = P.tostring

-- LuaJIT wraps a huge count around to an empty result; Luau refuses it.
-- Luau's rep takes no separator: a third argument is ignored.
local rep = S.rep
local MAXSIZE = 2 ^ 30
S = raw.setmetatable({ rep = function(...)
  local s, n = ...
  if rawtype(n) == "number" and rawtype(s) == "string" and n > 1 then
    if #s * n > MAXSIZE then error("resulting string too large", 2) end
  end
  if select("#", ...) > 2 then return rep(s, n) end
  return rep(...)
end }, { __index = S })

local builtin = { "byte", "char", "find", "gmatch", "gsub", "len", "lower", "match", "rep", "reverse", "sub", "upper" }
for _, name in raw.ipairs(builtin) do lib[name] = S[name] end

-- LuaJIT reads a pattern up to its first NUL byte; Luau reads all of it. A
-- pattern holding NUL is rewritten with %z (LuaJIT's class for NUL) before it
-- reaches LuaJIT: outside a set and after % the byte becomes %z, and in a set
-- a range from NUL becomes %z and the range from \1. Patterns without NUL
-- pass unchanged, and so do plain searches (LuaJIT's plain find reads all of
-- the pattern).
--
-- %b takes its two delimiters as bytes, and LuaJIT cannot be given NUL there
-- in any form. Such a pattern runs on a copy of the subject in which NUL is
-- a control byte the subject, the pattern and the replacement do not hold (and
-- no range of the pattern takes in); every NUL of the pattern is rewritten to
-- that byte, and the results are mapped back. Control bytes fall in the same
-- classes as NUL, and sets keep %z as well for %f at the subject's ends.
local nul_pattern, nul_balance
do
  local concat = raw.table.concat
  local char, gsub = S.char, S.gsub
  local rewritten, count = {}, 0
  -- what NUL becomes outside a set and inside one; the ranges of the last rewrite
  local zout, zset, ranges = "%z", "%z", nil
  local function set_item(p, i, out)
    -- one item of a set at i; returns the index after it
    local c = sub(p, i, i)
    if c == "%" then
      local e = sub(p, i + 1, i + 1)
      out[#out + 1] = e == "\0" and zset or "%" .. e
      return i + 2
    end
    if sub(p, i + 1, i + 1) == "-" and i + 2 <= #p and sub(p, i + 2, i + 2) ~= "]" then
      local lo, hi = byte(p, i), byte(p, i + 2)
      if lo == 0 then
        out[#out + 1] = zset
        if hi >= 1 then out[#out + 1] = hi == 1 and "\1" or "\1-" .. sub(p, i + 2, i + 2) end
      elseif hi ~= 0 then
        out[#out + 1] = sub(p, i, i + 2)
        if ranges then ranges[#ranges + 1] = lo ranges[#ranges + 1] = hi end
      else
        out[#out + 1] = "\2-\1" -- down to NUL from above it: empty, as this range
      end
      return i + 3
    end
    out[#out + 1] = c == "\0" and zset or c
    return i + 1
  end
  local function set(p, i, out)
    -- the set opening at i ('['); returns the index after its ']'
    out[#out + 1] = "["
    i = i + 1
    if sub(p, i, i) == "^" then out[#out + 1] = "^" i = i + 1 end
    if sub(p, i, i) == "]" then out[#out + 1] = "]" i = i + 1 end
    while i <= #p and sub(p, i, i) ~= "]" do i = set_item(p, i, out) end
    if i <= #p then out[#out + 1] = "]" end
    return i + 1
  end
  -- the rewritten pattern, and whether a %b of it takes NUL as a delimiter
  local function rewrite(p)
    local out, i, n, balance = {}, 1, #p, false
    while i <= n do
      local c = sub(p, i, i)
      if c == "[" then
        i = set(p, i, out)
      elseif c == "%" then
        local e = sub(p, i + 1, i + 1)
        if e == "b" then
          local d = sub(p, i + 2, i + 3)
          if #d == 2 and find(d, "\0", 1, true) then
            balance = true
            out[#out + 1] = "%b" .. (zout == "%z" and d or gsub(d, "%z", sub(zout, 2)))
          else
            out[#out + 1] = sub(p, i, i + 3)
          end
          i = i + 4
        elseif e == "f" and sub(p, i + 2, i + 2) == "[" then
          out[#out + 1] = "%f"
          i = set(p, i + 2, out)
        else
          out[#out + 1] = e == "\0" and zout or "%" .. e
          i = i + 2
        end
      else
        out[#out + 1] = c == "\0" and zout or c
        i = i + 1
      end
    end
    return concat(out), balance
  end
  local balanced = {}
  function nul_pattern(p)
    local r = rewritten[p]
    if r == nil then
      if count >= 256 then rewritten, balanced, count = {}, {}, 0 end
      local b
      r, b = rewrite(p)
      rewritten[p], balanced[p], count = r, b, count + 1
    end
    return r, balanced[p]
  end
  local function inside(b, list)
    for k = 1, #list, 2 do
      if b >= list[k] and b <= list[k + 1] then return true end
    end
    return false
  end
  -- For a pattern whose %b takes NUL: the subject and pattern to give LuaJIT
  -- and the function that maps a result back; nil when no byte is free.
  function nul_balance(s, p, r)
    if rawtype(s) ~= "string" then return nil end
    local found = {}
    ranges = found
    rewrite(p)  -- collects the pattern's ranges
    ranges = nil
    for b = 1, 32 do
      local code = b == 32 and 127 or b
      local k = char(code)
      if not find(s, k, 1, true) and not find(p, k, 1, true) and not inside(code, found)
        and not (rawtype(r) == "string" and find(r, k, 1, true)) then
        zout, zset = "%" .. k, "%z" .. k
        local mp = rewrite(p)
        zout, zset = "%z", "%z"
        local function back(v)
          if rawtype(v) == "string" then return (gsub(v, k, "\0")) end
          return v
        end
        return (gsub(s, "%z", k)), mp, back
      end
    end
    return nil
  end
  local pack, unpack = raw.table.pack or function(...) return { n = select("#", ...), ... } end, raw.unpack
  local function back_all(back, ...)
    local r = pack(...)
    for k = 1, r.n do r[k] = back(r[k]) end
    return unpack(r, 1, r.n)
  end
  P.nul_back_all = back_all
  -- Closures are made here, not in the wrappers: a function that makes one
  -- closes upvalues before each return, which LuaJIT cannot compile, so
  -- every compiled caller would stop at each call.
  local function back_iterator(back, it) return function() return back_all(back, it()) end end
  -- the arguments pass as given (a missing one stays missing for the message)
  for _, name in raw.ipairs({ "find", "match", "gmatch" }) do
    local f = S[name]
    local plain_find = name == "find"
    local takes_init = name ~= "gmatch"
    lib[name] = function(...)
      local s, p, init = ...
      -- Luau finds nothing from a start beyond the end plus one; LuaJIT
      -- clamps the start to the end, where an empty pattern still matches.
      if takes_init and rawtype(init) == "number" and rawtype(s) == "string" and init >= #s + 2
        and (rawtype(p) == "string" or rawtype(p) == "number") then
        return nil
      end
      if rawtype(p) == "string" and find(p, "\0", 1, true) and not (plain_find and select(4, ...)) then
        local np, balance = nul_pattern(p)
        if balance then
          local ms, mp, back = nul_balance(s, p)
          if ms then
            if name == "gmatch" then
              return back_iterator(back, f(ms, mp))
            end
            return back_all(back, f(ms, mp, select(3, ...)))
          end
        end
        return f(s, np, select(3, ...))
      end
      return f(...)
    end
  end
end

-- A replacement that runs script code (a function, or a table with a
-- metatable) is counted while it runs, so gsub -> callback -> gsub recursion
-- ends at Luau's nesting limit. A table's lookup keeps its own semantics: the
-- first capture is the key.
do
  local gsub, counted, getmetatable = S.gsub, P.C.counted, raw.getmetatable
  -- (closures made outside lib.gsub: see back_iterator)
  local function back_call(f, back) return function(...) return f(P.nul_back_all(back, ...)) end end
  local function back_lookup(map, back) return function(k) return map[back(k)] end end
  local function lookup(map) return function(k) return map[k] end end
  lib.gsub = function(s, p, r, ...)
    local back
    if rawtype(p) == "string" and find(p, "\0", 1, true) then
      local np, balance = nul_pattern(p)
      if balance then
        local ms, mp
        ms, mp, back = nul_balance(s, p, r)
        if ms then
          s, np = ms, mp
          local t = rawtype(r)
          if t == "function" then
            r = back_call(r, back)
          elseif t == "table" then
            r = back_lookup(r, back)
          end
        end
      end
      p = np
    end
    local t = rawtype(r)
    if t == "function" then
      r = counted(r)
    elseif t == "table" and getmetatable(r) ~= nil then
      r = counted(lookup(r))
    end
    if back then
      local out, n = gsub(s, p, r, ...)
      return back(out), n
    end
    return gsub(s, p, r, ...)
  end
end

-- %q as Luau writes it: quote, backslash and line feed escaped with a
-- backslash, carriage return as \r and NUL as \000.
local quoted = { ['"'] = '\\"', ["\\"] = "\\\\", ["\n"] = "\\\n", ["\r"] = "\\r", ["\0"] = "\\000" }
local gsub = S.gsub
local function quote(s)
  return '"' .. gsub(s, '["\\\n\r%z]', quoted) .. '"'
end

-- Luau's format reads its string item by item: each item other than %% first
-- takes its argument ("missing argument #N" when there is none), then its flags
-- (five at most), a width and a precision of two digits at most, then one of
-- the conversions below; %s and %q take strings and numbers only, %* any value
-- as tostring writes it. Errors come in that order, the first item first.
local FLAG = { [45] = true, [43] = true, [32] = true, [35] = true, [48] = true }  -- - + space # 0
local NUMERIC = {}
for c in raw.string.gmatch("cdiouxXeEfgG", ".") do NUMERIC[byte(c)] = true end
local function digit(c) return c ~= nil and c >= 48 and c <= 57 end

-- Format strings found to need nothing but LuaJIT's format (no %s, %* or %q),
-- each with its number of items: a later call with an argument for every
-- item skips the reading, which LuaJIT runs outside compiled code. Bounded: a
-- script that makes its format strings as it goes starts the set afresh.
local plain_formats, plain_count = {}, 0
local function format_(...)
  local fmt = ...
  -- a tail call: LuaJIT's errors then carry no position of this file
  local items = plain_formats[fmt]
  if items and select("#", ...) > items then
    -- LuaJIT's own errors would number a method call's arguments from the
    -- one after the receiver: up to three items, a wrong argument is left to
    -- the reading below, which numbers it as Luau does
    local _, a, b, c = ...
    if items > 3 or ((items < 1 or rawtype(a) == "number") and (items < 2 or rawtype(b) == "number") and
                     (items < 3 or rawtype(c) == "number")) then
      return format(...)
    end
  end
  fmt = checkstring("format", 1, ...)
  local n = select("#", ...)
  local args, converted = nil, false
  local out, arg, i, len = {}, 1, 1, #fmt
  while i <= len do
    local c = byte(fmt, i)
    if c == 37 then -- '%'
      local c1 = byte(fmt, i + 1)
      if c1 == 37 then
        out[#out + 1] = "%%"
        i = i + 2
      else
        arg = arg + 1
        if arg > n then error("missing argument #" .. arg, 2) end
        args = args or { ... }
        if c1 == 42 then -- %*
          args[arg] = tostring_(args[arg])
          out[#out + 1] = "%s"
          converted = true
          i = i + 2
        else
          local p = i + 1
          while FLAG[byte(fmt, p)] do p = p + 1 end
          if p - i > 6 then error("invalid format (repeated flags)", 2) end
          if digit(byte(fmt, p)) then p = p + 1 end
          if digit(byte(fmt, p)) then p = p + 1 end
          if byte(fmt, p) == 46 then
            p = p + 1
            if digit(byte(fmt, p)) then p = p + 1 end
            if digit(byte(fmt, p)) then p = p + 1 end
          end
          if digit(byte(fmt, p)) then error("invalid format (width or precision too long)", 2) end
          local conv = byte(fmt, p)
          if conv == 115 or conv == 113 then -- s, q
            local v = args[arg]
            local t = rawtype(v)
            if t == "number" then
              v = tostring_(v)
            elseif t ~= "string" then
              argerr(arg, "format", "string expected, got " .. P.typeof(v))
            end
            if conv == 113 then
              args[arg] = quote(v)
              out[#out + 1] = "%s"
            else
              args[arg] = v
              out[#out + 1] = sub(fmt, i, p)
            end
            converted = true
          elseif conv == 42 then
            error("'%*' does not take a form", 2)
          elseif NUMERIC[conv] then
            local v = args[arg]
            if rawtype(v) ~= "number" and not (rawtype(v) == "string" and tonumber(v)) then
              argerr(arg, "format", "number expected, got " .. P.typeof(v))
            end
            out[#out + 1] = sub(fmt, i, p)
          elseif conv == nil then
            -- Luau's message ends at the NUL it reads past the string's end
            error("invalid option '%", 2)
          else
            error("invalid option '%" .. sub(fmt, p, p) .. "' to 'format'", 2)
          end
          i = p + 1
        end
      end
    else
      local j = find(fmt, "%", i, true) or len + 1
      out[#out + 1] = sub(fmt, i, j - 1)
      i = j
    end
  end
  if not converted then
    if rawtype((...)) == "string" then
      if plain_count >= 256 then plain_formats, plain_count = {}, 0 end
      plain_formats[fmt], plain_count = arg - 1, plain_count + 1
    end
    return format(...)
  end
  args[1] = raw.table.concat(out)
  return format(raw.unpack(args, 1, n))
end
lib.format = format_
lib.pack, lib.packsize, lib.unpack = P.C.pack, P.C.packsize, P.C.unpack

function lib.split(...)
  local s = checkstring("split", 1, ...)
  local sep = (select(2, ...))
  if sep == nil then sep = "," else sep = checkstring("split", 2, ...) end
  local parts, n = {}, 0
  if sep == "" then
    for i = 1, #s do parts[i] = sub(s, i, i) end
    return parts
  end
  local start = 1
  while true do
    local a, b = find(s, sep, start, true)
    n = n + 1
    if not a then
      parts[n] = sub(s, start)
      return parts
    end
    parts[n] = sub(s, start, a - 1)
    start = b + 1
  end
end

P.lib.string = lib

-- Method calls (s:rep(n)) reach LuaJIT's built-ins through wrappers that call
-- them as plain functions: LuaJIT numbers the arguments of a method call from
-- the one after self, Luau from self.
local methods = {}
local pcall, gsub, translate = raw.pcall, S.gsub, P.C.translate
local take_callback_raised = P.C.take_callback_raised
for _, name in raw.ipairs(builtin) do
  local f = lib[name]
  -- called through pcall the built-in has no name; the wrapper supplies it and
  -- raises at the script's line. An error of the script's own callback already
  -- says where it was raised and passes as it is.
  local function fail(e)
    if take_callback_raised() then error(e, 0) end
    if rawtype(e) == "string" then e = translate((gsub(e, "^bad argument (#%d+) to '%?'", "bad argument %1 to '" .. name .. "'"))) end
    error(e, 3)
  end
  local function pass(ok, ...)
    if ok then return ... end
    fail((...))
  end
  methods[name] = function(...) return pass(pcall(f, ...)) end
end
for _, name in raw.ipairs({ "format", "split", "pack", "packsize", "unpack" }) do methods[name] = lib[name] end
P.string_methods = methods
