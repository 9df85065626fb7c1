-- Read-only tables. A frozen table keeps only its "__" keys (the VM reads
-- metatables raw, so a frozen metatable must still hold its metamethods);
-- every other key, the array part too, lives in a backing table reached
-- through __index, so that any write reaches the shell's __newindex and is
-- refused (a value kept in the shell could be overwritten in place). The
-- library's readers (#, ipairs, next, unpack, concat...) look through to the
-- backing table. `ro` maps shell -> backing.
local P = ...
local raw = P.raw
local next, type, error, rawset, rawget = raw.next, raw.type, raw.error, raw.rawset, raw.rawget
local getmt, setmt = raw.debug.getmetatable, raw.debug.setmetatable
local sub = raw.string.sub

-- weak both ways: a frozen table that refers to itself must still be collectable
-- (the shell keeps its backing alive through its metatable)
local ro = raw.setmetatable({}, { __mode = "kv" })
P.ro = ro

-- tables given a metatable of the library's own for a while (table.sort's):
-- getmetatable answers nil for them
P.lent = raw.setmetatable({}, { __mode = "k" })

local READONLY = "attempt to modify a readonly table"
P.READONLY = READONLY
local function refuse() error(READONLY, 2) end
P.refuse = refuse

local skip_meta = { __index = true, __newindex = true, __mode = true, __gc = true, __metatable = true }

local function keeps_in_shell(k, plain)
  return not plain and type(k) == "string" and sub(k, 1, 2) == "__"
end

-- `plain`: keep no "__" keys in the shell (for tables never used as metatables)
function P.freeze(t, plain)
  if ro[t] then return t end
  local backing = {}
  for k, v in next, t do backing[k] = v end
  for k in next, backing do
    if not keeps_in_shell(k, plain) then rawset(t, k, nil) end
  end
  local meta = getmt(t)
  if meta then setmt(backing, meta) end
  local index = backing
  if meta and rawget(meta, "__index") ~= nil then
    -- the table's own __index still sees the table itself as self
    index = function(self, k)
      local v = rawget(backing, k)
      if v ~= nil then return v end
      local h = rawget(meta, "__index")
      if type(h) == "function" then return h(self, k) end
      if h ~= nil then return h[k] end
    end
  end
  -- A key the table holds is refused; one it does not hold goes to the
  -- table's own __newindex where it has one (which may refuse it in turn),
  -- as a write to an absent key asks that before the table.
  local newindex = refuse
  if meta and rawget(meta, "__newindex") ~= nil then
    newindex = function(self, k, v)
      if rawget(backing, k) ~= nil then error(READONLY, 2) end
      local h = rawget(meta, "__newindex")
      if h == nil then error(READONLY, 2) end
      if type(h) == "function" then return h(self, k, v) end
      h[k] = v
    end
  end
  local shell_meta = { __index = index, __newindex = newindex }
  if meta then
    for k, v in next, meta do
      if not skip_meta[k] then shell_meta[k] = v end
    end
  end
  setmt(t, shell_meta)
  ro[t] = backing
  return t
end

function P.unfreeze(t)
  local backing = ro[t]
  if not backing then return t end
  ro[t] = nil
  setmt(t, getmt(backing))
  setmt(backing, nil)
  for k, v in next, backing do
    if rawget(t, k) == nil then rawset(t, k, v) end
  end
  return t
end

function P.isfrozen(t) return ro[t] ~= nil end
