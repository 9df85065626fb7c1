// Draws that share a mesh, a material and a pipeline go in one instanced
// draw: each vertex block holds one row set per draw, and instance i reads
// the rows of the batch's i-th draw (a draw on its own is instance 0).
// MESH3D_BATCH_DRAWS matches kMeshBatchDraws3D (draw_batch_3d.h); the
// largest block, 144 bytes a draw, stays within 16 KB.
#define MESH3D_BATCH_DRAWS 112

struct DrawRows {
  mat4 mvp;              // camera-relative view-projection times the model matrix
  vec4 normal_rows[3];   // inverse transpose of the model basis, by rows
  vec4 uv_row0;          // u scale, u shear, u offset, animated offset of the second set
  vec4 uv_row1;
};

struct ObjectRows {
  mat4 model;            // translation relative to the render origin
  vec4 flat_centre;      // w 1: flat shading lit at this point
  vec4 sway_clip;        // the sway offset through the view-projection
  vec4 sway_world;       // xyz sway offset, w visibility fade
  vec4 sway_params;      // lowest local y, 1 / height, e, d
};
