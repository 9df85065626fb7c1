# N textured cubes (4 textures, every tenth blended) in a grid under a sun:
# the layout, camera and output line of tavric_cubes_main.cpp.
# Environment: CUBES, FRAMES, WARMUP.
extends Spatial

var n = 10000
var frames = 200
var warmup = 30
var frame = 0
var start = 0

func checker(r, g, b):
	var img = Image.new()
	img.create(16, 16, false, Image.FORMAT_RGBA8)
	img.lock()
	for y in range(16):
		for x in range(16):
			var on = ((x / 4) + (y / 4)) % 2 == 0
			img.set_pixel(x, y, Color8(r, g, b, 255) if on else Color8(40, 40, 40, 255))
	img.unlock()
	var tex = ImageTexture.new()
	# Bilinear, no mipmaps, no anisotropy: the sampling of the Tavric side.
	tex.create_from_image(img, Texture.FLAG_FILTER)
	return tex

func _ready():
	n = int(OS.get_environment("CUBES")) if OS.has_environment("CUBES") else n
	frames = int(OS.get_environment("FRAMES")) if OS.has_environment("FRAMES") else frames
	warmup = int(OS.get_environment("WARMUP")) if OS.has_environment("WARMUP") else warmup
	var colours = [[230, 80, 60], [80, 200, 90], [70, 110, 230], [230, 210, 70]]
	var opaque = []
	var blended = []
	for c in colours:
		var m = SpatialMaterial.new()
		m.albedo_texture = checker(c[0], c[1], c[2])
		opaque.append(m)
		var t = SpatialMaterial.new()
		t.albedo_texture = m.albedo_texture
		t.flags_transparent = true
		t.albedo_color = Color(1, 1, 1, 0.5)
		blended.append(t)
	var mesh = CubeMesh.new()
	mesh.size = Vector3(1, 1, 1)
	var side = int(ceil(sqrt(n)))
	var spacing = 1.5
	var extent = side * spacing
	for i in range(n):
		var mi = MeshInstance.new()
		mi.mesh = mesh
		mi.material_override = blended[i % 4] if i % 10 == 9 else opaque[i % 4]
		mi.translation = Vector3((i % side) * spacing - extent / 2, 0, (i / side) * spacing - extent / 2)
		add_child(mi)
	var cam = Camera.new()
	cam.fov = 60
	cam.near = 0.1
	cam.far = extent * 4
	add_child(cam)
	cam.look_at_from_position(Vector3(0, extent * 0.6, extent * 0.75), Vector3(0, 0, 0), Vector3(0, 1, 0))
	var sun = DirectionalLight.new()
	add_child(sun)
	sun.look_at_from_position(Vector3(0, 0, 0), -Vector3(0.4, 1.0, 0.3), Vector3(0, 1, 0))

func _process(_delta):
	frame += 1
	if frame == warmup:
		start = OS.get_ticks_usec()
	elif frame == warmup + frames:
		var ms = (OS.get_ticks_usec() - start) / 1000.0
		var calls = Performance.get_monitor(Performance.RENDER_DRAW_CALLS_IN_FRAME)
		print("godot cubes=%d frames=%d ms_per_frame=%.2f draw_calls=%d" % [n, frames, ms / frames, calls])
		get_tree().quit()
