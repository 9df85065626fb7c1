-- Luau's table library: LuaJIT's functions guarded against read-only tables,
-- and Luau's additions.
local P = ...
local raw, ro, lib = P.raw, P.ro, {}
local T = raw.table
local error, select, rawtype, next, rawget, rawset = raw.error, raw.select, raw.type, raw.next, raw.rawget, raw.rawset
local getmt, setmt = raw.debug.getmetatable, raw.debug.setmetatable
local checktype, checknumber, argerr = P.checktype, P.checknumber, P.argerr
local READONLY = P.READONLY
local tostring_ = P.tostring
local floor = raw.math.floor

-- (level 4 of typeerr: the caller of the library function)
-- Luau's library functions name no line for a refused write.
local function writable(fname, ...)
  local t = ...
  if rawtype(t) ~= "table" then P.typeerr(1, fname, "table", t, select("#", ...) == 0, 4) end
  if ro[t] then error(READONLY, 0) end
  return t
end

local insert, remove, sort, concat, move = T.insert, T.remove, T.sort, T.concat, T.move
function lib.insert(...)
  local t = writable("insert", ...)
  local n = select("#", ...)
  if n == 3 then
    local pos = checknumber("insert", 2, ...)
    if pos < 1 or pos > #t + 1 then argerr(2, "insert", "position out of bounds") end
  elseif n ~= 2 then
    error("wrong number of arguments to 'insert'", 2)
  end
  -- checked above, so it cannot raise; not a tail call, since a function
  -- that tail-calls a builtin cannot be compiled on its own
  insert(...)
end
function lib.remove(...)
  local t = writable("remove", ...)
  local n, _, pos = select("#", ...), ...
  local len = #t
  if len > 0 and (n == 1 or (n == 2 and rawtype(pos) == "number" and pos >= 1 and pos <= len and pos == floor(pos))) then
    -- one value, no error (as for insert); the last one through the form LuaJIT compiles
    local v
    if n == 1 or pos == len then v = remove(t) else v = remove(t, pos) end
    return v
  end
  return remove(...)
end
-- LuaJIT's sort already refuses an order that runs past the range; Luau
-- also refuses a table that grows under the comparator, and words a failed
-- comparison with the operator.
local pcall, match = raw.pcall, raw.string.match
local function sort_failed(e)
  if rawtype(e) == "string" then
    local a, b = match(e, "^attempt to compare (%a+) with (%a+)$")
    if a then e = "attempt to compare " .. a .. " < " .. b end
  end
  error(e, 0)
end
-- While a comparator runs, a write to a key the table does not hold (nil
-- too) is seen through a __newindex lent to the table for the sort: Luau
-- makes room for such a key, and refuses the table whose layout changed
-- under the comparator. A table with its own __newindex gets no new key
-- that way; one whose metatable cannot be lent to (frozen, protected) is
-- judged by its length alone. `lent` answers getmetatable meanwhile.
-- The sort runs under the message handler of pcall, so that an error of the
-- comparator is worded at its own frame; sort's own errors then name the
-- caller's line, as Luau's do.
local lent, xpcall, pcall_handler, take_pending = P.lent, raw.xpcall, P.pcall_handler, P.take_pending
function lib.sort(...)
  local t, comp = writable("sort", ...), select(2, ...)
  if comp == nil then
    local ok, e = pcall(sort, t)
    if not ok then sort_failed(e) end
    return
  end
  if rawtype(comp) ~= "function" then P.typeerr(2, "sort", "function", comp, false, 3) end
  local n = #t
  if n < 2 then return sort(t, comp) end
  -- the keys the table holds now keep their place when set to nil and again
  local held = {}
  for k in next, t do
    if not (rawtype(k) == "number" and k >= 1 and k <= n and k % 1 == 0) then held[k] = true end
  end
  local meta, added, passing = getmt(t), false, false
  local function note(self, k, v)
    if raw.rawequal(self, t) and not (rawtype(k) == "number" and k >= 1 and k <= n and k % 1 == 0) and not held[k] then
      added = true
    end
    rawset(self, k, v)
  end
  local function check(a, b)
    passing = true
    local r = comp(a, b)
    if added or #t > n then error("table modified during sorting", 0) end
    passing = false
    return r
  end
  local hook = meta ~= nil and rawget(meta, "__newindex") == nil and not ro[meta] and rawget(meta, "__metatable") == nil
  if meta == nil then
    lent[t] = true
    setmt(t, { __newindex = note })
  elseif hook then
    rawset(meta, "__newindex", note)
  else
    -- a tail call: sort's own errors then name the caller's line
    return sort(t, check)
  end
  local ok, e = xpcall(sort, pcall_handler, t, check)
  if meta == nil then
    if lent[t] then setmt(t, nil) end  -- unless the comparator gave it one
    lent[t] = nil
  elseif rawget(meta, "__newindex") == note then
    rawset(meta, "__newindex", nil)
  end
  if ok then return end
  local pending = take_pending()
  if pending ~= nil then e = pending end
  if passing then error(e, 0) end
  error(e, 2)
end
function lib.concat(...)
  local t, sep, i, j = ...
  checktype("concat", 1, "table", ...)
  local frozen = ro[t]
  if frozen then return lib.concat(frozen, select(2, ...)) end
  i = i or 1
  j = j or #t
  -- numbers in the list are written in Luau's form
  for k = i, j do
    if rawtype(rawget(t, k)) == "number" then
      local copy = {}
      for m = i, j do
        local v = rawget(t, m)
        copy[m - i + 1] = rawtype(v) == "number" and tostring_(v) or v
      end
      return concat(copy, sep, 1, j - i + 1)
    end
  end
  return concat(...)
