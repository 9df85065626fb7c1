#!/usr/bin/env python3
"""Packs a project into the game.pak that the engine runs without the project folder.

    python3 tools/game_pak.py --project <dir> --out <file> [--engine-shaders <dir>] [--app-version V]

Every file of the project (its scenes, scripts, assets, ui, locale, project.json and its generated/ caches: LODs,
probes, navigation meshes, compiled project shaders) goes in under its project-relative path, and the engine's
compiled shaders named by BASELINE_SHADER_STEMS under shaders/ (from --engine-shaders, by default build/shaders
of this checkout), so the pack carries everything the game draws with. Ship the pack beside the tavric
executable and nothing else (the engine reads its shaders from the pack), or pass the pack's folder as the
project: `tavric --project <folder>`.
The pack is written outside the project (an --out inside it is refused: it would overwrite the project's files
or go into the next pack), through a temporary file beside it, so a failed write leaves an earlier pack whole.
A link is packed only when it names a file of the project; any other link is left out with a warning.

The layout: a 40-byte header ("GEPK0001", version 1, header size 40, manifest offset and size, file count, all
little-endian), the entries' bytes back to back, then the JSON manifest {"app": {...}, "files": [{"path",
"offset", "size", "sha256"}]}. The same input always gives the same bytes.
"""
import argparse
import hashlib
import json
import os
import struct
import sys
import tempfile

# The engine shaders the renderer loads by stem (each <stem>.spv with its .samplers / .ubuffers / .compute.json
# files). A test keeps this list equal to what the engine's build compiles.
BASELINE_SHADER_STEMS = (
    'bloom_down.frag', 'bloom_up.frag', 'compute_selftest.comp', 'contact_shadow3d.comp', 'dof_coc.frag',
    'dof_gather.frag', 'fxaa.frag', 'gtao_denoise.comp', 'gtao_main.comp', 'ibl3d_prefilter.frag',
    'light_cluster.comp', 'line3d.frag', 'line3d.vert', 'mesh3d.clustered.frag', 'mesh3d.clustered.motion.frag',
    'mesh3d.frag', 'mesh3d.motion.frag', 'mesh3d.vert', 'mesh3d_instanced.vert', 'mesh3d_instanced_motion.vert',
    'mesh3d_motion.vert', 'mesh3d_pbr.clustered.frag', 'mesh3d_pbr.clustered.motion.frag', 'mesh3d_pbr.frag',
    'mesh3d_pbr.motion.frag', 'mesh3d_skinned.vert', 'mesh3d_skinned_motion.vert', 'mesh3d_terrain.clustered.frag',
    'mesh3d_terrain.frag', 'mesh3d_terrain.vert', 'mesh3d_terrain_motion.vert', 'mesh3d_water.clustered.frag',
    'mesh3d_water.clustered.motion.frag', 'mesh3d_water.frag', 'mesh3d_water.motion.frag',
    'mesh3d_water.vertex.motion.vert', 'mesh3d_water.vertex.shadow.vert', 'mesh3d_water.vertex.vert',
    'multimesh_cull.comp', 'particles3d.frag', 'particles3d.vert', 'post_output.frag',
    'post_output.srgb_encoded.frag', 'prepass3d.clustered.frag', 'prepass3d.frag', 'prepass3d_water.frag',
    'present_hdr.frag', 'probes_equirect.frag', 'probes_integrate.frag', 'quad.frag', 'quad.srgb_encoded.frag',
    'quad.vert', 'quad_blur.frag', 'quad_blur.srgb_encoded.frag', 'quad_debug_collider.frag',
    'quad_debug_collider.srgb_encoded.frag', 'quad_fullscreen.vert', 'quad_passthrough.frag',
    'quad_passthrough.srgb_encoded.frag', 'screen_post.frag', 'shadow3d.frag', 'shadow3d.vert',
    'shadow3d_instanced.vert', 'shadow3d_skinned.vert', 'shadow3d_terrain.vert', 'sky3d.cloudmap.frag',
    'sky3d.clouds.frag', 'sky3d.frag', 'sky3d.source.frag', 'sky3d.vert', 'sprite_batch.frag', 'sprite_batch.srgb_encoded.frag',
    'sprite_batch.vert', 'sprite_batch_quads.vert', 'ssfx_depth_mips.comp', 'ssr_capture.comp', 'ssr_hiz.comp',
    'ssr_mips.comp', 'ssr_resolve.comp', 'ssr_trace.comp', 'taa_copy.frag', 'taa_resolve.frag', 'textured_mesh.frag',
    'textured_mesh.srgb_encoded.frag', 'textured_mesh.vert', 'tile_chunk.frag', 'tile_chunk.vert', 'trail3d.frag',
    'ui_backdrop.frag', 'ui_backdrop.srgb_encoded.frag', 'ui_blur_down.frag', 'ui_box_batch.vert', 'ui_group.frag',
    'ui_mask.frag', 'ui_plain.frag', 'ui_plain.srgb_encoded.frag', 'ui_rect.frag', 'ui_rect.srgb_encoded.frag',
    'ui_rect_batch.frag', 'ui_rect_batch.srgb_encoded.frag', 'ui_rect_fill.frag', 'ui_rect_fill.srgb_encoded.frag',
    'ui_rect_shadow.frag', 'ui_rect_shadow.srgb_encoded.frag', 'ui_text_sdf.frag', 'ui_text_sdf.srgb_encoded.frag',
    'volumetric_fog_density.comp', 'volumetric_fog_filter.comp', 'volumetric_fog_integrate.comp', 'water_copy.frag',
)

