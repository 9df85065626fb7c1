-- The global functions of Luau's base library.
local P = ...
local raw, C, ro, G = P.raw, P.C, P.ro, P.lib._G
local error, select, rawtype, next, pcall, xpcall = raw.error, raw.select, raw.type, raw.next, raw.pcall, raw.xpcall
local rawget, rawset, rawequal, setmetatable, getmetatable = raw.rawget, raw.rawset, raw.rawequal, raw.setmetatable, raw.getmetatable
local raw_tostring, floor, abs = raw.tostring, raw.math.floor, raw.math.abs
local getmt, setmt = raw.debug.getmetatable, raw.debug.setmetatable
local translate, c_tostring = C.translate, C.tostring
local typeerr, checktype = P.typeerr, P.checktype
local READONLY = P.READONLY

-- Numbers LuaJIT already prints the Luau way take the fast path.
local function tostring_(...)
  local v = ...
  local t = rawtype(v)
  if t == "string" then return v end
  if t == "number" and v % 1 == 0 and abs(v) < 1e14 then return raw_tostring(v) end
  if select("#", ...) == 0 then error("missing argument #1", 2) end
  return c_tostring(v)
end
P.tostring = tostring_
G.tostring = tostring_
G.print = C.print
-- Base functions whose first argument is required say so when it is missing
-- (an explicit nil is a value).
local ptype, ptypeof = P.type, P.typeof
function G.type(...)
  local v = ...
  if v == nil and select("#", ...) == 0 then error("missing argument #1", 2) end
  return ptype(v)
end
function G.typeof(...)
  local v = ...
  if v == nil and select("#", ...) == 0 then error("missing argument #1", 2) end
  return ptypeof(v)
end
-- A failing assert names its caller's line, with its own message or Luau's.
function G.assert(...)
  local v = ...
  if v then return ... end
  local n = select("#", ...)
  if n == 0 then error("missing argument #1", 2) end
  local msg = (select(2, ...))
  if msg == nil then error("assertion failed!", 2) end
  if rawtype(msg) == "string" then error(msg, 2) end
  error(msg, 0)
end
G.error = error
G.select = select
local raw_tonumber = raw.tonumber
function G.tonumber(...)
  local v, base = ...
  if base == nil then
    if v == nil and select("#", ...) == 0 then error("missing argument #1", 2) end
    local r = raw_tonumber(v)  -- not a tail call (see ipairs)
    return r
  end
  if rawtype(base) == "number" and (base < 2 or base > 36) then P.argerr(2, "tonumber", "base out of range") end
  local r = raw_tonumber(v, base)
  return r
end
-- A long unpack first asks for room on the stack: LuaJIT would find out only
-- at the next call, as a bare "stack overflow".
local raw_unpack, stack_room = raw.unpack, C.stack_room
local function unpack_(...)
  local t, i, j = ...
  if rawtype(t) ~= "table" then typeerr(1, "unpack", "table", t, select("#", ...) == 0, 3) end
  do
    local a, b = i or 1, j or #(ro[t] or t)
    if rawtype(a) == "number" and rawtype(b) == "number" and b - a > 255 and not stack_room(b - a) then
      error("too many results to unpack", 2)
    end
  end
  return raw_unpack(ro[t] or t, i, j)
end
P.unpack = unpack_
G.unpack = unpack_
local raw_newproxy = raw.newproxy
function G.newproxy(...)
  local v = ...
  if v ~= nil and rawtype(v) ~= "boolean" then typeerr(1, "newproxy", "nil or boolean", v, false, 3) end
  local p = raw_newproxy(v)
  return p
end
-- Vectors are values: two with equal components are raw-equal.
function G.rawequal(...)
  local a, b = ...
  if b == nil then
    local n = select("#", ...)
    if n < 2 then error("missing argument #" .. (n + 1), 2) end
  end
  if rawequal(a, b) then return true end
  if rawtype(a) == "cdata" and rawtype(b) == "cdata" then return a == b end
  return false
end
-- Environments by level or function, as Luau counts them. Library and
-- engine functions (C or not) answer with the thread's globals, and their
-- own environment cannot be replaced.
local raw_getfenv, raw_setfenv, getinfo = raw.getfenv, raw.setfenv, raw.debug.getinfo
local toint, argerr = P.toint, P.argerr
local LIB_ENV, THREAD_G = raw_getfenv(1), raw_getfenv(0)
local function is_library(fn)
  local e = raw_getfenv(fn)
  return e == LIB_ENV or e == P.engine_env or getinfo(fn, "S").what == "C"
end
-- The thread's globals as a script sees them: the environment of the
-- outermost script function on the stack (scripts share the engine's
-- threads, so each has its own), or what setfenv(0) gave it instead.
local replaced_globals = setmetatable({}, { __mode = "k" })
local function outer_env()
  local env
  local level = 3
  while true do
    local ar = getinfo(level, "f")
    if not ar then break end
    if not is_library(ar.func) then env = raw_getfenv(ar.func) end
    level = level + 1
  end
  return env
