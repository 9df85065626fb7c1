-- A small hidden-size window: LÖVE's particle systems need the graphics module.
function love.conf(t)
  t.identity = "tavric_particles_vs_love"
  t.window.title = "love particles"
  t.window.width = 320
  t.window.height = 240
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