SHADER_SUFFIXES = ('.spv', '.samplers', '.ubuffers', '.compute.json')
SKIPPED_DIRS = {'.git'}
HEADER_SIZE = 40


def emit(line):
    """One compact JSON line on standard error."""
    print(json.dumps(line, ensure_ascii=False, separators=(',', ':')), file=sys.stderr)


def warn(code, rel, message, fix, **extra):
    emit(dict({'code': code, 'path': rel, 'message': message, 'fix': fix}, **extra))


def project_files(project):
    """[(relative path, file path)] of every regular file under the project, and the links left out.

    A link goes in only when it names a file inside the project (its target's bytes under the link's
    path): a target outside would ship what the author never meant to ship, and a linked folder or a
    dangling link is not followed, so each of those is left out with a warning (a game that loads
    through one works loose and fails from the pack)."""
    out = []
    root = os.path.realpath(project)
    for folder, dirs, files in os.walk(project):
        kept = []
        for d in sorted(dirs):
            if d in SKIPPED_DIRS:
                continue
            path = os.path.join(folder, d)
            if os.path.islink(path):
                rel = os.path.relpath(path, project).replace(os.sep, '/')
                warn('pak.link.skipped', rel, "'%s' is a link to a folder (%s) and is not packed" %
                     (rel, os.readlink(path)), 'copy the folder into the project instead of linking it')
                continue
            kept.append(d)
        dirs[:] = kept
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, project).replace(os.sep, '/')
            if name == 'game.pak' or name.endswith('.tmp'):
                continue
            if os.path.islink(path):
                target = os.path.realpath(path)
                if not os.path.exists(target):
                    warn('pak.link.skipped', rel, "'%s' is a link to nothing (%s) and is not packed" %
                         (rel, os.readlink(path)), 'remove the link or make it name a file of the project')
                    continue
                if os.path.commonpath([root, target]) != root:
                    warn('pak.link.skipped', rel, "'%s' links to a file outside the project (%s) and is not packed" %
                         (rel, os.readlink(path)), 'copy the file into the project if the game needs it')
                    continue
            if not os.path.isfile(path):
                continue
            out.append((rel, path))
    return out


def shader_files(shader_dir):
    out, missing = [], []
    for stem in BASELINE_SHADER_STEMS:
        found = False
        for suffix in SHADER_SUFFIXES:
            path = os.path.join(shader_dir, stem + suffix)
            if os.path.isfile(path):
                out.append(('shaders/' + stem + suffix, path))
                found = found or suffix == '.spv'
        if not found:
            missing.append(stem)
    return out, missing


def build_pak(entries, app):
    """The pack's bytes for [(path, bytes)], sorted by path (a later duplicate is dropped)."""
    seen, files, data = set(), [], bytearray()
    for rel, blob in sorted(entries, key=lambda e: e[0]):
        if rel in seen:
            continue
        seen.add(rel)
        files.append({'path': rel, 'offset': HEADER_SIZE + len(data), 'size': len(blob),
                      'sha256': hashlib.sha256(blob).hexdigest()})
        data += blob
    manifest = json.dumps({'app': app, 'files': files}, sort_keys=True, separators=(',', ':'),
                          ensure_ascii=False).encode('utf-8')
    header = b'GEPK0001' + struct.pack('<IIQQQ', 1, HEADER_SIZE, HEADER_SIZE + len(data), len(manifest), len(files))
    return header + bytes(data) + manifest


def fail(code, message, fix, **extra):
    emit(dict({'code': code, 'message': message, 'fix': fix}, **extra))
    return 1


