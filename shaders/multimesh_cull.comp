#version 450
// Culls the instances of multimesh chunks: one workgroup an entry (a chunk
// and band). Each side of the entry that has output copies its visible
// instances, in ascending instance order, to consecutive records from its
// base, and writes their number into every indirect command of the side.
// The order comes from a workgroup prefix sum over 256 instances at a time,
// both sides at once (camera in the low 16 bits, shadow in the high 16).
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

struct Entry {
  uvec4 head;      // first, count, camera base, shadow base (-1: no output)
  ivec4 camera_commands;
  ivec4 shadow_commands;
  vec4 begin_row;  // low, high, on, fade
  vec4 end_row;
  vec4 centre_radius;
  vec4 sway;       // x the sway reach
};

layout(std430, set = 0, binding = 0) readonly buffer Instances { vec4 instance_data[]; } instances;
layout(std430, set = 0, binding = 1) readonly buffer Entries { Entry entry_data[]; } entries;
layout(std430, set = 1, binding = 0) buffer Output { vec4 output_data[]; } outputs;
layout(std430, set = 1, binding = 1) buffer Commands { uint command_data[]; } commands;
layout(set = 2, binding = 0) uniform CullParams {
  vec4 rows[3];     // the node transform relative to the render origin
  vec4 camera;
  vec4 planes[6];   // outward normal, distance
  uvec4 range;      // first entry, entry count
} u;

shared uint scan[256];

vec3 apply(vec4 r0, vec4 r1, vec4 r2, vec3 p) {
  return vec3(dot(r0.xyz, p) + r0.w, dot(r1.xyz, p) + r1.w, dot(r2.xyz, p) + r2.w);
}

// Bit 0: the camera keeps the instance; bit 16: the shadows do.
uint instance_flags(uint index, Entry e, bool camera_side, bool shadow_side) {
  vec4 g0 = instances.instance_data[index * 6u];
  vec4 g1 = instances.instance_data[index * 6u + 1u];
  vec4 g2 = instances.instance_data[index * 6u + 2u];
  vec3 o = apply(u.rows[0], u.rows[1], u.rows[2], vec3(g0.w, g1.w, g2.w)) - u.camera.xyz;
  float d = length(o);
  float tol = d * 0.001 + 0.001;
  bool begin_on = e.begin_row.z > 0.5, end_on = e.end_row.z > 0.5;
  uint flags = 0u;
  if (camera_side) {
    bool keep = !(begin_on && e.begin_row.x > d + tol) &&
                !(end_on && (e.end_row.w > 0.5 ? e.end_row.y : e.end_row.x) <= d - tol);
    if (keep) {
      vec3 c = apply(u.rows[0], u.rows[1], u.rows[2], apply(g0, g1, g2, e.centre_radius.xyz));
      mat3 ub = mat3(vec3(u.rows[0].x, u.rows[1].x, u.rows[2].x), vec3(u.rows[0].y, u.rows[1].y, u.rows[2].y),
                     vec3(u.rows[0].z, u.rows[1].z, u.rows[2].z));
      mat3 gb = mat3(vec3(g0.x, g1.x, g2.x), vec3(g0.y, g1.y, g2.y), vec3(g0.z, g1.z, g2.z));
      mat3 m = ub * gb;
      float s = max(length(m[0]), max(length(m[1]), length(m[2])));
      float cl = length(c);
      float reach = (s * (e.centre_radius.w + e.sway.x) + e.sway.x) * 1.001 + 0.001 + cl * 0.000001;
      for (int p = 0; p < 6; ++p) {
        if (dot(u.planes[p].xyz, c) - u.planes[p].w > reach) keep = false;
      }
    }
    flags |= keep ? 1u : 0u;
  }
  if (shadow_side) {
    float begin_at = e.begin_row.w > 0.5 ? (e.begin_row.x + e.begin_row.y) * 0.5 : e.begin_row.x;
    float end_at = e.end_row.w > 0.5 ? (e.end_row.x + e.end_row.y) * 0.5 : e.end_row.x;
    bool keep = !(begin_on && d + tol < begin_at) && !(end_on && end_at <= d - tol);
    flags |= keep ? 0x10000u : 0u;
  }
  return flags;
}

void copy_record(uint from, uint to) {
  for (uint k = 0u; k < 6u; ++k) outputs.output_data[to * 6u + k] = instances.instance_data[from * 6u + k];
}

void main() {
  uint index = u.range.x + gl_WorkGroupID.x;
  if (gl_WorkGroupID.x >= u.range.y) return;
  Entry e = entries.entry_data[index];
  uint first = e.head.x, count = e.head.y;
  int camera_base = int(e.head.z), shadow_base = int(e.head.w);
  bool camera_side = camera_base != -1, shadow_side = shadow_base != -1;
  uint tid = gl_LocalInvocationID.x;
  uint camera_total = 0u, shadow_total = 0u;
  if (camera_side || shadow_side) {
    for (uint start = 0u; start < count; start += 256u) {
      uint k = start + tid;
      uint flags = k < count ? instance_flags(first + k, e, camera_side, shadow_side) : 0u;
      scan[tid] = flags;
      barrier();
      // Inclusive Hillis-Steele scan of the packed flags.
      for (uint step = 1u; step < 256u; step <<= 1u) {
        uint add = tid >= step ? scan[tid - step] : 0u;
        barrier();
        scan[tid] += add;
        barrier();
      }
      uint inclusive = scan[tid];
      uint exclusive = inclusive - flags;
      if ((flags & 1u) != 0u) copy_record(first + k, uint(camera_base) + camera_total + (exclusive & 0xFFFFu));
      if ((flags & 0x10000u) != 0u) copy_record(first + k, uint(shadow_base) + shadow_total + (exclusive >> 16));
      uint sum = scan[255];
      camera_total += sum & 0xFFFFu;
      shadow_total += sum >> 16;
      barrier();
    }
  }
  if (tid == 0u) {
    for (int s = 0; s < 4; ++s) {
      int c = e.camera_commands[s], h = e.shadow_commands[s];
      if (camera_side && c >= 0) commands.command_data[uint(c) * 5u + 1u] = camera_total;
      if (shadow_side && h >= 0) commands.command_data[uint(h) * 5u + 1u] = shadow_total;
    }
  }
}
