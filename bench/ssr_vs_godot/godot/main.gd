# N coloured cubes in rows on a large polished metallic floor under a sun,
# screen-space reflection off or on: the layout, camera and output line of
# tavric_ssr_main.cpp. Environment: SSR (off | on), CUBES, FRAMES, WARMUP.
extends Spatial

var n = 200
var frames = 200
var warmup = 30
var frame = 0
var start = 0
var ssr = "on"

func _ready():
	n = int(OS.get_environment("CUBES")) if OS.has_environment("CUBES") else n
	frames = int(OS.get_environment("FRAMES")) if OS.has_environment("FRAMES") else frames
	warmup = int(OS.get_environment("WARMUP")) if OS.has_environment("WARMUP") else warmup
	ssr = OS.get_environment("SSR") if OS.has_environment("SSR") else ssr
	var env = Environment.new()
	env.background_mode = Environment.BG_COLOR
	env.background_color = Color(0, 0, 0)
	env.ambient_light_color = Color(0.4, 0.45, 0.5)
	env.ss_reflections_enabled = ssr == "on"
	env.ss_reflections_max_steps = 64
	env.ss_reflections_fade_in = 0.15
	env.ss_reflections_fade_out = 2.0
	env.ss_reflections_depth_tolerance = 0.5
	var we = WorldEnvironment.new()
	we.environment = env
	add_child(we)
	var floor_material = SpatialMaterial.new()
	floor_material.albedo_color = Color(0.7, 0.7, 0.75)
	floor_material.metallic = 1.0
	floor_material.roughness = 0.1
	var floor_mesh = CubeMesh.new()
	floor_mesh.size = Vector3(80, 0.5, 80)
	var floor = MeshInstance.new()
	floor.mesh = floor_mesh
	floor.material_override = floor_material
	floor.translation = Vector3(0, -0.25, 0)
	add_child(floor)
	var mesh = CubeMesh.new()
	mesh.size = Vector3(1, 1, 1)
	var materials = []
	for k in range(3):
		var m = SpatialMaterial.new()
		m.albedo_color = Color(0.3 + 0.7 * int(k == 0), 0.3 + 0.7 * int(k == 1), 0.3 + 0.7 * int(k == 2))
		m.roughness = 0.6
		materials.append(m)
	var per_row = 20
	for i in range(n):
		var mi = MeshInstance.new()
		mi.mesh = mesh
		mi.material_override = materials[i % 3]
		mi.translation = Vector3((i % per_row) * 1.5 - per_row * 0.75, 0.5, -(i / per_row) * 2.0)
		add_child(mi)
	var cam = Camera.new()
	cam.fov = 60
	cam.near = 0.1
	cam.far = 200
	add_child(cam)
	cam.look_at_from_position(Vector3(0, 3, 8), Vector3(0, 0.5, -6), Vector3(0, 1, 0))
	var sun = DirectionalLight.new()
	add_child(sun)
	sun.look_at_from_position(Vector3(0, 0, 0), -Vector3(0.4, 1.0, 0.3), Vector3(0, 1, 0))

func _process(_delta):
	frame += 1
	if frame == warmup:
		start = OS.get_ticks_usec()
	elif frame == warmup + frames:
		var ms = (OS.get_ticks_usec() - start) / 1000.0 / frames
		print("godot ssr=%s cubes=%d frames=%d ms_per_frame=%.2f" % [ssr, n, frames, ms])
		get_tree().quit()