def shown(path):
    """A path for a message, whatever bytes its name holds."""
    return os.fsencode(path).decode('utf-8', 'replace')


def check_out(out, project):
    """None when the pack may be written at `out`, else the refusal's exit code (its line printed)."""
    try:
        os.fsencode(out).decode('utf-8')
    except UnicodeDecodeError:
        return fail('pak.out.invalid', "the output name '%s' is not UTF-8" % shown(out),
                    'pass --out a name of UTF-8 text', out=shown(out))
    out_abs = os.path.realpath(out)
    root = os.path.realpath(project)
    if os.path.commonpath([root, out_abs]) == root:
        return fail('pak.out.inside_project', "the pack '%s' would be written inside the project '%s'" %
                    (out, project), 'write it outside the project, e.g. beside the tavric executable: '
                    '--out <folder of tavric>/game.pak', out=out)
    if os.path.isdir(out_abs):
        return fail('pak.out.invalid', "the output '%s' is a folder" % out, 'pass --out a file name such as '
                    '%s' % os.path.join(out, 'game.pak'), out=out)
    parent = os.path.dirname(out_abs)
    if not os.path.isdir(parent):
        return fail('pak.out.invalid', "the output's folder '%s' does not exist" % (os.path.dirname(out) or '.'),
                    'create the folder first, or pass --out a file in an existing folder', out=out)
    return None


def current_umask():
    """The process's umask (reading it means setting it: it is put back at once)."""
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def write_atomically(out, data):
    """Writes `data` to `out` through a temporary file beside it: the old file stays whole until the
    new one is complete on disk; on any failure the temporary is removed. None, or the OSError."""
    folder = os.path.dirname(os.path.abspath(out))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix='.' + os.path.basename(out) + '.', suffix='.tmp')
    try:
        with os.fdopen(fd, 'wb') as f:
            # mkstemp makes the file 0600; the pack is read by whoever runs the game, so it gets the mode of
            # a newly created file (0666 less the umask), also when it replaces an older pack.
            os.fchmod(f.fileno(), 0o666 & ~current_umask())
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, out)
    except OSError as e:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return e
    try:
        dfd = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(dfd)
        finally:
            os.close(dfd)
    except OSError:
        pass
    return None


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--project', required=True, help='the project folder (with project.json)')
    p.add_argument('--out', required=True, help='the pack file to write (game.pak), outside the project')
    p.add_argument('--engine-shaders', default=os.path.join(os.path.dirname(here), 'build', 'shaders'),
                   help='the engine build\'s compiled shaders (default: build/shaders)')
    p.add_argument('--app-version', default='', help='app.version in the manifest')
    o = p.parse_args(argv)
    if not os.path.isfile(os.path.join(o.project, 'project.json')):
        print(json.dumps({'code': 'pak.project.missing', 'file': os.path.join(o.project, 'project.json'),
                          'fix': 'pass --project <dir> of a folder with project.json'}), file=sys.stderr)
        return 1
    refused = check_out(o.out, o.project)
    if refused is not None:
        return refused
    sources = project_files(o.project)
    shaders, missing = shader_files(o.engine_shaders)
    if missing:
        print(json.dumps({'code': 'pak.shaders.missing', 'dir': o.engine_shaders, 'stems': missing,
                          'fix': 'build the engine (make build) or pass --engine-shaders <build>/shaders'}),
              file=sys.stderr)
        return 1
    entries = []
    for rel, path in sources + shaders:
        try:
            with open(path, 'rb') as f:
                entries.append((rel, f.read()))
        except OSError as e:
            return fail('pak.read.failed', "cannot read '%s': %s" % (rel, e.strerror or e), 'check the file\'s '
                        'permissions', path=rel)
    with open(os.path.join(o.project, 'project.json'), 'rb') as f:
        try:
            name = json.loads(f.read().decode('utf-8')).get('application', {}).get('name', '')
        except (ValueError, AttributeError):
            name = ''
    app = {'display_name': name if isinstance(name, str) else '', 'platform': sys.platform,
           'version': o.app_version}
    pak = build_pak(entries, app)
    error = write_atomically(o.out, pak)
    if error is not None:
        return fail('pak.write.failed', "cannot write '%s': %s" % (o.out, error.strerror or error),
                    'free space on the disk or choose another --out folder; the old pack, if any, is unchanged',
                    out=o.out)
    print(json.dumps({'event': 'pak.written', 'files': len(entries), 'out': o.out, 'size': len(pak),
                      'shaders': len(shaders)}, sort_keys=True, separators=(',', ':')))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