end
local function thread_globals()
  local env = outer_env()
  if env == nil then return THREAD_G end
  return replaced_globals[env] or env
end
-- a level or function argument: the function, or nil for level 0
-- (level 4: the caller of getfenv/setfenv)
local function fenv_target(fname, f, missing)
  local t = rawtype(f)
  if t == "function" then return f end
  local n = t == "number" and f or (t == "string" and raw.tonumber(f))
  if not n then P.typeerr(1, fname, "number", f, missing, 4) end
  n = toint(n)
  if n < 0 then argerr(1, fname, "level must be non-negative", 4) end
  if n == 0 then return nil end
  local ar = getinfo(n + 2, "f")
  if not ar then argerr(1, fname, "invalid level", 4) end
  return ar.func
end
function G.getfenv(...)
  local f = ...
  if f == nil then f = 1 end
  f = fenv_target("getfenv", f, false)
  if f == nil or is_library(f) then return thread_globals() end
  local e = raw_getfenv(f)
  return e
end
function G.setfenv(...)
  local f, env = ...
  checktype("setfenv", 2, "table", ...)
  f = fenv_target("setfenv", f, select("#", ...) == 0)
  if f == nil then
    local outer = outer_env()
    if outer == nil then error("'setfenv' cannot change environment of given object", 2) end
    replaced_globals[outer] = env
    return
  end
  if is_library(f) then error("'setfenv' cannot change environment of given object", 2) end
  P.imports_off()  -- a function's library members now come from elsewhere
  raw_setfenv(f, env)
  return f
end
local raw_ipairs = raw.ipairs
function G.ipairs(...)
  local t = ...
  if rawtype(t) == "table" and getmetatable(t) == nil then
    local f, s, i = raw_ipairs(t)
    return f, s, i
  end
  local b = rawtype(t) == "table" and ro[t]
  if b then t = b end
  if rawtype(t) ~= "table" then typeerr(1, "ipairs", "table", t, select("#", ...) == 0, 3) end
  -- not a tail call: a function that tail-calls a builtin cannot be compiled on its own
  local f, s, i = raw_ipairs(t)
  return f, s, i
end
G._VERSION = "Luau"

-- Compiles through the Luau front end; the chunk gets the thread's globals.
-- A chunk name without "=" or "@" reads as [string "..."].
local raw_loadstring = raw.loadstring
local compile, checkstring = C.compile, P.checkstring
local sub = raw.string.sub
-- How a chunk name reads in messages: "=name" as given and "@path" as the
-- path, each up to 255 characters (a long path keeps its end); source text
-- as LuaJIT shows it ([string "..."]).
local IDSIZE = 256
local function chunkid(name)
  local c = sub(name, 1, 1)
  if c == "=" then return sub(name, 2, IDSIZE) end
  if c == "@" then
    if #name <= IDSIZE then return sub(name, 2) end
    return "..." .. sub(name, -(IDSIZE - 4))
  end
  return getinfo(raw_loadstring("", name), "S").short_src
end
function G.loadstring(...)
  local source = checkstring("loadstring", 1, ...)
  local chunkname = (select(2, ...))
  if chunkname == nil then chunkname = source else chunkname = checkstring("loadstring", 2, ...) end
  local lua, err = compile(source)
  if not lua then
    return nil, chunkid(chunkname) .. err
  end
  local f, e = raw_loadstring(lua, chunkname)
  if not f then return nil, e end
  -- the thread's globals as the script sees them (as getfenv(0) answers),
  -- whatever environment the calling function was given
  raw_setfenv(f, thread_globals())
  return f
end

function G.gcinfo() return floor(raw.collectgarbage("count")) end
function G.collectgarbage(opt)
  opt = opt or "collect"
  if opt == "collect" then raw.collectgarbage("collect") return 0 end
  if opt == "count" then return raw.collectgarbage("count") end
  error("collectgarbage must be called with 'count' or 'collect'", 2)
end

function G.next(...)
  local t, k = ...
  if rawtype(t) ~= "table" then typeerr(1, "next", "table", t, select("#", ...) == 0, 3) end
  if rawtype(k) == "cdata" then k = P.vkey(k) end  -- the key as the table holds it
  do
    local b = ro[t] or t
    -- the first key, or a key that is there, cannot fail: then not a tail call
    -- (see ipairs), with next's own result count; anything else raises at the caller
    if k == nil or rawget(b, k) ~= nil then
      local nk, v = next(b, k)
      if nk == nil then return nil end
      return nk, v
    end
  end
  return next(ro[t] or t, k)
