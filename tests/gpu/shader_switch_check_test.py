#!/usr/bin/env python3
"""Cases of tools/check_shader_switch.py: small shaders compiled as the build
compiles them (glslc -O) into a temporary folder, each with the verdict the
check must give."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "check_shader_switch.py")

FRAG_HEAD = """#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform Frame { vec4 rows[4]; } frame;
float frame_switch(float v) { return v + float(gl_FragCoord.x < 0.0); }
"""

# name, stage, body, faulty
CASES = [
    ("branch_on_block", "frag",
     "void main() { out_color = vec4(0.0); if (frame.rows[1].y > 0.5) out_color = texture(tex, v_uv); }", True),
    ("branch_on_switched_block", "frag",
     "void main() { out_color = vec4(0.0); if (frame_switch(frame.rows[1].y) > 0.5) out_color = texture(tex, v_uv); }",
     False),
    ("early_return_on_either_of_two_rows", "frag",
     """vec4 f() { if (frame.rows[2].w < 0.5 || frame.rows[0].y > 0.5) return vec4(0.0);
                 return texture(tex, v_uv) * frame.rows[3]; }
        void main() { out_color = f(); }""", True),
    ("loop_bound_from_block", "frag",
     """void main() { vec4 s = vec4(0.0); int n = int(frame.rows[0].x);
                     for (int i = 0; i < n; ++i) s += texture(tex, v_uv + float(i) * 0.01);
                     out_color = s; }""", True),
    ("loop_bound_switched", "frag",
     """void main() { vec4 s = vec4(0.0); int n = int(frame_switch(frame.rows[0].x));
                     for (int i = 0; i < n; ++i) s += texture(tex, v_uv + float(i) * 0.01);
                     out_color = s; }""", False),
    ("value_picked_from_rows_by_a_block_flag", "frag",
     """void main() { float m = frame.rows[0].x > 0.5 ? frame.rows[1].x : frame.rows[2].x;
                     out_color = vec4(0.0); if (m > 0.25) out_color = texture(tex, v_uv) * 2.0 + frame.rows[3]; }""",
     True),
    ("branch_on_texture", "frag",
     "void main() { vec4 c = texture(tex, v_uv); out_color = c; if (c.a < frame.rows[0].x) discard; }", False),
    ("branch_on_a_row_picked_per_pixel", "frag",
     """void main() { int k = int(v_uv.x * 3.0); out_color = vec4(0.0);
                     if (frame.rows[k].x > 0.5) out_color = texture(tex, v_uv); }""", False),
    ("branch_on_constants_only", "frag",
     "void main() { out_color = vec4(0.0); for (int i = 0; i < 3; ++i) out_color += texture(tex, v_uv * float(i)); }",
     False),
    ("push_constant_branch", "frag_push",
     """layout(push_constant) uniform Push { vec4 mode; } push;
        void main() { out_color = vec4(0.0); if (push.mode.x > 0.5) out_color = texture(tex, v_uv); }""", True),
    ("compute_loop_bound_from_block", "comp",
     """layout(local_size_x = 8) in;
        layout(set = 1, binding = 0) buffer Out { float v[]; } outv;
        layout(set = 2, binding = 0) uniform P { vec4 count; } p;
        void main() { float s = 0.0; for (int i = 0; i < int(p.count.x); ++i) s += float(i);
                      outv.v[gl_GlobalInvocationID.x] = s; }""", True),
    ("compute_loop_bound_switched", "comp",
     """layout(local_size_x = 8) in;
        layout(set = 1, binding = 0) buffer Out { float v[]; } outv;
        layout(set = 2, binding = 0) uniform P { vec4 count; } p;
        float p_switch(float v) { return v + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }
        void main() { float s = 0.0; for (int i = 0; i < int(p_switch(p.count.x)); ++i) s += float(i);
                      outv.v[gl_GlobalInvocationID.x] = s; }""", False),
]


def source(stage, body):
    if stage == "comp":
        return "#version 450\n" + body + "\n"
    if stage == "frag_push":
        return FRAG_HEAD + body + "\n"
    return FRAG_HEAD + body + "\n"


def main():
    for tool in ("glslc", "spirv-dis"):
        if shutil.which(tool) is None:
            print("%s is not installed: the check's cases are not run" % tool)
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, stage, body, faulty in CASES:
            ext = "comp" if stage == "comp" else "frag"
            src = os.path.join(tmp, "%s.%s" % (name, ext))
            with open(src, "w") as f:
                f.write(source(stage, body))
            spv = src + ".spv"
            subprocess.run(["glslc", "--target-env=vulkan1.3", "-O", "-o", spv, src], check=True)
            r = subprocess.run([sys.executable, CHECK, spv], capture_output=True, text=True)
            if r.returncode != (1 if faulty else 0):
                failures.append("%s: expected %s, the check said (status %d):\n%s%s" % (
                    name, "a fault" if faulty else "no fault", r.returncode, r.stdout, r.stderr))
            if faulty and r.returncode == 1:
                # Listed as known, the same branch passes.
                known = os.path.join(tmp, name + ".known")
                with open(known, "w") as f:
                    f.write(r.stdout)
                k = subprocess.run([sys.executable, CHECK, "--known", known, spv], capture_output=True, text=True)
                if k.returncode != 0:
                    failures.append("%s: still failing with its branch listed as known:\n%s%s" % (
                        name, k.stdout, k.stderr))
    for f in failures:
        print(f)
    print("%d of %d cases as expected" % (len(CASES) - len(failures), len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
