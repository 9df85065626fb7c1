#version 450
// A unit quad per instance, placed and coloured by a per-instance buffer.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 offset;  // per instance: clip-space top-left
layout(location = 2) in vec4 color;   // per instance
layout(set = 1, binding = 0) uniform Scale { vec4 size; } u;  // xy: quad size in clip units
layout(location = 0) out vec4 v_color;
void main() {
  v_color = color;
  gl_Position = vec4(offset + corner * u.size.xy, 0.0, 1.0);
}
