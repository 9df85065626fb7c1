-- The drawing side of run_draw.sh: an 800x600 window with vsync off.
function love.conf(t)
  t.identity = "tavric_particles_draw_vs_love"
  t.window.title = "love particles draw"
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
