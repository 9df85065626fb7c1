-- The stress frame of tavric_ui_draw_main.cpp: 1,000 rounded boxes and 250
-- strings of 20 characters in DejaVu Sans 16 px, same generator and order.
--
--   love love/ font.ttf [frames=200] [warmup=30]
-- Prints: love mode=stress frames=F seconds=S fps=X draw_calls=D
local FONT, FRAMES, WARMUP
local alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
local boxes, lines = {}, {}

local function setup(args)
  FONT = args[1]
  FRAMES = tonumber(args[2] or 200)
  WARMUP = tonumber(args[3] or 30)
  local seed = 12345
  local function rnd()
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) / 16777216
  end
  for i = 1, 1000 do
    local x, y, w, h = rnd() * 1200, rnd() * 660, 20 + rnd() * 60, 20 + rnd() * 40
    boxes[i] = { x, y, w, h, rnd(), rnd(), rnd() }
  end
  for i = 1, 250 do
    local t = {}
    for c = 1, 20 do
      local k = math.floor(rnd() * 62) % 62 + 1
      t[c] = alphabet:sub(k, k)
    end
    lines[i] = { table.concat(t), rnd() * 1100, rnd() * 690 }
  end
  local ff = assert(io.open(FONT, "rb"))
  local data = love.filesystem.newFileData(ff:read("*a"), "DejaVuSans.ttf")
  ff:close()
  love.graphics.setFont(love.graphics.newFont(data, 16))
end

function love.run()
  setup(arg and { select(2, unpack(arg)) } or {})
  local frame, start, calls = 0, nil, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if frame == WARMUP then start = love.timer.getTime() end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    for i = 1, #boxes do
      local b = boxes[i]
      love.graphics.setColor(b[5], b[6], b[7], 1)
      love.graphics.rectangle("fill", b[1], b[2], b[3], b[4], 8, 8)
    end
    love.graphics.setColor(1, 1, 1, 1)
    for i = 1, #lines do
      local l = lines[i]
      love.graphics.print(l[1], l[2], l[3])
    end
    calls = love.graphics.getStats().drawcalls
    love.graphics.present()
    frame = frame + 1
    if frame == WARMUP + FRAMES then
      local seconds = love.timer.getTime() - start
      print(string.format("love mode=stress frames=%d seconds=%.3f fps=%.1f draw_calls=%d", FRAMES, seconds,
                          FRAMES / seconds, calls))
      io.stdout:flush()
      return 0
    end
  end
end
