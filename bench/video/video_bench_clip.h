#pragma once
// The benchmarks' clip: 30 s of 1080p H.264/AAC at 30 fps, flat frames,
// generated once into the temporary folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "video/video_fixture.h"

namespace video_bench {

constexpr int kFrames = 900;

inline const std::string& clip() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "tavric_bench_1080p.mp4").string();
    if (!std::filesystem::exists(p)) {
      videotest::FixtureSpec spec{"mp4", "libx264", "aac"};
      spec.width = 1920;
      spec.height = 1080;
      spec.frames = kFrames;
      const std::string err = videotest::write_fixture(p, spec);
      if (!err.empty()) std::fprintf(stderr, "fixture: %s\n", err.c_str());
    }
    return p;
  }();
  return path;
}

}  // namespace video_bench
