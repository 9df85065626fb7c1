// Luau's libraries as scripts see them: contents, results and error texts.
#include "runtime_fixture.h"

namespace {

using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

// Adds nothing to the fixture but gives these tests a suite name of their own. GoogleTest builds a
// new fixture object for each TEST_F, while the rows of one case table all run through the same
// object, so a row that changes lasting state can matter to the rows after it.
class LibraryTest : public RuntimeTest {};

const char kKeys[] = R"(
local function keys(t)
  local r = {}
  for k in pairs(t) do r[#r + 1] = tostring(k) end
  table.sort(r)
  return table.concat(r, " ")
end
)";

// The listings are exact, so a member that is added, dropped or renamed fails its row, and so does
// a helper the runtime leaves behind as a global. The rows after them check absence instead:
// reading a missing global or field gives nil, and print shows one nil per name.
TEST_F(LibraryTest, ExactlyLuausLibraries) {
  // Expected names stand in byte order, which puts `_G` and `_VERSION` before the lower case names
  // and `atan` before `atan2`; a new member must be added at its sorted place. In the environments
  // row, getfenv and the metatables of vectors and strings must answer something that can be
  // indexed, or the row would end in an error, while a buffer shows no metatable at all.
  const ScriptCase cases[] = {
      {"globals", "print(keys(_G))",
       "_G _VERSION assert bit32 buffer collectgarbage coroutine debug error gcinfo getfenv getmetatable "
       "ipairs loadstring math newproxy next os pairs pcall print rawequal rawget rawlen rawset require select setfenv "
       "setmetatable string table tonumber tostring type typeof unpack utf8 vector xpcall"},
      {"coroutine", "print(keys(coroutine))", "close create isyieldable resume running status wrap yield"},
      {"table", "print(keys(table))",
       "clear clone concat create find foreach foreachi freeze getn insert isfrozen maxn move pack remove "
       "sort unpack"},
      {"os", "print(keys(os))", "clock date difftime time"},
      {"string", "print(keys(string))",
       "byte char find format gmatch gsub len lower match pack packsize rep reverse split sub unpack upper"},
      {"math", "print(keys(math))",
       "abs acos asin atan atan2 ceil clamp cos cosh deg e exp floor fmod frexp huge isfinite isinf isnan ldexp "
       "lerp log log10 map max min modf nan noise phi pi pow rad random randomseed round sign sin sinh sqrt sqrt2 "
       "tan tanh tau"},
      {"debug", "print(keys(debug))", "info traceback"},
      {"utf8", "print(keys(utf8))", "char charpattern codepoint codes len offset"},
      {"bit32", "print(keys(bit32))",
       "arshift band bnot bor btest bxor byteswap countlz countrz extract lrotate lshift replace rrotate "
       "rshift"},
      {"buffer", "print(keys(buffer))",
       "copy create fill fromstring len readf32 readf64 readi16 readi32 readi8 readstring readu16 readu32 "
       "readu8 tostring writef32 writef64 writei16 writei32 writei8 writestring writeu16 writeu32 writeu8"},
      {"vector", "print(keys(vector))",
       "abs angle ceil clamp create cross dot floor lerp magnitude max min normalize one sign zero"},
      {"nothing of LuaJIT's",
       "print(io, ffi, package, jit, bit, load, dofile, loadfile, module, string.dump, "
       "os.execute, os.getenv, os.remove, os.exit, debug.sethook, debug.getlocal, debug.getregistry, "
       "debug.getinfo, debug.getupvalue)",
       "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil"},
      {"no way to ffi through environments or metatables",
       "print(getfenv(vector.create).ffi, getfenv(print).ffi, getmetatable(vector.one).ffi, "
       "getmetatable(buffer.create(1)), rawget(getfenv(table.find), 'ffi'), getmetatable('').ffi)",
       "nil\tnil\tnil\tnil\tnil\tnil"},
  };
  for (const ScriptCase& c : cases) {
    // The newline that ends the prelude keeps its last `end` apart from the script. EXPECT_EQ does
    // not stop the test, so one run reports every library that differs, each by its row name.
    EXPECT_EQ(run(std::string(kKeys) + c.source), c.expected) << c.name;
  }
}

// Messages raised by a script begin with `test:1:`, the chunk name and line. Several functions
// here store a result in a local before returning it, as in `local s = string.rep() return s`: a
// bare `return string.rep()` would be a tail call, which in Lua gives up the calling frame that
// the position is taken from.
TEST_F(LibraryTest, BaseLibrary) {
  // Numbers print as the shortest text that reads back the same: 0.1 stays 0.1 and 2^53 is written
  // out in full, while 1e21 takes an exponent. In the `__name` row the table's address differs
  // from run to run, so gsub replaces it with P, and the extra parentheses drop gsub's second
  // result, the count. pcall(collectgarbage, 'step') calls the builtin with no script function in
  // between, so its message carries no `test:1:`.
  const ScriptCase cases[] = {
      {"numbers in Luau's text", "print(tostring(0.1), tostring(1e21), 2^53, 1/3, -0, 0/0, -math.huge)",
       "0.1\t1e+21\t9007199254740992\t0.3333333333333333\t-0\tnan\t-inf"},
      {"print joins with tabs", "print(nil, true, 1.5)", "nil\ttrue\t1.5"},
      {"print with nothing", "print()", ""},
      {"__tostring", "print(setmetatable({}, {__tostring = function() return 'T' end}))", "T"},
      {"__tostring must return a string", "print(setmetatable({}, {__tostring = function() return 1 end}))",
       "error: test:1: '__tostring' must return a string"},
      {"__name", "print((tostring(setmetatable({}, {__name = 'Foo'})):gsub('0x%x+', 'P')))", "Foo: P"},
      {"tostring without argument", "tostring()",
       "error: test:1: missing argument #1"},
      {"type", "print(type(1), type('s'), type({}), type(print), type(nil), type(vector.one), "
               "type(buffer.create(1)), type(coroutine.create(print)))",
       "number\tstring\ttable\tfunction\tnil\tvector\tbuffer\tthread"},
      {"typeof reads __type of userdata only",
       "local p = newproxy(true) getmetatable(p).__type = 'Thing' "
       "print(typeof(p), type(p), typeof(setmetatable({}, {__type = 'X'})), typeof(buffer.create(0)))",
       "Thing\tuserdata\ttable\tbuffer"},
      {"_VERSION and _G", "print(_VERSION, _G._G == _G, _G.print == print)", "Luau\ttrue\ttrue"},
      {"string metatable", "print(getmetatable('').__index == string, ('abc'):upper())", "true\tABC"},
      {"collectgarbage options", "print(collectgarbage('count') > 0, gcinfo() >= 0, pcall(collectgarbage, 'step'))",
       "true\ttrue\tfalse\tcollectgarbage must be called with 'count' or 'collect'"},
      {"pcall keeps error values", "print(select(2, pcall(error, {code = 7})).code)", "7"},
      {"pcall rewords library argument errors", "print(pcall(function() local s = string.rep() return s end))",
       "false\ttest:1: missing argument #1 to 'rep' (string expected)"},
      {"invalid argument wording", "print(pcall(function() local s = string.rep('x', {}) return s end))",
       "false\ttest:1: invalid argument #2 to 'rep' (number expected, got table)"},
      {"xpcall handler sees Luau wording",
       "print(xpcall(function() local s = string.rep() return s end, function(e) return 'H:' .. e end))",
       "false\tH:test:1: missing argument #1 to 'rep' (string expected)"},
      {"rawlen and rawequal", "print(rawlen({1, 2}), rawlen('abc'), rawequal(vector.one, vector.one))",
       "2\t3\ttrue"},
      {"setmetatable checks", "setmetatable({}, 1)",
       "error: test:1: invalid argument #2 to 'setmetatable' (nil or table expected, got number)"},
      {"protected metatable", "local t = setmetatable({}, {__metatable = 'locked'}) print(getmetatable(t)) "
                              "setmetatable(t, {})",
       "locked\nerror: test:1: cannot change a protected metatable"},
  };
  // What run returns, as the rows show: the printed lines joined by newlines without the last one,
  // so `print()` alone gives an empty text. An uncaught error follows as `error: ` and its
  // message, after anything printed before it, as in `locked` and then the protected metatable
  // error.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Argument numbers in the messages count the receiver of a method call as the first argument. So
// `('x'):rep({})` complains about #2, and `('x'):sub()` misses #2. For string.format the format
// text is #1, so '%s %s' with the single value 1 misses #3.
TEST_F(LibraryTest, StringAndTable) {
  // The binary row adds up without padding: i4, I2, f and d take 4 + 2 + 4 + 8 = 18 bytes, which
  // is packsize's answer; 'hi' with its zero byte takes 3 and 'abc' with a one-byte length takes
  // 4, making 25. unpack also returns the next position, 26. The float is 0.5 because that
  // survives 32 bits exactly. ('ab'):rep(2^30) would need 2^31 bytes and must be refused.
  // table.create(2) without a value only makes room, so its length is 0, and an empty table
  // accepts an insert at position 1 but not at 5.
  const ScriptCase cases[] = {
      {"format %s uses Luau's numbers", "print(string.format('%s %s %5s|%d', 0.1 + 0.2, 1e21, 1, 42))",
       "0.30000000000000004 1e+21     1|42"},
      {"format %*", "print(string.format('%* and %* %%', vector.create(1, 2, 3), nil))", "1, 2, 3 and nil %"},
      {"format missing %s argument", "string.format('%s %s', 1)",
       "error: test:1: missing argument #3"},
      {"method calls number arguments from self", "local n = 2\nlocal s = ('x'):rep({})",
       "error: test:2: invalid argument #2 to 'rep' (number expected, got table)"},
      {"method call missing an argument", "local s = ('x'):sub()",
       "error: test:1: missing argument #2 to 'sub' (number expected)"},
      {"methods return every result", "print(('a b'):find(' ')) print(('abc'):byte(1, -1)) print(('aXa'):gsub('a', 'b'))",
       "2\t2\n97\t98\t99\nbXb\t2"},
      {"rep refuses a huge result", "local s = string.rep('x', 1e10)", "error: test:1: resulting string too large"},
      {"rep as a method refuses a huge result", "local s = ('ab'):rep(2^30)", "error: test:1: resulting string too large"},
      {"concat of a bad value", "local s = table.concat({1, {}})",
       "error: test:1: invalid value (at index 2) in table for 'concat'"},
      {"split", "local t = ('a,,b'):split() print(#t, t[1], t[2] == '', t[3], #(''):split(','), "
                "#('abc'):split(''))",
       "3\ta\ttrue\tb\t1\t3"},
      {"split on a plain multi-byte separator", "local t = ('a.:b.:c'):split('.:') print(t[1], t[2], t[3])",
       "a\tb\tc"},
      {"concat writes numbers the Luau way", "print(table.concat({1, 0.1 + 0.2, 'x'}, ' '))",
       "1 0.30000000000000004 x"},
      {"find", "print(table.find({'a', 'b', 'c'}, 'b'), table.find({'a'}, 'z'), table.find({1, 2, 1}, 1, 2))",
       "2\tnil\t3"},
      {"create", "local t = table.create(3, 0) print(#t, t[1], t[3], #table.create(2))", "3\t0\t0\t0"},
      {"create with a negative size", "table.create(-1)",
       "error: test:1: invalid argument #1 to 'create' (size out of range)"},
      {"create of a huge size", "local t = table.create(1e12)", "error: test:1: table overflow"},
      {"clear", "local t = {1, 2, x = 1} table.clear(t) print(next(t))", "nil"},
      {"clone is shallow and keeps the metatable",
       "local mt = {} local t = setmetatable({a = {}}, mt) local c = table.clone(t) "
       "print(c ~= t, c.a == t.a, getmetatable(c) == mt)",
       "true\ttrue\ttrue"},
      {"pack and unpack", "local p = table.pack(1, nil, 3) print(p.n, p[3], table.unpack({1, 2, 3}, 2))",
       "3\t3\t2\t3"},
      {"move", "local t = table.move({1, 2, 3}, 1, 3, 2, {}) print(t[1], t[2], t[4])", "nil\t1\t3"},
      {"insert position out of bounds", "table.insert({}, 5, 1)",
       "error: test:1: invalid argument #2 to 'insert' (position out of bounds)"},
      {"insert remove sort", "local t = {3, 1} table.insert(t, 2) table.sort(t) print(table.remove(t, 1), t[1], #t)",
       "1\t2\t2"},
      {"pack and unpack binary", "local s = string.pack('<i4 >I2 f d z s1', -2, 258, 0.5, 1/3, 'hi', 'abc') "
                                 "print(#s, string.packsize('<i4 >I2 f d'), string.unpack('<i4 >I2 f d z s1', s))",
       "25\t18\t-2\t258\t0.5\t0.3333333333333333\thi\tabc\t26"},
      {"pack overflow", "string.pack('i2', 40000)", "error: test:1: invalid argument #2 to 'pack' (integer overflow)"},
      {"unpack of short data", "string.unpack('i4', 'ab')",
       "error: test:1: invalid argument #2 to 'unpack' (data string too short)"},
      {"ipairs and pairs over an array", "local s = 0 for _, v in ipairs({1, 2, 3}) do s = s + v end print(s)", "6"},
  };
  // The comparison is byte for byte, so tabs between results and padding count. In the first row
  // '%5s' turns 1 into four spaces and the digit, and the space of the format itself makes five
  // spaces before it.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// The non-ASCII texts are written as UTF-8 bytes. Some are cut in two, as in `'a\xFF' .. 'b'`,
// because a C++ hex escape takes every hex digit that follows: written together, the b would
// become part of the escape. The random rows check only repetition after the same seed and the
// ranges, not particular values, so they hold for another generator too.
TEST_F(LibraryTest, MathBit32Utf8Buffer) {
  // math.round takes halves away from zero, and 0.49999999999999994 must give 0: adding 0.5 and
  // taking the floor would give 1, since the sum rounds up to 1. In the operand row, bxor(1.5,
  // -2.5) works on 1 and -2, whose low 32 bits are 0xFFFFFFFE, giving 4294967295. Doubles near
  // 2^60 lie 256 apart, so 2^60 + 2^35 + 12345 is already rounded before the call and its low bits
  // are 48 * 256 = 12288. A shift by -1.5 counts as -1 and shifts right, leaving 0.
  const ScriptCase cases[] = {
      {"clamp sign round",
       "print(math.clamp(5, 1, 3), math.clamp(-1, 0, 1), math.sign(-2), math.sign(0), math.round(2.5), "
       "math.round(-2.5), math.round(0.49999999999999994), math.round(-0.4))",
       "3\t0\t-1\t0\t3\t-3\t0\t-0"},
      {"clamp with min above max", "math.clamp(1, 3, 2)",
       "error: test:1: invalid argument #3 to 'clamp' (max must be greater than or equal to min)"},
      {"map and lerp", "print(math.map(5, 0, 10, 0, 100), math.lerp(2, 4, 0.5), math.lerp(2, 4, 1))", "50\t3\t4"},
      {"noise", "local lo, hi = 0, 0 for i = 1, 200 do local n = math.noise(i * 0.37, i * 0.11, 0.5) "
                "lo = math.min(lo, n) hi = math.max(hi, n) end print(math.noise(1, 2, 3), lo >= -1, hi <= 1, lo < hi)",
       "0\ttrue\ttrue\ttrue"},
      {"seeded random repeats", "math.randomseed(42) local a, b, c = math.random(), math.random(100), math.random(5, 10) "
                                "math.randomseed(42) print(a == math.random(), b == math.random(100), c == math.random(5, 10), "
                                "a >= 0 and a < 1, b >= 1 and b <= 100, c >= 5 and c <= 10)",
       "true\ttrue\ttrue\ttrue\ttrue\ttrue"},
      {"random with an empty interval", "math.random(3, 2)",
       "error: test:1: invalid argument #2 to 'random' (interval is empty)"},
      {"math argument errors", "math.clamp('x', 1, 2)",
       "error: test:1: invalid argument #1 to 'clamp' (number expected, got string)"},
      {"bit32 basics",
       "print(bit32.band(0xFF, 0x0F), bit32.bor(1, 2, 4), bit32.bxor(3, 1), bit32.bnot(0), bit32.lshift(1, 31), "
       "bit32.rshift(0x80000000, 31), bit32.arshift(0x80000000, 31), bit32.lshift(1, 32), bit32.band())",
       "15\t7\t2\t4294967295\t2147483648\t1\t4294967295\t0\t4294967295"},
      {"bit32 fields and counts",
       "print(bit32.extract(0xF0, 4, 4), bit32.replace(0, 0xF, 8, 4), bit32.countlz(1), bit32.countrz(8), "
       "bit32.countlz(0), bit32.byteswap(0x11223344), bit32.lrotate(0x80000001, 1), bit32.btest(1, 2), "
       "bit32.band(-1))",
       "15\t3840\t31\t3\t32\t1144201745\t3\tfalse\t4294967295"},
      {"bit32 bits out of range", "bit32.extract(1, 30, 4)", "error: test:1: trying to access non-existent bits"},
      // operands convert as Luau converts them: cut toward zero, low 32 bits of the
      // 64-bit integer, 0 out of range (and the same on every arity's path)
      {"bit32 operand conversion",
       "print(bit32.bxor(1.5, -2.5), bit32.band(-0.5), bit32.bor(1e300, 0), bit32.bor(0/0, 1), bit32.band(2^52 + 3, 2^53 - 1), "
       "bit32.bxor(2^60 + 2^35 + 12345), bit32.band(2^33 + 7, 2^33 + 5, 0xff), bit32.lshift(1.9, 1.9), bit32.lshift(1, -1.5), "
       "bit32.band('0x10', '3.7'))",
       "4294967295\t0\t0\t1\t3\t12288\t5\t2\t0\t0"},
      {"bit32 error on a later argument names the script's line", "bit32.band(1, 2, 3, 4, {})",
       "error: test:1: invalid argument #5 to 'band' (number expected, got table)"},
      {"bit32 explicit nil argument", "bit32.bxor(1, nil)",
       "error: test:1: invalid argument #2 to 'bxor' (number expected, got nil)"},
      // reads of NaN bit patterns give a NaN (LuaJIT would read some of them as other values)
      {"buffer float reads of NaN bits",
       "local b = buffer.create(16) buffer.writeu32(b, 0, 0xffffffff) buffer.writeu32(b, 8, 1) buffer.writeu32(b, 12, 0xfff00000) "
       "local f, d = buffer.readf32(b, 0), buffer.readf64(b, 8) print(type(f), f ~= f, type(d), d ~= d)",
       "number\ttrue\tnumber\ttrue"},
      {"buffer integer writes wrap, reads cut offsets toward zero",
       "local b = buffer.create(8) buffer.writei16(b, 1.9, -2.7) buffer.writeu32(b, 4, 2^32 + 5) "
       "print(buffer.readi16(b, 1), buffer.readu16(b, 1.99), buffer.readu32(b, 4), buffer.len(b))",
       "-2\t65534\t5\t8"},
      {"buffer out of bounds", "local b = buffer.create(8) buffer.readi16(b, 7)", "error: test:1: buffer access out of bounds"},
      {"utf8", "print(utf8.char(72, 228, 8364, 128512), utf8.len('h\xC3\xA4ll\xE2\x82\xAC'), "
               "utf8.codepoint('\xC3\xA4'), utf8.offset('a\xC3\xA4' .. 'b', 3))",
       "H\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\t5\t228\t4"},
      {"utf8.codes", "for p, c in utf8.codes('a\xC3\xA4\xE2\x82\xAC') do print(p, c) end", "1\t97\n2\t228\n4\t8364"},
      {"utf8.len of invalid text", "print(utf8.len('a\xFF' .. 'b'))", "nil\t2"},
      {"buffer numbers",
       "local b = buffer.create(8) buffer.writei32(b, 0, -2) buffer.writef32(b, 4, 0.5) "
       "print(buffer.readi32(b, 0), buffer.readu32(b, 0), buffer.readf32(b, 4), buffer.len(b), buffer.readu8(b, 0))",
       "-2\t4294967294\t0.5\t8\t254"},
      {"buffer strings", "local b = buffer.fromstring('hello') buffer.writestring(b, 1, 'EL') "
                         "print(buffer.tostring(b), buffer.readstring(b, 1, 3))",
       "hELlo\tELl"},
      {"buffer copy and fill", "local a, b = buffer.create(4), buffer.fromstring('wxyz') buffer.copy(a, 1, b, 2, 2) "
                               "buffer.fill(a, 0, 65, 1) print(buffer.readstring(a, 0, 3))",
       "Ayz"},
      {"buffer bounds", "buffer.readu8(buffer.create(2), 2)", "error: test:1: buffer access out of bounds"},
      {"buffer bounds of writes", "buffer.writeu32(buffer.create(4), 1, 0)", "error: test:1: buffer access out of bounds"},
      {"buffer negative offset", "buffer.readu8(buffer.create(2), -1)", "error: test:1: buffer access out of bounds"},
      {"buffer argument type", "buffer.len({})", "error: test:1: invalid argument #1 to 'len' (buffer expected, got table)"},
      {"buffer fields", "local x = buffer.create(1).size", "error: test:1: attempt to index buffer with 'size'"},
  };
  // The buffer rows above depend on the width of each access: a 16-bit read at offset 7 of 8 bytes
  // needs byte 8, and a 32-bit write at offset 1 of 4 bytes needs byte 4, so both fail although
  // the offset itself lies inside. In the NaN row the low word 1 matters, because 0xfff00000 over
  // a zero low word would be minus infinity, which equals itself. The copy row puts 'yz' at offset
  // 1, then fills one byte with 65, giving 'Ayz'.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Where a coroutine's function must reach its own handle, the script writes `local co co = ...`.
// The name has to be declared first: inside `local co = coroutine.create(function() ... end)` the
// function would still see a global co, since a local comes into scope only after its statement.
TEST_F(LibraryTest, CoroutineOsDebug) {
  const ScriptCase cases[] = {
      {"resume and yield",
       "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
       "print(coroutine.resume(co, 1)) print(coroutine.resume(co, 5)) print(coroutine.status(co), coroutine.resume(co))",
       "true\t2\ntrue\t10\ndead\tfalse\tcannot resume dead coroutine"},
      {"close a suspended coroutine",
       "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
       "print(coroutine.close(co), coroutine.status(co), coroutine.resume(co))",
       "true\tdead\tfalse\tcannot resume dead coroutine"},
      {"close a failed coroutine",
       "local co = coroutine.create(function() error('boom') end) print(coroutine.resume(co)) print(coroutine.close(co))",
       "false\ttest:1: boom\nfalse\ttest:1: boom"},
      {"close the running coroutine",
       "local co co = coroutine.create(function() local r = coroutine.close(co) return r end) print(coroutine.resume(co))",
       "false\ttest:1: cannot close a running coroutine"},
      {"wrap and isyieldable",
       "local f = coroutine.wrap(function() print(coroutine.isyieldable()) coroutine.yield(1) end) "
       "print(f()) print(coroutine.isyieldable())",
       "true\n1\nfalse"},
      {"wrap raises in the caller", "local f = coroutine.wrap(function() error('inner') end) print(pcall(f))",
       "false\ttest:1: inner"},
      {"wrap adds the caller's position", "local f = coroutine.wrap(function() error('inner') end)\nf()",
       "error: test:2: test:1: inner"},
      {"wrap passes error values through", "local f = coroutine.wrap(function() error({7}) end) print(select(2, pcall(f))[1])",
       "7"},
      {"os", "print(type(os.time()), os.date('!%Y', 0), os.difftime(10, 4), os.clock() >= 0)",
       "number\t1970\t6\ttrue"},
      {"debug.info of a level", "local function f() local s, l, n = debug.info(1, 'sln') return s, l, n end print(f())", "test\t1\tf"},
      {"debug.info of a function", "local function g(a, b, ...) end print(debug.info(g, 'sla'))", "test\t1\t2\ttrue"},
      {"debug.info of a function returning a call", "local function h(a) return tostring(a), h end "
       "local function g(a) return h(a) end print(debug.info(g, 'a'))", "1\tfalse"},
      {"debug.info bad option", "debug.info(1, 'z')", "error: test:1: invalid argument #2 to 'info' (invalid option)"},
      {"debug.traceback in Luau's form",
       "local function inner() print(debug.traceback('msg')) end\nlocal function outer() inner() end\nouter()",
       "msg\ntest:1 function inner\ntest:2 function outer\ntest:3\n"},
      {"debug.traceback of a coroutine",
       "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
       "print(debug.traceback(co))",
       "test:1\n"},
  };
  // Both traceback rows expect a newline at the end: the traceback ends every line with one, and
  // only the newline added by print is missing from the output. The main chunk's line, `test:3`,
  // has no function name after it.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Calls of a wrap function whose caller takes at most three results and
// passes at most three plain arguments resume with fixed counts; everything a
// wrap function answers stays the same, and any other callee in the same call
// shape is called as it is.
TEST_F(LibraryTest, WrapFunctionsCalledWithFixedCounts) {
  // The first row tells nil arguments from absent ones with select('#'): g(nil, nil) must arrive
  // as 2, g(nil) as 1 and g() as 0. Extra results are cut to what the caller takes, so yield(1, 2,
  // 3) leaves x at 1 and `return 'end', 'extra'` leaves y at 'end'. In the nesting limit row each
  // level can put a position before the message, so only the last 16 characters are compared, the
  // length of 'C stack overflow'. d(150) runs twice because a count that was not lowered on return
  // would make the second call start from the first one's depth.
  const ScriptCase cases[] = {
      {"argument and result counts pass exactly",
       "local g = coroutine.wrap(function(...)\n"
       "  print('args', select('#', ...))\n"
       "  print('got', select('#', coroutine.yield(1, 2, 3)))\n"
       "  print('got', select('#', coroutine.yield()))\n"
       "  print('got', select('#', coroutine.yield()))\n"
       "  return 'end', 'extra'\n"
       "end)\n"
       "local x = g(nil, nil) print(x)\n"
       "g(nil)\n"
       "g()\n"
       "local y = g(1, 2, 3) print(y)",
       "args\t2\n1\ngot\t1\ngot\t0\ngot\t3\nend"},
      {"an assignment to a local and a statement call",
       "local g = coroutine.wrap(function(a) local b = coroutine.yield(a * 2) coroutine.yield(b + 1) end)\n"
       "local v v = g(5) print(v) v = g(10) print(v) g() print(pcall(g))",
       "10\n11\nfalse\tcannot resume dead coroutine"},
      {"a text error gets the caller's position", "local e = coroutine.wrap(function() error('inner') end)\nlocal v = e()",
       "error: test:2: test:1: inner"},
      {"an error value passes as it is",
       "local e = coroutine.wrap(function() error({7}) end) print(select(2, pcall(function() local v = e() return v end))[1])",
       "7"},
      {"a dead coroutine", "local g = coroutine.wrap(function() end) g()\nlocal v = g()",
       "error: test:2: cannot resume dead coroutine"},
      {"a closed coroutine",
       "local co local g = coroutine.wrap(function() co = coroutine.running() coroutine.yield() end) g() "
       "print(coroutine.close(co))\nlocal v = g()",
       "true\nerror: test:2: cannot resume dead coroutine"},
      {"resuming itself", "local g g = coroutine.wrap(function() local v = g() return v end)\nlocal v = g()",
       "error: test:2: test:1: cannot resume running coroutine"},
      {"the nesting limit",
       "local function d(k) local w = coroutine.wrap(d) local n = k + 1 local r = w(n) return r end "
       "local ok, e = pcall(d, 0) print(ok, e:sub(-16))",
       "false\tC stack overflow"},
      {"the nesting count comes back down",
       "local function d(k) if k == 0 then return 'ok' end local w = coroutine.wrap(d) local n = k - 1 local r = w(n) return r end "
       "print(d(150), d(150))",
       "ok\tok"},
      {"a local reassigned to a plain function",
       "local g = coroutine.wrap(function() return 'wrapped' end) g = function(a) return 'plain', a end "
       "local v = g(1) print(v)",
       "plain"},
      {"a shadowed coroutine library",
       "local coroutine = { wrap = function(f) return f end } local g = coroutine.wrap(function(a) return a + 1 end) "
       "local v = g(1) print(v)",
       "2"},
      {"a plain function keeps its error level", "local function f() error('level two', 2) end\nlocal v = f()",
       "error: test:2: level two"},
      {"calling nil", "local f = nil\nlocal v = f()", "error: test:2: attempt to call a nil value"},
      {"a callable table", "local t = setmetatable({}, { __call = function(_, a) return a * 3 end }) local v = t(2) print(v)",
       "6"},
      {"a local named like the callee is not confused with it",
       "local g = coroutine.wrap(function() coroutine.yield(4) end) do local g = g() print(g) end",
       "4"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Library members are looked up once per chunk where they cannot change; a
// chunk that replaces a library or reaches for environments sees its own.
TEST_F(LibraryTest, LibraryMembersReadOncePerChunk) {
  // A replaced `math` must not outlive its script: the row after it again finds the real,
  // read-only library and gets 1 from math.floor(1.5). In the row that starts with a member, a
  // table constructor cannot be called without parentheses, so the `(` on the next line begins a
  // new statement; the rewritten call must keep that meaning and leave two elements in t.
  const ScriptCase cases[] = {
      {"errors still name the member", "local v = math.floor('x')",
       "error: test:1: invalid argument #1 to 'floor' (number expected, got string)"},
      {"a missing member", "local v = math.nope(1)", "error: test:1: attempt to call a nil value"},
      {"a chunk that replaces the library", "math = { floor = function() return 'mine' end } print(math.floor(1.5))",
       "mine"},
      {"a chunk that replaces a member", "print(pcall(function() math.floor = nil end)) print(math.floor(1.5))",
       "false\ttest:1: attempt to modify a readonly table\n1"},
      {"a local of the library's name", "local string = { rep = function() return 'local' end } print(string.rep('a', 2))",
       "local"},
      {"a statement that starts with a member", "local t = {}\n(table.insert)(t, 1) table.insert(t, 2) print(#t)", "2"},
      // last: a replaced environment turns the slots off for the whole state
      {"a chunk that sets its environment",
       "setfenv(1, { print = print, math = { floor = function() return 'env' end } }) print(math.floor(1.5))", "env"},
  };
  // Rows run in the order of the table, so a new row belongs above the one that calls setfenv;
  // below it the slots would be off and the row would no longer test them.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// `local t = {}` filled by the numeric for after it: the table is made with
// the loop's room first; what the script sees stays as written (the limit
// read once, its errors, early exits, limits that are no
// count, a limit that reads t, a table captured in the loop).
TEST_F(LibraryTest, TablesFilledByTheLoopAfterThem) {
  const char* kShow =
      "local function show(t) local k = {} for i, v in ipairs(t) do k[i] = tostring(v) end "
      "return #t .. ':' .. table.concat(k, ',') end\n";
  const ScriptCase cases[] = {
      {"a fill", "local t = {}\nfor i = 1, 5 do t[i] = i * i end print(show(t))", "5:1,4,9,16,25"},
      {"the limit read once",
       "local n = 0 local function lim() n += 1 return 3 end local t = {}\nfor i = 1, lim() do t[i] = n end print(n, show(t))",
       "1\t3:1,1,1"},
      {"a step of one", "local t = {}\nfor i = 1, 3, 1 do t[i] = -i end print(show(t))", "3:-1,-2,-3"},
      {"no count", "for _, n in ipairs({0, -2, 0/0}) do local t = {}\nfor i = 1, n do t[i] = i end print(show(t)) end",
       "0:\n0:\n0:"},
      {"a fraction", "local t = {}\nfor i = 1, 2.5 do t[i] = i end print(show(t))", "2:1,2"},
      {"a large limit left early", "local t = {}\nfor i = 1, 1e9 do t[i] = i if i == 3 then break end end print(show(t))",
       "3:1,2,3"},
      {"a limit that reads t", "local t = {}\nfor i = 1, #t + 2 do t[i] = i end print(show(t))", "2:1,2"},
      {"a table captured in the loop",
       "local fs = {} local t = {}\nfor i = 1, 2 do t[i] = i fs[i] = function() return t end end print(fs[2]() == t, show(t))",
       "true\t2:1,2"},
      {"a limit that is a table", "local t = {}\nfor i = 1, {} do t[i] = i end",
       "error: test:3: invalid 'for' limit (number expected, got table)"},
      {"a limit that raises", "local u local t = {}\nfor i = 1, u.x do t[i] = i end",
       "error: test:3: attempt to index nil with 'x'"},
      {"a metatable given afterwards",
       "local t = {}\nfor i = 1, 3 do t[i] = i end setmetatable(t, { __len = function() return 9 end }) print(#t, rawlen(t))",
       "9\t3"},
  };
  // Every expected line number counts the prelude's single line, so a newline added to kShow would
  // shift the `test:3` of both error rows.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(std::string(kShow) + c.source), c.expected) << c.name;
}

// A function whose chunk filled its slots, given another environment by
// another chunk, reads its library members from there.
TEST_F(LibraryTest, LibraryMembersFollowAReplacedEnvironment) {
  // f runs once before setfenv, so its chunk has already read the real math.floor and gives 1; the
  // second call must not use that value again. The new environment holds only `math`, which is
  // enough because f uses nothing else, and print still works since the calling chunk keeps its
  // own environment.
  EXPECT_EQ(run("local f = loadstring('return function() return math.floor(1.5) end')() print(f()) "
                "setfenv(f, { math = { floor = function() return 'mocked' end } }) print(f())"),
            "1\nmocked");
}

// The built-ins and library members Luau's own conformance scripts lean on.
TEST_F(LibraryTest, LuauBuiltinsAndLibraryDetails) {
  // os.time carries months over: month 60 of 2000 is December 2004, and its 10th at midnight UTC
  // is 1102636800. The last second of 1969 would be -1 and gives nil. In the os.date row 1970
  // takes 365 of the 366 days, which leads to 2 January 1971, and 3661 seconds are 01:01:01. The
  // shared environment row relies on print's arguments being evaluated from left to right: the
  // loaded chunk raises seen to 8 before it is read.
  const ScriptCase cases[] = {
      {"loadstring runs a chunk", "print(loadstring('return 1 + 2')())", "3"},
      {"loadstring syntax error", "print(loadstring('return 1 +'))",
       "nil\t[string \"return 1 +\"]:1: Expected identifier when parsing expression, got <eof>"},
      {"loadstring chunk names", "print(select(2, loadstring('nope', '=short')), select(2, loadstring('nope', '@a/b.luau')))",
       "short:1: Incomplete statement: expected assignment or a function call\t"
       "a/b.luau:1: Incomplete statement: expected assignment or a function call"},
      {"a long @ name keeps its end", "local _, e = loadstring('nope', '@' .. string.rep('x', 300)) print(#e:match('^[^:]+'))",
       "255"},
      {"loadstring shares the caller's environment", "seen = 7 print(loadstring('seen = seen + 1 return seen')(), seen)",
       "8\t8"},
      {"loadstring needs text", "loadstring()", "error: test:1: missing argument #1 to 'loadstring' (string expected)"},
      {"gcinfo and newproxy", "print(type(gcinfo()), type(newproxy()), type(getmetatable(newproxy(true))))",
       "number\tuserdata\ttable"},
      {"assert without a value", "assert()", "error: test:1: missing argument #1"},
      {"assert with its message", "print(pcall(function() assert(false, 'epic fail') end))", "false\ttest:1: epic fail"},
      {"assert returns its arguments", "print(select('#', assert(1, 2, 3)))", "3"},
      {"os.time reads a date table as UTC",
       "print(os.time({year = 1970, month = 1, day = 1, hour = 0}), os.time({year = 2000, month = 60, day = 10, hour = 0}), "
       "os.time({year = 1969, month = 12, day = 31, hour = 23, min = 59, sec = 59}))",
       "0\t1102636800\tnil"},
      {"os.time needs a day", "os.time({hour = 12})", "error: test:1: field 'day' missing in date table"},
      {"os.date in UTC", "print(os.date('!%Y-%m-%d %H:%M:%S %j %%', 86400 * 366 + 3661))",
       "1971-01-02 01:01:01 002 %"},
      {"os.date table", "local d = os.date('!*t', 0) print(d.year, d.month, d.day, d.hour, d.wday, d.yday, d.isdst)",
       "1970\t1\t1\t0\t5\t1\tfalse"},
      {"os.date of a time before the epoch", "print(os.date('', -1))", "nil"},
      {"os.date refuses unknown conversions",
       "print(select(2, pcall(os.date, '%Ea'))) print(select(2, pcall(os.date, '%9'))) print(os.date('%Ec', 0) ~= nil)",
       "invalid argument #1 to 'date' (invalid conversion specifier '%Ea')\n"
       "invalid argument #1 to 'date' (invalid conversion specifier '%9')\ntrue"},
      {"math.min and max keep Luau's NaN order",
       "local nan = 0/0 print(math.min(1, nan), math.max(1, nan), math.min(nan, 2) ~= math.min(nan, 2), math.min(3, 1, 2), math.max(5))",
       "1\t1\ttrue\t1\t5"},
      {"math constants and checks",
       "print(math.tau == 2 * math.pi, math.isnan(math.nan), math.isinf(-math.huge), math.isfinite(1), math.isfinite(0/0))",
       "true\ttrue\ttrue\ttrue\tfalse"},
      {"%q", "print(string.format('%q', 'a\\0b\\r\\n\"'))", "\"a\\000b\\r\\\n\\\"\""},
      {"repeated flags", "print(pcall(string.format, '%######d', 1))", "false\tinvalid format (repeated flags)"},
      {"%* takes no flags", "print(pcall(string.format, '%5*', 1))", "false\t'%*' does not take a form"},
      {"%% beside flags is no format", "print(string.format('100%%      done'))", "100%      done"},
      {"vectors are raw-equal by value",
       "print(rawequal(vector.create(1, 2, 3), vector.create(1, 2, 3)), rawequal(vector.one, vector.zero), rawequal({}, {}))",
       "true\tfalse\tfalse"},
      {"packsize up to 1 GB", "print(string.packsize('c1073741824'), pcall(string.packsize, 'c1073741825'))",
       "1073741824\tfalse\tinvalid argument #1 to 'packsize' (format result too large)"},
      {"unpack from position 0 or before the start", "print(string.unpack('b', 'xy', 0)) print(string.unpack('b', 'xy', -5))",
       "120\t2\n120\t2"},
  };
  // Several rows pass the builtin itself to pcall, as in pcall(os.date, '%9'), so their expected
  // messages have no position, while those raised inside a script function start with `test:1:`.
  // math.min and math.max keep the first value unless a later one compares as smaller or larger,
  // and no comparison with NaN holds: min(1, nan) is 1, but min(nan, 2) stays NaN, which the row
  // shows by its being unequal to itself. An unpack position of 0 or -5 in a text of two bytes is
  // moved to 1, so 'x' is read as 120 and 2 comes next.
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

}  // namespace