end
-- Positions are 32-bit integers as in Luau, checked before anything moves.
-- A range far longer than the two tables hold is walked by the keys they
-- have (with nil written where the source has none), so no range costs
-- seconds; metamethods see every position, as in Luau.
local INT_MAX, MAXSIZE, WALK = 2147483647, 67108864, 65536
local checkint = P.checkint
local function int_key(k, lo, hi)
  return rawtype(k) == "number" and k >= lo and k <= hi and k % 1 == 0
end
local function move_keys(src, f, e, d, dst, t, last)
  local keys, values, n = {}, {}, 0
  for k, v in next, src do
    if int_key(k, f, e) then
      n = n + 1
      keys[n], values[n] = k + d, v
    end
  end
  local cleared, m = {}, 0
  for k in next, dst do
    if int_key(k, t, last) and rawget(src, k - d) == nil then
      m = m + 1
      cleared[m] = k
    end
  end
  for i = 1, m do dst[cleared[i]] = nil end
  for i = 1, n do dst[keys[i]] = values[i] end
end
local function small_int(v) return rawtype(v) == "number" and v >= 1 and v <= MAXSIZE and v % 1 == 0 end
function lib.move(...)
  local a1, f, e, t, a2 = ...
  -- positive whole positions of an array's size need no conversion
  if not (rawtype(a1) == "table" and small_int(f) and small_int(e) and small_int(t)) then
    a1 = checktype("move", 1, "table", ...)
    f, e, t = checkint("move", 2, ...), checkint("move", 3, ...), checkint("move", 4, ...)
  end
  if a2 == nil then a2 = a1 elseif rawtype(a2) ~= "table" then P.typeerr(5, "move", "table", a2, false, 3) end
  if e < f then return a2 end
  if not (f > 0 or e < INT_MAX + f) then argerr(3, "move", "too many elements to move") end
  local n = e - f + 1
  if t > INT_MAX - n + 1 then argerr(4, "move", "destination wrap around") end
  if ro[a2] then error(READONLY, 0) end
  local src = ro[a1] or a1
  -- Luau grows the destination's array to the end of a range that starts in it or right after it
  if t + n - 1 > MAXSIZE and t >= 1 and t - 1 <= #a2 then error("table overflow", 0) end
  if n > WALK and n > 2 * (#src + #a2) and not getmt(src) and not getmt(a2) then
    move_keys(src, f, e, t - f, a2, t, t + n - 1)
  else
    move(src, f, e, t, a2)
  end
  return a2
end
lib.unpack = P.unpack
function lib.maxn(t) return T.maxn(ro[t] or t) end
function lib.getn(t) return T.getn(ro[t] or t) end
lib.foreach = T.foreach
lib.foreachi = T.foreachi

function lib.pack(...)
  return { n = select("#", ...), ... }
end

function lib.create(...)
  local n = checknumber("create", 1, ...)
  if n < 0 then argerr(1, "create", "size out of range") end
  if n > 67108864 then error("table overflow", 2) end
  local v = select(2, ...)
  local t = T.new(n, 0)
  if v ~= nil then
    for i = 1, n do t[i] = v end
  end
  return t
end

-- `a == b` held in LuaJIT: for two references to one table or userdata Luau
-- still asks its __eq (the first result, read as a condition).
function P.same_eq(a, b)
  local t = rawtype(a)
  if (t ~= "table" and t ~= "userdata") or not raw.rawequal(a, b) then return true end
  local m = getmt(a)
  local h = m and rawget(m, "__eq")
  if h == nil then return true end
  if h(a, b) then return true end
  return false
end

function lib.find(...)
  local t, v, init = ...
  checktype("find", 1, "table", ...)
  -- any value may be sought, nil too (it is never found: the walk stops at nil)
  if v == nil and select("#", ...) < 2 then error("missing argument #2", 2) end
  init = init and checknumber("find", 3, ...) or 1
  if init < 1 then argerr(3, "find", "index out of range") end
  init = floor(init)
  local src = ro[t] or t
  -- `==` as Luau reads it: __eq decides for tables and userdata, even for
  -- the value itself; vectors are values
  local vec, same_eq = rawtype(v) == "cdata", P.same_eq
  for i = init, 2147483647 do
    local x = rawget(src, i)
    if x == nil then return nil end
    if vec then
      if rawtype(x) == "cdata" and x == v then return i end
    elseif rawtype(x) ~= "cdata" and x == v and same_eq(x, v) then
      return i
    end
  end
end

function lib.clear(...)
  local t = writable("clear", ...)
  T.clear(t)
end

function lib.freeze(...)
  local t = checktype("freeze", 1, "table", ...)
  if ro[t] then argerr(1, "freeze", "table is already frozen") end
  local mt = getmt(t)
  if mt and rawget(mt, "__metatable") ~= nil then argerr(1, "freeze", "table has a protected metatable") end
  return P.freeze(t)
end

function lib.isfrozen(...)
  local t = checktype("isfrozen", 1, "table", ...)
  return ro[t] ~= nil
end

function lib.clone(...)
  local t = checktype("clone", 1, "table", ...)
  local src = ro[t] or t
  local mt = getmt(src)
  if mt and rawget(mt, "__metatable") ~= nil then argerr(1, "clone", "table has a protected metatable") end
  local copy = {}
  for k, v in next, src do rawset(copy, k, v) end
  if mt then setmt(copy, mt) end
  return copy
end

P.lib.table = lib
