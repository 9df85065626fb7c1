// Writes one fixture video (flat frames coding their index, a 440 Hz tone)
// with FFmpeg's own encoders, for files that are committed, such as the
// example project's video screen:
//   tavric_make_video_fixture <out> <muxer> <video encoder> <audio encoder|-> <w> <h> <fps> <frames>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "video/video_fixture.h"

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: %s <out> <muxer> <video encoder> <audio encoder|-> <width> <height> <fps> <frames>\n",
                 argv[0]);
    return 2;
  }
  videotest::FixtureSpec spec{argv[2], argv[3], std::strcmp(argv[4], "-") == 0 ? nullptr : argv[4]};
  spec.width = std::atoi(argv[5]);
  spec.height = std::atoi(argv[6]);
  spec.fps = std::atoi(argv[7]);
  spec.frames = std::atoi(argv[8]);
  if (spec.width < 2 || spec.height < 2 || spec.fps < 1 || spec.frames < 1) {
    std::fprintf(stderr, "width, height, fps and frames must be positive\n");
    return 2;
  }
  const std::string err = videotest::write_fixture(argv[1], spec);
  if (!err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}
