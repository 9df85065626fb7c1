-- 800x600 window, vsync off, only the modules the benchmark uses.
function love.conf(t)
  t.identity = "tavric_tilemap_vs_love"
  t.window.title = "love tilemap"
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
  -- GAMMACORRECT=1: sRGB textures and framebuffer, as Tavric's 2D path draws.
  t.gammacorrect = os.getenv("GAMMACORRECT") == "1"
  t.window.x = 0
  t.window.y = 0
  t.window.resizable = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
