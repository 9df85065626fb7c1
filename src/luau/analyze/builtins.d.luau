-- Luau's builtin globals and libraries as the analyser knows them, typed as
-- Luau's library reference documents them. A member whose exact type is not
-- certain is `any`: the analyser stays silent where it cannot be sure.

type DateTypeArg = {
	year: number,
	month: number,
	day: number,
	hour: number?,
	min: number?,
	sec: number?,
	isdst: boolean?,
}

type DateTypeResult = {
	year: number,
	month: number,
	wday: number,
	yday: number,
	day: number,
	hour: number,
	min: number,
	sec: number,
	isdst: boolean,
}

declare _G: any
declare _VERSION: string

declare function assert<T>(value: T, message: string?): T
declare function error<T>(message: T, level: number?): never
declare function gcinfo(): number
declare function getfenv(target: any): any
declare function getmetatable(object: any): any
declare function ipairs<V>(t: { V }): (({ V }, number) -> (number?, V), { V }, number)
declare function loadstring(source: string, chunkname: string?): (any, string?)
declare function newproxy(mt: boolean?): any
declare function next<K, V>(t: { [K]: V }, index: K?): (K?, V)
declare function pairs<K, V>(t: { [K]: V }): (({ [K]: V }, K?) -> (K?, V), { [K]: V }, nil)
declare function pcall(f: any, ...: any): (boolean, ...any)
declare function print(...: any): ()
declare function rawequal(a: any, b: any): boolean
declare function rawget(t: any, key: any): any
declare function rawlen(t: any): number
declare function rawset(t: any, key: any, value: any): any
declare function select(index: any, ...: any): ...any
declare function setfenv(target: any, env: any): any
declare function setmetatable(t: any, mt: any): any
declare function tonumber(value: any, base: number?): number?
declare function tostring(value: any): string
declare function type(value: any): string
declare function typeof(value: any): string
declare function unpack(list: any, i: number?, j: number?): ...any
declare function xpcall(f: any, handler: any, ...: any): (boolean, ...any)
declare function collectgarbage(option: string?): number

declare bit32: {
	arshift: (n: number, i: number) -> number,
	band: (...number) -> number,
	bnot: (n: number) -> number,
	bor: (...number) -> number,
	btest: (...number) -> boolean,
	bxor: (...number) -> number,
	byteswap: (n: number) -> number,
	countlz: (n: number) -> number,
	countrz: (n: number) -> number,
	extract: (n: number, f: number, w: number?) -> number,
	lrotate: (n: number, i: number) -> number,
	lshift: (n: number, i: number) -> number,
	replace: (n: number, r: number, f: number, w: number?) -> number,
	rrotate: (n: number, i: number) -> number,
	rshift: (n: number, i: number) -> number,
}

declare buffer: {
	create: (size: number) -> buffer,
	fromstring: (str: string) -> buffer,
	tostring: (b: buffer) -> string,
	len: (b: buffer) -> number,
	copy: (target: buffer, targetOffset: number, source: buffer, sourceOffset: number?, count: number?) -> (),
	fill: (b: buffer, offset: number, value: number, count: number?) -> (),
	readi8: (b: buffer, offset: number) -> number,
	readu8: (b: buffer, offset: number) -> number,
	readi16: (b: buffer, offset: number) -> number,
	readu16: (b: buffer, offset: number) -> number,
	readi32: (b: buffer, offset: number) -> number,
	readu32: (b: buffer, offset: number) -> number,
	readf32: (b: buffer, offset: number) -> number,
	readf64: (b: buffer, offset: number) -> number,
	writei8: (b: buffer, offset: number, value: number) -> (),
	writeu8: (b: buffer, offset: number, value: number) -> (),
	writei16: (b: buffer, offset: number, value: number) -> (),
	writeu16: (b: buffer, offset: number, value: number) -> (),
	writei32: (b: buffer, offset: number, value: number) -> (),
	writeu32: (b: buffer, offset: number, value: number) -> (),
	writef32: (b: buffer, offset: number, value: number) -> (),
	writef64: (b: buffer, offset: number, value: number) -> (),
	readstring: (b: buffer, offset: number, count: number) -> string,
	writestring: (b: buffer, offset: number, value: string, count: number?) -> (),
	readbits: (b: buffer, bitOffset: number, bitCount: number) -> number,
	writebits: (b: buffer, bitOffset: number, bitCount: number, value: number) -> (),
}

declare coroutine: {
	close: (co: thread) -> (boolean, any),
	create: (f: any) -> thread,
	isyieldable: () -> boolean,
	resume: (co: thread, ...any) -> (boolean, ...any),
	running: () -> thread,
	status: (co: thread) -> string,
	wrap: (f: any) -> any,
	yield: (...any) -> ...any,
}