end
function G.pairs(...)
  local t = ...
  -- a table without a metatable is neither frozen nor lent: no look-ups
  if rawtype(t) == "table" and getmetatable(t) == nil then return next, t, nil end
  t = checktype("pairs", 1, "table", ...)
  return next, ro[t] or t, nil
end

-- The translated loop heads (see the translator's __lt_iter, __lt_nexts and
-- __lt_len). They hand out LuaJIT's own next, which a loop whose iterator is
-- named next then steps in compiled code. getmetatable (LuaJIT's, which a
-- trace compiles) answers nil only for a value without a metatable; where
-- there is one, the real metatable decides, as Luau's VM reads it (a
-- __metatable field hides nothing from the VM).

-- `for ... in f, s, c`: a function is called as it is; a table by its
-- __iter, else by its __call, else by its contents (a frozen table's are in
-- its backing table); anything else cannot be iterated.
local ptype_ = P.type
function P.iter(f, s, c)
  local t = rawtype(f)
  if t == "function" then return f, s, c end
  if t == "table" and getmetatable(f) == nil then return next, f, nil end
  if t == "table" or (t == "userdata" and getmt(f) ~= P.buffer_meta) then
    local m = getmt(f)
    if m ~= nil then
      local it = rawget(m, "__iter")
      if it ~= nil then return it(f) end
      if rawget(m, "__call") ~= nil then return f, s, c end
    end
    if t == "table" then return next, ro[f] or f, nil end
  end
  error("attempt to iterate over a " .. ptype_(f) .. " value", 2)
end
-- `for ... in next, s`: a table is stepped by LuaJIT's next; anything else
-- goes to the library's next, which refuses it.
function P.nexts(s)
  if rawtype(s) == "table" then
    if getmetatable(s) == nil then return next, s, nil end
    return next, ro[s] or s, nil
  end
  return G.next, s
