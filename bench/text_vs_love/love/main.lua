-- LÖVE's side of the text benchmark: Font:getWidth and Font:getWrap of the
-- same paragraph, in DejaVu Sans 16 px, wrapped at 400 px. Prints the mean
-- time of one call after a warm-up.
--   love bench/text_vs_love/love PARAGRAPH_FILE FONT_FILE [ITERATIONS]
function love.load(args)
  local paragraph_path, font_path, iterations = args[1], args[2], tonumber(args[3] or "200")
  local f = assert(io.open(paragraph_path, "rb"))
  local text = f:read("*a"):gsub("\n$", "")
  f:close()
  local ff = assert(io.open(font_path, "rb"))
  local data = love.filesystem.newFileData(ff:read("*a"), "DejaVuSans.ttf")
  ff:close()
  local font = love.graphics.newFont(data, 16)
  local function time(fn)
    for _ = 1, 10 do fn() end
    local t0 = love.timer.getTime()
    for _ = 1, iterations do fn() end
    return (love.timer.getTime() - t0) / iterations * 1e6
  end
  local width = font:getWidth(text)
  local _, lines = font:getWrap(text, 400)
  local w_us = time(function() return font:getWidth(text) end)
  local wrap_us = time(function() return font:getWrap(text, 400) end)
  print(string.format("love width_us=%.1f wrap_us=%.1f width_px=%.1f lines=%d", w_us, wrap_us, width, #lines))
  love.event.quit(0)
end