declare debug: {
	info: any,
	traceback: any,
}

declare integer: any

declare math: {
	abs: (n: number) -> number,
	acos: (n: number) -> number,
	asin: (n: number) -> number,
	atan: (n: number) -> number,
	atan2: (y: number, x: number) -> number,
	ceil: (n: number) -> number,
	clamp: (n: number, min: number, max: number) -> number,
	cos: (n: number) -> number,
	cosh: (n: number) -> number,
	deg: (n: number) -> number,
	exp: (n: number) -> number,
	floor: (n: number) -> number,
	fmod: (x: number, y: number) -> number,
	frexp: (n: number) -> (number, number),
	huge: number,
	isfinite: (n: number) -> boolean,
	isinf: (n: number) -> boolean,
	isnan: (n: number) -> boolean,
	ldexp: (s: number, e: number) -> number,
	lerp: (a: number, b: number, t: number) -> number,
	log: (n: number, base: number?) -> number,
	log10: (n: number) -> number,
	map: (x: number, inmin: number, inmax: number, outmin: number, outmax: number) -> number,
	max: (n: number, ...number) -> number,
	min: (n: number, ...number) -> number,
	modf: (n: number) -> (number, number),
	noise: (x: number, y: number?, z: number?) -> number,
	pi: number,
	pow: (x: number, y: number) -> number,
	rad: (n: number) -> number,
	random: (m: number?, n: number?) -> number,
	randomseed: (seed: number) -> (),
	round: (n: number) -> number,
	sign: (n: number) -> number,
	sin: (n: number) -> number,
	sinh: (n: number) -> number,
	sqrt: (n: number) -> number,
	tan: (n: number) -> number,
	tanh: (n: number) -> number,
}

declare os: {
	clock: () -> number,
	date: (format: string?, time: number?) -> any,
	difftime: (t2: number, t1: number?) -> number,
	time: (time: DateTypeArg?) -> number,
}

declare string: {
	byte: (s: string, i: number?, j: number?) -> ...number,
	char: (...number) -> string,
	find: (s: string, pattern: string, init: number?, plain: boolean?) -> (number?, number?, ...string),
	format: (format: string, ...any) -> string,
	gmatch: (s: string, pattern: string) -> () -> ...string,
	gsub: (s: string, pattern: string, replacement: any, n: number?) -> (string, number),
	len: (s: string) -> number,
	lower: (s: string) -> string,
	match: (s: string, pattern: string, init: number?) -> ...string?,
	pack: (format: string, ...any) -> string,
	packsize: (format: string) -> number,
	rep: (s: string, n: number, sep: string?) -> string,
	reverse: (s: string) -> string,
	split: (s: string, separator: string?) -> { string },
	sub: (s: string, i: number, j: number?) -> string,
	unpack: (format: string, s: string, init: number?) -> ...any,
	upper: (s: string) -> string,
}

declare table: {
	clear: (t: any) -> (),
	clone: (t: any) -> any,
	concat: (t: any, sep: string?, i: number?, j: number?) -> string,
	create: (count: number, value: any) -> any,
	find: (t: any, value: any, init: number?) -> number?,
	foreach: any,
	foreachi: any,
	freeze: (t: any) -> any,
	getn: (t: any) -> number,
	insert: any,
	isfrozen: (t: any) -> boolean,
	maxn: (t: any) -> number,
	move: (src: any, a: number, b: number, t: number, dst: any) -> any,
	pack: (...any) -> any,
	remove: (t: any, i: number?) -> any,
	sort: (t: any, f: any) -> (),
	unpack: (list: any, i: number?, j: number?) -> ...any,
}

declare utf8: {
	char: (...number) -> string,
	charpattern: string,
	codepoint: (s: string, i: number?, j: number?) -> ...number,
	codes: (s: string) -> any,
	len: (s: string, i: number?, j: number?) -> (number?, number?),
	offset: (s: string, n: number?, i: number?) -> number,
	graphemes: any,
	nfcnormalize: (s: string) -> string,
	nfdnormalize: (s: string) -> string,
}

declare vector: {
	create: (x: number, y: number, z: number?) -> vector,
	magnitude: (v: vector) -> number,
	normalize: (v: vector) -> vector,
	cross: (a: vector, b: vector) -> vector,
	dot: (a: vector, b: vector) -> number,
	angle: (a: vector, b: vector, axis: vector?) -> number,
	floor: (v: vector) -> vector,
	ceil: (v: vector) -> vector,
	abs: (v: vector) -> vector,
	sign: (v: vector) -> vector,
	clamp: (v: vector, min: vector, max: vector) -> vector,
	max: (...vector) -> vector,
	min: (...vector) -> vector,
	lerp: (a: vector, b: vector, t: number) -> vector,
	zero: vector,
	one: vector,
}
