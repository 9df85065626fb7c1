# GLSL shaders compiled to SPIR-V at build time with glslc.
#
# tavric_compile_shaders(<target> OUTPUT_DIR <dir> SOURCES <file>...)
#   Each source "<name>.<vert|frag|comp>" becomes <dir>/<name>.<stage>.spv,
#   with the side files the renderer reads beside it, taken from the
#   source's layout declarations:
#     vertex and fragment shaders: <stem>.samplers and <stem>.ubuffers
#       (sampler and uniform-block counts of the stage's sets: vertex sets
#       0 and 1, fragment sets 2 and 3);
#     compute shaders: <stem>.compute.json with samplers, read-only and
#       read-write storage textures and buffers (sets 0 and 1), uniform
#       buffers (set 2) and the local size as threadcount_x/y/z.
#   <target> is a custom target that builds them all. A resource is counted
#   when its layout(set = N, ...) and its uniform/buffer declaration stand on
#   one line; arrays of resources are not used (one descriptor a binding).
#
# Run as a script (cmake -DTAVRIC_SHADER_SOURCE=... -DTAVRIC_SHADER_STEM=...
# -P shaders.cmake) it writes the side files of one source.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TAVRIC_SHADER_SOURCE)
  file(STRINGS "${TAVRIC_SHADER_SOURCE}" lines)
  foreach(set 0 1 2 3)
    set(samplers_${set} 0)
    set(images_${set} 0)
    set(buffers_${set} 0)
    set(ubos_${set} 0)
  endforeach()
  set(local_x 1)
  set(local_y 1)
  set(local_z 1)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*$" "" line "${line}")
    if(line MATCHES "local_size_x[ \t]*=[ \t]*([0-9]+)")
      set(local_x ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "local_size_y[ \t]*=[ \t]*([0-9]+)")
      set(local_y ${CMAKE_MATCH_1})
    endif()
    if(line MATCHES "local_size_z[ \t]*=[ \t]*([0-9]+)")
      set(local_z ${CMAKE_MATCH_1})
    endif()
    if(NOT line MATCHES "layout[ \t]*\\(([^)]*)\\)(.*)$")
      continue()
    endif()
    set(qualifiers "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    if(NOT qualifiers MATCHES "set[ \t]*=[ \t]*([0-9]+)")
      continue()
    endif()
    set(set ${CMAKE_MATCH_1})
    string(REGEX REPLACE "(readonly|writeonly|restrict|coherent|volatile|highp|mediump|lowp)[ \t]+" "" rest "${rest}")
    string(STRIP "${rest}" rest)
    if(rest MATCHES "^uniform[ \t]+([A-Za-z0-9_]+)")
      set(type "${CMAKE_MATCH_1}")
      if(type MATCHES "^(sampler|isampler|usampler)")
        math(EXPR samplers_${set} "${samplers_${set}} + 1")
      elseif(type MATCHES "^(image|iimage|uimage)")
        math(EXPR images_${set} "${images_${set}} + 1")
      else()
        math(EXPR ubos_${set} "${ubos_${set}} + 1")
      endif()
    elseif(rest MATCHES "^buffer[ \t]")
      math(EXPR buffers_${set} "${buffers_${set}} + 1")
    endif()
  endforeach()
  if(TAVRIC_SHADER_SOURCE MATCHES "\\.comp$")
    file(WRITE "${TAVRIC_SHADER_STEM}.compute.json"
      "{\"samplers\":${samplers_0},\"readonly_storage_textures\":${images_0},"
      "\"readonly_storage_buffers\":${buffers_0},\"readwrite_storage_textures\":${images_1},"
      "\"readwrite_storage_buffers\":${buffers_1},\"uniform_buffers\":${ubos_2},"
      "\"threadcount_x\":${local_x},\"threadcount_y\":${local_y},\"threadcount_z\":${local_z}}\n")
  elseif(TAVRIC_SHADER_SOURCE MATCHES "\\.vert$")
    file(WRITE "${TAVRIC_SHADER_STEM}.samplers" "${samplers_0}\n")
    file(WRITE "${TAVRIC_SHADER_STEM}.ubuffers" "${ubos_1}\n")
  else()
    file(WRITE "${TAVRIC_SHADER_STEM}.samplers" "${samplers_2}\n")
    file(WRITE "${TAVRIC_SHADER_STEM}.ubuffers" "${ubos_3}\n")
  endif()
  return()
endif()

set(TAVRIC_SHADERS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tavric_compile_shaders target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES" ${ARGN})
  set(outputs)
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME)
    set(stem ${ARG_OUTPUT_DIR}/${name})
    if(name MATCHES "\\.comp$")
      set(side ${stem}.compute.json)
    else()
      set(side ${stem}.samplers ${stem}.ubuffers)
    endif()
    add_custom_command(
      OUTPUT ${stem}.spv ${side}
      COMMAND ${GLSLC} --target-env=vulkan1.3 -O -MD -MF ${stem}.d -o ${stem}.spv ${src}
      COMMAND ${CMAKE_COMMAND} -DTAVRIC_SHADER_SOURCE=${src} -DTAVRIC_SHADER_STEM=${stem}
              -P ${TAVRIC_SHADERS_SCRIPT}
      DEPENDS ${src} ${TAVRIC_SHADERS_SCRIPT}
      DEPFILE ${stem}.d
      COMMENT "glslc ${name}"
      VERBATIM)
    list(APPEND outputs ${stem}.spv ${side})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# tavric_compile_surface_shader(<target> OUTPUT_DIR <dir> SOURCE <dir>/<name>.frag.hlsl)
#   A 3D surface shader in HLSL (shaders/tavric_surface3d.hlsli) into the
#   four fragment variants <name>.frag, .clustered.frag, .motion.frag and
#   .clustered.motion.frag, and, when the source defines TAVRIC_VERTEX_HOOK,
#   its three vertex() variants <name>.vertex.vert, .vertex.motion.vert and
#   .vertex.shadow.vert. Their binding counts are fixed (fragment: the 13
#   PBR samplers and 4 uniform blocks; vertex: no sampler, 4 blocks), so the
#   side files are written from those counts.
function(tavric_compile_surface_shader target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;SOURCE" "" ${ARGN})
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})
  get_filename_component(file_name ${ARG_SOURCE} NAME)
  string(REGEX REPLACE "\\.frag\\.hlsl$" "" name "${file_name}")
  file(READ ${ARG_SOURCE} text)
  # <suffix>|<define>,<define>
  set(variants "frag|" "clustered.frag|-DTAVRIC_CLUSTERED" "motion.frag|-DTAVRIC_MOTION"
               "clustered.motion.frag|-DTAVRIC_CLUSTERED,-DTAVRIC_MOTION")
  if(text MATCHES "#[ \t]*define[ \t]+TAVRIC_VERTEX_HOOK")
    list(APPEND variants "vertex.vert|-DTAVRIC_VERTEX" "vertex.motion.vert|-DTAVRIC_VERTEX,-DTAVRIC_MOTION"
                         "vertex.shadow.vert|-DTAVRIC_VERTEX,-DTAVRIC_SHADOW")
  endif()
  set(outputs)
  foreach(variant IN LISTS variants)
    string(FIND "${variant}" "|" bar)
    string(SUBSTRING "${variant}" 0 ${bar} suffix)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${variant}" ${after} -1 defines)
    string(REPLACE "," ";" defines "${defines}")
    set(stem ${ARG_OUTPUT_DIR}/${name}.${suffix})
    if(suffix MATCHES "\\.vert$")
      set(stage vert)
      file(WRITE ${stem}.samplers "0\n")
    else()
      set(stage frag)
      file(WRITE ${stem}.samplers "13\n")
    endif()
    file(WRITE ${stem}.ubuffers "4\n")
    add_custom_command(
      OUTPUT ${stem}.spv
      COMMAND ${GLSLC} -x hlsl -fshader-stage=${stage} -fauto-combined-image-sampler --target-env=vulkan1.3 --target-spv=spv1.3 -O
              -I ${PROJECT_SOURCE_DIR}/shaders ${defines} -MD -MF ${stem}.d -o ${stem}.spv ${ARG_SOURCE}
      DEPENDS ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/shaders/tavric_surface3d.hlsli
      DEPFILE ${stem}.d
      COMMENT "glslc -x hlsl ${name}.${suffix}"
      VERBATIM)
    list(APPEND outputs ${stem}.spv)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
