# Every dependency is found once here, at the top, so that its imported
# targets are visible to every library, test and benchmark.
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
find_package(Vulkan REQUIRED)
find_program(GLSLC glslc REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/shaders.cmake)
find_package(SDL2_image REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
