-- Luau's coroutine library: errors in Luau's wording, and close.
local P = ...
local raw, CO, lib = P.raw, P.raw.coroutine, {}
local error, rawtype, select = raw.error, raw.type, raw.select
local create, resume, status, yield = CO.create, CO.resume, CO.status, CO.yield
local translate, checktype = P.C.translate, P.checktype

-- closed coroutines read as dead; the error a coroutine died with, for close
local closed = raw.setmetatable({}, { __mode = "k" })
local any_closed = false  -- until the first close, no lookup per call
local died = raw.setmetatable({}, { __mode = "k" })
local wraps = raw.setmetatable({}, { __mode = "kv" })
local is_wrap = raw.setmetatable({}, { __mode = "k" })

function lib.create(...)
  return create(checktype("create", 1, "function", ...))
end
lib.running = CO.running
lib.yield = yield
lib.isyieldable = CO.isyieldable

function lib.status(...)
  local co = checktype("status", 1, "thread", ...)
  if closed[co] then return "dead" end
  return status(co)
end

local on_coroutine_error = P.on_coroutine_error
local function finish(co, ok, ...)
  if ok then return true, ... end
  local e = translate(on_coroutine_error(co, (...)))
  died[co] = e
  return false, e
end
-- A resume counts as one more nested library call (see NestedCall): at the
-- limit it is refused as Luau refuses it.
-- The resumes open now are counted here (a resume never raises through, so
-- the count always comes back down) on top of the library's own count.
local NESTED_MAX = 200
local nested_depth = P.ffi.cast("int (*)(void)", P.C.nested_depth_fn)
local resuming = 0
local function too_deep() return nested_depth() + resuming + 1 >= NESTED_MAX end
local function resumed(...)
  resuming = resuming - 1
  return ...
end
function lib.resume(...)
  local co = checktype("resume", 1, "thread", ...)
  if closed[co] then return false, "cannot resume dead coroutine" end
  if too_deep() then return false, "C stack overflow" end
  resuming = resuming + 1
  return finish(co, resumed(resume(...)))
end

function lib.wrap(...)
  local co = create(checktype("wrap", 1, "function", ...))
  local function pass(ok, ...)
    resuming = resuming - 1
    if ok then return ... end
    local e = (...)
    -- a text error gets the position of the wrap function's caller in front
    if rawtype(e) == "string" then error(translate(on_coroutine_error(co, e)), 2) end
    error(e, 0)
  end
  local function w(...)
    if any_closed and closed[co] then error("cannot resume dead coroutine", 2) end
    if nested_depth() + resuming + 1 >= NESTED_MAX then error("C stack overflow", 2) end
    resuming = resuming + 1
    return pass(resume(co, ...))
  end
  wraps[w] = co
  is_wrap[w] = true
  return w
end

-- A call of a wrap function where the caller takes at most three results and
-- passes `n` (at most three) arguments: the translator writes such call sites
-- through here when the callee is in `is_wrap`. The resume then has a fixed
-- number of arguments and results, which LuaJIT compiles (a resume that
-- forwards a variable number of either ends every trace through it). The
-- checks and errors are the wrap function's own. Anything else (a function
-- wrongly marked in the script-visible `is_wrap`) is called as it is.
local function fixed(f, n, a, b, c)
  local co = wraps[f]
  if co == nil then
    if n == 0 then return f() elseif n == 1 then return f(a) elseif n == 2 then return f(a, b) end
    return f(a, b, c)
  end
  if any_closed and closed[co] then error("cannot resume dead coroutine", 2) end
  if nested_depth() + resuming + 1 >= NESTED_MAX then error("C stack overflow", 2) end
  resuming = resuming + 1
  local ok, r1, r2, r3
  if n == 0 then ok, r1, r2, r3 = resume(co)
  elseif n == 1 then ok, r1, r2, r3 = resume(co, a)
  elseif n == 2 then ok, r1, r2, r3 = resume(co, a, b)
  else ok, r1, r2, r3 = resume(co, a, b, c) end
  resuming = resuming - 1
  if ok then return r1, r2, r3 end
  if rawtype(r1) == "string" then error(translate(on_coroutine_error(co, r1)), 2) end
  error(r1, 0)
end

local same_eq = P.same_eq
local function eq(a, b)
  if a ~= b then return false end
  -- numbers and strings answer here: one call, not two, for the common compares
  local t = rawtype(a)
  if t ~= "table" and t ~= "userdata" then return true end
  return same_eq(a, b)
end

-- What translated chunks reach of the runtime: a string's methods table is
-- not enumerable by scripts, and every chunk of this state can index it.
-- tnew: LuaJIT's table.new, for loops that fill a fresh table (the translator's __lt_tsz)
-- vkey/vkeyw: a dynamic key through the canonical vector of its value (the translator's __lt_vk)
-- eqs: whether `==` that held in LuaJIT holds in Luau (the translator's __lt_eqs)
-- eq: `==` as Luau reads it (the translator's __lt_eq)
-- iter/nexts/len: loop heads and `#` (the translator's __lt_iter, __lt_nexts, __lt_len)
P.string_methods.__lt_rt = P.freeze({ is_wrap = is_wrap, call = fixed, imports = P.imports, tnew = raw.table.new,
                                      vkey = P.vkey, vkeyw = P.vkeyw, eqs = same_eq, eq = eq,
                                      iter = P.iter, nexts = P.nexts, len = P.len }, true)

function lib.close(...)
  local co = checktype("close", 1, "thread", ...)
  local st = lib.status(co)
  if st == "running" or st == "normal" then
    error("cannot close a " .. st .. " coroutine", 2)
  end
  closed[co] = true
  any_closed = true
  local e = died[co]
  if e ~= nil then
    died[co] = nil
    return false, e
  end
  return true
end

P.lib.coroutine = lib
