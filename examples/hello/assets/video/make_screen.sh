#!/bin/sh
# Rebuilds screen.mp4, the example's looping video screen: 2 s of 48x32
# H.264 at 30 fps, each frame a flat colour that codes its index, with a
# 440 Hz tone in AAC. Made with FFmpeg's libraries (no ffmpeg program
# needed): run from the repository root after building.
set -e
build=${1:-build}
cmake --build "$build" --target tavric_make_video_fixture
"$build/tavric_make_video_fixture" examples/hello/assets/video/screen.mp4 mp4 libx264 aac 48 32 30 60
