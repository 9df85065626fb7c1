# N lit cubes in a grid under a sun and a sky (procedural or the panorama
# at PANORAMA): the layout, camera and output line of tavric_sky_main.cpp.
# After the steady frames, RESTARTS frames change the sky every frame (a
# new radiance bake each).
# Environment: SKY (procedural | panorama), PANORAMA, CUBES, FRAMES, WARMUP, RESTARTS.
extends Spatial

var n = 1000
var frames = 200
var warmup = 30
var restarts = 20
var frame = 0
var start = 0
var steady_ms = 0.0
var sky_kind = "procedural"
var sky = null

func _ready():
	n = int(OS.get_environment("CUBES")) if OS.has_environment("CUBES") else n
	frames = int(OS.get_environment("FRAMES")) if OS.has_environment("FRAMES") else frames
	warmup = int(OS.get_environment("WARMUP")) if OS.has_environment("WARMUP") else warmup
	restarts = int(OS.get_environment("RESTARTS")) if OS.has_environment("RESTARTS") else restarts
	sky_kind = OS.get_environment("SKY") if OS.has_environment("SKY") else sky_kind
	var env = Environment.new()
	env.background_mode = Environment.BG_SKY
	if sky_kind == "panorama":
		var img = Image.new()
		img.load(OS.get_environment("PANORAMA"))
		var tex = ImageTexture.new()
		tex.create_from_image(img, Texture.FLAG_FILTER)
		sky = PanoramaSky.new()
		sky.panorama = tex
	else:
		sky = ProceduralSky.new()
	sky.radiance_size = Sky.RADIANCE_SIZE_256
	env.background_sky = sky
	env.ambient_light_sky_contribution = 1.0
	var we = WorldEnvironment.new()
	we.environment = env
	add_child(we)
	var m = SpatialMaterial.new()
	m.albedo_color = Color(0.8, 0.8, 0.8)
	m.metallic = 0.5
	m.roughness = 0.4
	var mesh = CubeMesh.new()
	mesh.size = Vector3(1, 1, 1)
	var side = int(ceil(sqrt(n)))
	var spacing = 1.5
	var extent = side * spacing
	for i in range(n):
		var mi = MeshInstance.new()
		mi.mesh = mesh
		mi.material_override = m
		mi.translation = Vector3((i % side) * spacing - extent / 2, 0, (i / side) * spacing - extent / 2)
		add_child(mi)
	var cam = Camera.new()
	cam.fov = 60
	cam.near = 0.1
	cam.far = extent * 4
	add_child(cam)
	cam.look_at_from_position(Vector3(0, extent * 0.3, extent * 0.75), Vector3(0, 0, 0), Vector3(0, 1, 0))
	var sun = DirectionalLight.new()
	add_child(sun)
	sun.look_at_from_position(Vector3(0, 0, 0), -Vector3(0.4, 1.0, 0.3), Vector3(0, 1, 0))

func _process(_delta):
	frame += 1
	if frame == warmup:
		start = OS.get_ticks_usec()
	elif frame == warmup + frames:
		steady_ms = (OS.get_ticks_usec() - start) / 1000.0 / frames
		start = OS.get_ticks_usec()
	elif frame > warmup + frames and frame <= warmup + frames + restarts:
		# A changed sky: a new radiance bake this frame.
		if sky_kind == "panorama":
			sky.radiance_size = Sky.RADIANCE_SIZE_128 if frame % 2 == 0 else Sky.RADIANCE_SIZE_256
		else:
			sky.sky_top_color = Color(0.2 + 0.01 * (frame % 20), 0.4, 0.8)
		if frame == warmup + frames + restarts:
			var restart_ms = (OS.get_ticks_usec() - start) / 1000.0 / restarts
			print("godot sky=%s cubes=%d frames=%d ms_per_frame=%.2f restart_ms_per_frame=%.2f" % [sky_kind, n, frames, steady_ms, restart_ms])
			get_tree().quit()
