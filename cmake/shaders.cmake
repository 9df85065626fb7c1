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