end
-- `#v`: a string's bytes; a table's __len (which must answer a number), else
-- its border (a frozen table's in its backing table); a userdata's __len.
function P.len(v)
  local t = rawtype(v)
  if t == "string" then return #v end
  if t == "table" and getmetatable(v) == nil then return #v end
  if t == "table" or (t == "userdata" and getmt(v) ~= P.buffer_meta) then
    local m = getmt(v)
    local h = m ~= nil and rawget(m, "__len")
    if h then
      local n = h(v)
      if rawtype(n) ~= "number" then error("'__len' must return a number", 2) end
      return n
    end
    if t == "table" then return #(ro[v] or v) end
  end
  error("attempt to get length of a " .. ptype_(v) .. " value", 2)
end
function G.rawget(...)
  local t, k = checktype("rawget", 1, "table", ...), select(2, ...)
  if k == nil and select("#", ...) < 2 then error("missing argument #2", 2) end
  if rawtype(k) == "cdata" then k = P.vkey(k) end
  local v = rawget(ro[t] or t, k)  -- not a tail call (see ipairs)
  return v
end
function G.rawset(...)
  local t, k, v = checktype("rawset", 1, "table", ...), select(2, ...)
  if v == nil then
    local n = select("#", ...)
    if n < 3 then error("missing argument #" .. (n + 1), 2) end
  end
  if rawtype(k) == "cdata" then k = P.vkeyw(k) end
  if ro[t] then error(READONLY, 0) end
  if k == nil or k ~= k then return rawset(t, k, v) end  -- raises at the caller's line
  rawset(t, k, v)
  return t
end
function G.rawlen(v)
  local t = rawtype(v)
  if t == "table" then return #(ro[v] or v) end
  if t == "string" then return #v end
  P.argerr(1, "rawlen", "table or string expected")
end
-- Strings answer with a read-only stand-in, so that no script can reach the
-- metatable every string shares.
-- Vectors answer with a read-only table that carries only floor division, which
-- the front end's `//` looks up there.
local string_meta, vector_meta
local lent = P.lent
function G.getmetatable(...)
  local v = ...
  local t = rawtype(v)
  if v == nil and select("#", ...) == 0 then error("missing argument #1", 2) end
  if t == "cdata" then
    if not vector_meta then vector_meta = P.freeze({ __idiv = P.idiv }, true) end
    return vector_meta
  end
  if t == "string" then
    if not string_meta then string_meta = P.freeze({ __index = P.lib.string }, true) end
    return string_meta
  end
  if t == "userdata" and getmt(v) == P.buffer_meta then return nil end
  if t ~= "table" and t ~= "userdata" then return nil end
  if lent[v] then return nil end
  local m = getmetatable(ro[v] or v)  -- not a tail call (see ipairs)
  return m
end
function G.setmetatable(...)
  local t, m = ...
  -- the common case, a table without a metatable yet (so neither frozen nor
  -- protected, nor lent: a lent table keeps the sort's metatable until this
  -- function clears both), in a few compiled instructions
  if rawtype(t) == "table" and rawtype(m) == "table" and getmetatable(t) == nil then
    setmetatable(t, m)
    return t
  end
  t, m = checktype("setmetatable", 1, "table", ...), select(2, ...)
  if m ~= nil and rawtype(m) ~= "table" then typeerr(2, "setmetatable", "nil or table", m, false, 3) end
  if m == nil and select("#", ...) < 2 then typeerr(2, "setmetatable", "nil or table", nil, true, 3) end
  if ro[t] then error(READONLY, 0) end
  lent[t] = nil
  local cur = getmt(t)
  if cur and rawget(cur, "__metatable") ~= nil then error("cannot change a protected metatable", 2) end
  setmetatable(t, m)  -- not a tail call (see ipairs)
  return t
end

local on_error, pcall_handler, take_pending, handler_runs = P.on_error, P.pcall_handler, P.take_pending, P.handler_runs
local ERRERR = "error in error handling"
-- A stack overflow that left no room to start the handler loses its
-- position: it is told at the called function's first line instead, or for a
-- main chunk at the line of the pcall (level 3: this, finish, pcall's caller).
local function overflow_text(f)
  local ar = rawtype(f) == "function" and getinfo(f, "S")
  if ar and ar.what ~= "C" and ar.linedefined and ar.linedefined > 0 then
    return ar.short_src .. ":" .. ar.linedefined .. ": stack overflow"
  end
  ar = getinfo(3, "Sl")
  if ar and ar.currentline and ar.currentline > 0 then
    return ar.short_src .. ":" .. ar.currentline .. ": stack overflow"
  end
  return "stack overflow"
end
-- Inside a message handler a stack overflow is "error in error handling",
-- as in Luau, whose handlers run on what is left of the stack.
local in_handler = 0
local function finish(f, runs, ok, ...)
  if ok then return true, ... end
  local e = take_pending()
  if e == nil then
    e = ...
    if e == ERRERR and handler_runs() == runs then
      if in_handler > 0 then return false, ERRERR end
      e = overflow_text(f)
    end
  end
  if in_handler > 0 and rawtype(e) == "string" and sub(e, -14) == "stack overflow" then return false, ERRERR end
  return false, translate(e)
end
function G.pcall(...)
  local f = ...
  if f == nil and select("#", ...) == 0 then error("missing argument #1", 2) end
  return finish(f, handler_runs(), xpcall(f, pcall_handler, select(2, ...)))
end
-- The handler runs once: an error inside it ends the call with
-- "error in error handling" (LuaJIT would run the handler again on its own
-- error, and a handler that fails each time would repeat itself for long).
-- in_handler goes back to its value on return, even when the handler was cut off
local function xfinish(depth, ...)
  in_handler = depth
  return ...
end
function G.xpcall(f, handler, ...)
  if rawtype(handler) ~= "function" then typeerr(2, "xpcall", "function", handler, handler == nil and select("#", ...) == 0, 3) end
  return xfinish(in_handler, xpcall(f, function(e)
    in_handler = in_handler + 1
    local ok, r = pcall(handler, translate(on_error(e, 1)))
    in_handler = in_handler - 1
    if ok then return r end
    return ERRERR
  end, ...))
end

-- Library members a translated chunk reads through names it leaves alone
-- (`names`: root, member, root, member...), looked up once when the chunk
-- starts. Only where the answer cannot change: the chunk's environment holds
-- no such root of its own and reads through to read-only globals whose
-- library is read-only too. Any other slot stays empty and the chunk looks
-- the member up as it goes.
local import_caches = setmetatable({}, { __mode = "k" })
local imports_on = true
-- Once any environment is replaced, no slot is trusted again: every chunk's
-- are emptied and later chunks get none.
function P.imports_off()
  if not imports_on then return end
  imports_on = false
  for cache in next, import_caches do
    for k in next, cache do cache[k] = nil end
  end
end
function P.imports(names)
  local cache = {}
  if not imports_on then return cache end
  import_caches[cache] = true
  local env = raw_getfenv(2)
  if rawtype(env) ~= "table" then return cache end
  local globals = ro[env] and env
  if not globals then
    local m = getmt(env)
    local index = rawtype(m) == "table" and rawget(m, "__index")
    if rawtype(index) ~= "table" or not ro[index] then return cache end
    globals = index
  end
  local backing = ro[globals]
  for i = 1, #names, 2 do
    local root = names[i]
    if rawget(env, root) == nil then
      local lib = rawget(backing, root)
      local members = rawtype(lib) == "table" and ro[lib]
      if members then cache[(i + 1) / 2] = rawget(members, names[i + 1]) end
    end
  end
  return cache
end
-- Runs once per chunk, a few steps each time: a trace of its loop would only
-- give up when the loop ends.
if raw.jit then raw.jit.off(P.imports) end
