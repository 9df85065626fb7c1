-- setfenv(0) replaces the globals that later loadstring chunks get; a
-- function's own environment does not reach them.
local G = getfenv(0)
local print, getfenv, setfenv, loadstring, setmetatable = print, getfenv, setfenv, loadstring, setmetatable
local function own()
  local e1 = setmetatable({ tag = "own" }, { __index = G })
  setfenv(1, e1)
  local f = loadstring("return tag")
  return getfenv(f) == e1, getfenv(f) == getfenv(0), f()
end
print("own environment", own())
print("before", getfenv(loadstring("")) == G, loadstring("return tag")())
local env = setmetatable({ tag = "replaced" }, { __index = G })
setfenv(0, env)
print("after", getfenv(loadstring("")) == env, getfenv(0) == env, getfenv(1) == G)
print("chunk reads", loadstring("return tag")())
loadstring("written = 1")()
print("chunk writes", rawget(env, "written"), rawget(G, "written"))
local function inner() return getfenv(loadstring("")) == env end
print("from a function", inner())
print("own environment", own())
