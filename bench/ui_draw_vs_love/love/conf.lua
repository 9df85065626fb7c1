-- 1280x720 window, vsync off, only the modules the benchmark uses.
function love.conf(t)
  t.identity = "tavric_ui_draw_vs_love"
  t.window.title = "love ui"
  t.window.width = 1280
  t.window.height = 720
  t.window.vsync = 0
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
