#!/usr/bin/env bash
# Installs every Debian 12 package the build, the engine and the tests use.
# Quick when they are all there already: dpkg is asked first, apt only for
# what is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config python3 glslc spirv-tools
  # platform, window, images
  libsdl2-dev libsdl2-image-dev libstb-dev
  # GPU layer and software Vulkan
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers vulkan-tools
  # scripts
  libluajit2-5.1-dev
  # audio, video
  libsndfile1-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  # physics, navigation, meshes, glTF, HTML
  libbullet-dev librecast-dev libmeshoptimizer-dev libtinygltf-dev libgumbo-dev
  # data
  nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
  # the scene schema's check against the shipped scenes
  python3-jsonschema
  # the audio benchmark's peer mixer (openal-soft's loopback device); the engine never links it
  libopenal-dev
  # the 2D physics benchmark's peer world; the engine never links it
  libbox2d-dev
  # the CSS cascade benchmark's peer (litehtml's document build); the engine never links it
  liblitehtml-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
