/*
 * Cuts a greyscale heightmap into region PNGs plus terrain.json, with an optional coarse far map,
 * and installs them in a data directory. build_terrain_import produces every file in memory, and
 * write_terrain_import compares those bytes with the folder, fills a staging folder beside it and
 * swaps the two. The comparison works because encoding is deterministic: the same input and
 * options give the same bytes. The command line runs the two in that order, so a bad input is
 * reported before the data directory is touched.
 */
#include "tools/terrain_import.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "assets/image_decode.h"
#include "core/json_line.h"
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace game {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMinRegionSize = 2;
constexpr int32_t kMaxRegionSize = 2048;
constexpr int32_t kFarMaxSide = 1024;  // the far map a chosen step aims under (the loader takes up to 8192)

const char* const kUsage =
    "usage: tavric terrain import --heightmap <png> --out <dir> [--region-size N] [--far] [--far-splat <png>]\n"
    "                             [--far-step N] [--height-scale S] [--check]\n"
    "Cuts a 16-bit (or 8-bit) greyscale heightmap into regions of N cells (default 256) and writes them with\n"
    "terrain.json into <dir> (a Terrain3D's data_directory). --far adds the coarse far map (one texel every\n"
    "--far-step samples, a power of two), --far-splat its RGBA splat resampled to it; --height-scale is the\n"
    "height in metres of the heightmap's white (default 1). Files whose bytes would not change are left as they\n"
    "are; --check writes nothing and exits 1 when a file would change.\n";

// The CRC-32 that PNG chunks carry. It is inverted on entry and on exit, so passing an earlier
// result as `crc` continues that checksum over more data.
uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG and the zlib trailer need: 0x01020304 is appended as 1, 2, 3, 4.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  // The length counts the data alone, while the CRC covers type and data; `start` is therefore
  // taken after the length. `type` must have four characters.
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

// Wraps the bytes in a zlib stream of stored blocks, without compression. The output is slightly
// larger than the input and depends on nothing but the input.
std::vector<uint8_t> stored_zlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // Runs at least once, so empty input still gets the final block that a valid stream needs.
  do {
    // A stored block's length is a 16-bit number. 70000 bytes become a block of 65535 and a last
    // one of 4465, and only the last carries the final flag.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    // The format repeats the length with its bits inverted as a check; both copies are low byte
    // first.
    out.push_back(static_cast<uint8_t>(~n & 0xFF));
    out.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes. Reducing at each step keeps both sums below 65521, so
  // neither can overflow and each fits in 16 bits of the trailer.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  put_be32(out, (b << 16) | a);
  return out;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::vector<uint8_t> text_bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A power of two has a single set bit, which v - 1 clears: 8 & 7 is 0, but 12 & 11 is 8. The first
// test rules out zero and negative values.
bool is_power_of_two(int64_t v) { return v >= 1 && (v & (v - 1)) == 0; }

// Returns the exit code 1, so a command can report and leave with one `return fail(...)`.
int fail(const std::string& message, const std::string& fix) {
  std::fprintf(stderr, "%s\n",
               JsonLine().str("code", "terrain.import.invalid").str("message", message).str("fix", fix).build().c_str());
  return 1;
}

// The staging folder of this process beside the data directory `leaf`.
std::string staging_prefix(const std::string& leaf) { return "." + leaf + ".import."; }

// Staging folders of imports that are gone (killed, say) hold a whole old or
// new terrain nobody uses: removed before a new import starts.
void remove_stale_staging(const fs::path& parent, const std::string& leaf) {
  const std::string prefix = staging_prefix(leaf);
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* tail = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &tail, 10);
    // Only a suffix that is wholly a positive number is taken for a process id. The sign matters:
    // kill() with zero or a negative id addresses groups of processes.
    if (pid <= 0 || tail == nullptr || *tail != '\0') continue;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it exists
    // but belongs to another user, so its folder is kept too.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // its import still runs
    stale.push_back(it->path());
  }
  // Removed after the listing, because changing a folder while iterating over it makes what the
  // iterator returns unspecified.
  for (const fs::path& p : stale) fs::remove_all(p, ec);
}

// One rename that swaps two folders; false with errno when the file system
// cannot (EINVAL) or either is missing.
bool exchange_folders(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

// `samples` holds the channels interleaved, row by row, and must have width * height * channels
// entries. Colour type 0 has one channel, 4 has two, and other values are treated as four. At a
// depth of 8 only the low byte of a sample is written.
std::vector<uint8_t> encode_png(int32_t width, int32_t height, int bit_depth, int color_type,
                                const std::vector<uint16_t>& samples) {
  const int channels = color_type == 0 ? 1 : color_type == 4 ? 2 : 4;
  const int bytes_per_sample = bit_depth == 16 ? 2 : 1;
  std::vector<uint8_t> raw;
  // Each row has one filter byte before its samples. A 257 x 257 grey image at 16 bits has rows of
  // 1 + 514 bytes, 132355 in all.
  raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * channels * bytes_per_sample));
  size_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int32_t x = 0; x < width * channels; ++x, ++i) {
      const uint16_t v = samples[i];
      // PNG stores 16-bit samples high byte first.
      if (bytes_per_sample == 2) raw.push_back(static_cast<uint8_t>(v >> 8));
      raw.push_back(static_cast<uint8_t>(v & 0xFF));
    }
  }
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, static_cast<uint32_t>(width));
  put_be32(header, static_cast<uint32_t>(height));
  header.push_back(static_cast<uint8_t>(bit_depth));
  header.push_back(static_cast<uint8_t>(color_type));
  // The three zeros are the compression method, the filter method and "not interlaced".
  header.push_back(0);
  header.push_back(0);
  header.push_back(0);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", stored_zlib(raw));
  put_chunk(out, "IEND", {});
  return out;
}

bool build_terrain_import(const TerrainImportOptions& o, std::vector<TerrainImportFile>& files, std::string& error) {
  // Entries are appended as they are made, so after a false return the list may be partly filled
  // and must not be used.
  files.clear();
  if (o.region_size < kMinRegionSize || o.region_size > kMaxRegionSize) {
    error = "--region-size must be an integer in [2, 2048] (cells per region side)";
    return false;
  }
  // terrain.json's height ranges are read as floats
  if (!std::isfinite(o.height_scale) || o.height_scale <= 0 || o.height_scale > FLT_MAX) {
    error = "--height-scale must be a positive number of metres, at most 3.4e38";
    return false;
  }
  // Zero passes here because it means that the step is to be chosen below.
  if (o.far_step != 0 && (!is_power_of_two(o.far_step) || o.far_step > 65536)) {
    error = "--far-step must be a power of two in [1, 65536]";
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!read_bytes(o.heightmap, bytes)) {
    error = "cannot read the heightmap '" + o.heightmap + "'";
    return false;
  }
  HeightmapImage image;
  std::string reason;
  if (!decode_heightmap_png(bytes.data(), bytes.size(), image, reason)) {
    error = "'" + o.heightmap + "': " + reason;
    return false;
  }
  const int64_t w = image.width, h = image.height;
  if (w < 2 || h < 2) {
    error = "'" + o.heightmap + "' is " + std::to_string(w) + " x " + std::to_string(h) + ": a terrain needs 2 x 2 samples";
    return false;
  }
  const bool source_alpha = !image.alpha.empty();
  const int64_t n = o.region_size;
  // Regions are counted in cells, one fewer than samples, and rounded up. With n = 256, 1025
  // samples are 1024 cells and 4 regions; 1026 samples need a fifth, which is mostly past the
  // edge.
  const int64_t regions_x = (w - 1 + n - 1) / n, regions_z = (h - 1 + n - 1) / n;
  const nlohmann::json range = nlohmann::json::array({0.0, o.height_scale});
  nlohmann::json regions = nlohmann::json::array();
  for (int64_t rz = 0; rz < regions_z; ++rz) {
    for (int64_t rx = 0; rx < regions_x; ++rx) {
      const bool past_edge = (rx + 1) * n > w - 1 || (rz + 1) * n > h - 1;
      // Alpha marks which samples exist. A region reaching past the image needs it even when the
      // source has none; one wholly inside stays plain grey.
      const bool alpha = source_alpha || past_edge;
      std::vector<uint16_t> samples;
      samples.reserve(static_cast<size_t>((n + 1) * (n + 1) * (alpha ? 2 : 1)));
      // The bound is inclusive: n cells need n + 1 samples. Neighbours share their border, so with
      // n = 256 the last column of region 0 and the first of region 1 both come from source column
      // 256, and no seam opens.
      for (int64_t r = 0; r <= n; ++r) {
        for (int64_t c = 0; c <= n; ++c) {
          const int64_t sx = rx * n + c, sz = rz * n + r;
          const bool inside = sx < w && sz < h;
          // Outside the image the index is a harmless 0 and is not used; the lines below write
          // height 0 and alpha 0 instead.
          const size_t at = inside ? static_cast<size_t>(sz * w + sx) : 0;
          samples.push_back(inside ? image.samples[at] : 0);
          if (alpha) samples.push_back(inside ? (source_alpha ? image.alpha[at] : 65535) : 0);
        }
      }
      const std::string name = "r_" + std::to_string(rx) + "_" + std::to_string(rz) + ".png";
      files.push_back({name, encode_png(static_cast<int32_t>(n + 1), static_cast<int32_t>(n + 1), 16, alpha ? 4 : 0,
                                        samples)});
      regions.push_back({{"location", {rx, rz}}, {"heights", name}, {"height_range", range}});
    }
  }
  nlohmann::json root = {{"format", 1}, {"region_size", n}, {"regions", regions}};
  // Giving a far splat asks for the far map as well, since the splat is resampled to its size.
  if (o.far || !o.far_splat.empty()) {
    int64_t step = o.far_step;
    if (step == 0) {
      // Starts from the largest power of two up to n / 64, at least 1, then doubles until both
      // sides fit kFarMaxSide. For n = 256 that is 4; a side of 8193 samples would give 2049
      // texels at 4 and 1025 at 8, so the step becomes 16 with 513.
      step = 1;
      while (step * 2 <= n / 64) step *= 2;
      while ((w - 1) / step + 1 > kFarMaxSide || (h - 1) / step + 1 > kFarMaxSide) step *= 2;
    }
    const int64_t fw = (w - 1) / step + 1, fh = (h - 1) / step + 1;
    // A chosen step can fail here too: 3 samples with n = 256 give step 4 and a single texel.
    if (fw < 2 || fh < 2 || fw > 8192 || fh > 8192) {
      error = "a far map at step " + std::to_string(step) + " is " + std::to_string(fw) + " x " + std::to_string(fh) +
              " texels (2 .. 8192 per side): choose another --far-step";
      return false;
    }
    std::vector<uint16_t> far;
    for (int64_t j = 0; j < fh; ++j) {
      for (int64_t i = 0; i < fw; ++i) {
        // Takes each step-th sample as it is, without averaging, so a far texel equals the region
        // sample at the same place. The index stays inside the image because (fw - 1) * step is at
        // most w - 1.
        const size_t at = static_cast<size_t>(j * step * w + i * step);
        far.push_back(image.samples[at]);
        if (source_alpha) far.push_back(image.alpha[at]);
      }
    }
    files.push_back({"far_heights.png", encode_png(static_cast<int32_t>(fw), static_cast<int32_t>(fh), 16,
                                                   source_alpha ? 4 : 0, far)});
    nlohmann::json far_entry = {{"heights", "far_heights.png"}, {"origin", {0, 0}}, {"step", step},
                                {"height_range", range}};
    if (!o.far_splat.empty()) {
      std::vector<uint8_t> splat_bytes;
      if (!read_bytes(o.far_splat, splat_bytes)) {
        error = "cannot read the far splat '" + o.far_splat + "'";
        return false;
      }
      int32_t sw = 0, sh = 0;
      std::vector<uint8_t> rgba;
      // The size test matters even after a successful decode, since the sampling below needs at
      // least one texel.
      if (!decode_image_rgba8(splat_bytes.data(), splat_bytes.size(), sw, sh, rgba, reason) || sw < 1 || sh < 1) {
        error = "'" + o.far_splat + "': " + (reason.empty() ? std::string("not an image") : reason);
        return false;
      }
      std::vector<uint16_t> splat;
      for (int64_t j = 0; j < fh; ++j) {
        for (int64_t i = 0; i < fw; ++i) {
          // Picks a source texel by rounding down. With sw = 512 and fw = 257 the last column,
          // 256, reads 510. As i is less than fw, x stays below sw.
          const int64_t x = i * sw / fw, y = j * sh / fh;
          for (int k = 0; k < 4; ++k) splat.push_back(rgba[static_cast<size_t>((y * sw + x) * 4 + k)]);
        }
      }
      files.push_back({"far_splat.png", encode_png(static_cast<int32_t>(fw), static_cast<int32_t>(fh), 8, 6, splat)});
      far_entry["splat"] = "far_splat.png";
    }
    root["far"] = far_entry;
  }
  // Only the heightmap's file name is recorded, so running the import from another folder does not
  // change terrain.json.
  root["source"] = {{"heightmap", fs::path(o.heightmap).filename().string()},
                    {"height_scale", o.height_scale},
                    {"size", {w, h}}};
  // The JSON library keeps object keys sorted, so equal content gives equal bytes for the later
  // comparison.
  files.push_back({"terrain.json", text_bytes(root.dump(2) + "\n")});
  return true;
}

bool write_terrain_import(const std::string& out, const std::vector<TerrainImportFile>& files, bool check,
                          TerrainWriteSummary& summary, std::string& error,
                          const std::function<void(const std::string& step)>& after_step) {
  // The folder's contents are compared first, and nothing on disk changes until that is done. What
  // follows builds a complete new folder beside the target, so the target is replaced as a whole
  // and not file by file.
  summary = TerrainWriteSummary{};
  std::error_code ec;
  // A linked data directory is replaced where it lies; the link stays.
  fs::path target = fs::path(out);
  if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
    target = fs::canonical(target, ec);
  } else {
    // A data directory that does not exist yet is normal, so the error left by querying it is
    // dropped.
    ec.clear();
  }
  if (ec) {
    error = "cannot resolve '" + out + "': " + ec.message();
    return false;
  }
  target = fs::absolute(target, ec).lexically_normal();
  // A trailing slash leaves the file name empty: "terrain/land/" becomes "terrain/land", whose
  // last part names the staging folder.
  if (target.filename().empty()) target = target.parent_path();
  const bool exists = fs::exists(target, ec);
  if (exists && !fs::is_directory(target, ec)) {
    error = "'" + out + "' is not a folder";
    return false;
  }
  std::vector<bool> same(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t> existing;
    // A file that is absent or cannot be read counts as changed.
    if (exists && read_bytes((target / files[i].name).string(), existing) && existing == files[i].bytes) {
      same[i] = true;
      ++summary.unchanged;
      continue;
    }
    if (!summary.changed.empty()) summary.changed += ", ";
    summary.changed += files[i].name;
  }
  // Leaves with the summary filled, before stale folders are removed or anything is written.
  if (check) return true;
  const fs::path parent = target.parent_path();
  const std::string leaf = target.filename().string();
  // what a killed import left beside the folder goes, changes or not
  if (exists) remove_stale_staging(parent, leaf);
  if (summary.changed.empty()) return true;
  fs::create_directories(parent, ec);
  if (ec) {
    error = "cannot create '" + parent.string() + "': " + ec.message();
    return false;
  }
  // For a new target the clean-up waits until here, because its parent may not have existed
  // before.
  if (!exists) remove_stale_staging(parent, leaf);
  // The staging folder shares the target's parent so that a rename can move it into place. The
  // process id keeps two running imports apart.
  const fs::path stage = parent / (staging_prefix(leaf) + std::to_string(::getpid()));
  fs::remove_all(stage, ec);
  // create_directory returns false without an error when the folder is already there, so both
  // results are tested.
  if (!fs::create_directory(stage, ec) || ec) {
    error = "cannot create '" + stage.string() + "': " + (ec ? ec.message() : std::string("it exists"));
    return false;
  }
  // For failures once the staging folder exists. The message is built before the clean-up runs, so
  // the errno text in it still belongs to the call that failed. Returning false lets callers write
  // `return give_up(...)`.
  auto give_up = [&](const std::string& why) {
    error = why;
    std::error_code ignored;
    fs::remove_all(stage, ignored);
    return false;
  };
  auto step = [&](const std::string& what) {
    if (after_step) after_step(what);
  };
  step("staging folder made");
  if (exists) {
    // Everything that stays: files of the import whose bytes do not change,
    // and whatever else the author keeps in the folder.
    for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      bool replaced = false;
      // Only files about to be rewritten are left out; unchanged import files are carried over
      // like any other entry.
      for (size_t i = 0; i < files.size(); ++i) replaced = replaced || (!same[i] && files[i].name == name);
      if (replaced) continue;
      std::error_code link_ec;
      const auto links = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
      // Hard links avoid copying data: for a while the old and the new folder name the same files.
      // When linking fails, whatever part was made is removed and the entry is copied in full.
      fs::copy(it->path(), stage / name, links | fs::copy_options::create_hard_links, link_ec);
      if (link_ec) {
        link_ec.clear();
        fs::remove_all(stage / name, link_ec);
        fs::copy(it->path(), stage / name, links, link_ec);
      }
      if (link_ec) return give_up("cannot keep '" + (target / name).string() + "': " + link_ec.message());
    }
    if (ec) return give_up("cannot list '" + target.string() + "': " + ec.message());
    step("kept files linked");
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (same[i]) continue;
    const platform::AtomicWriteResult r = platform::write_file_atomically((stage / files[i].name).string(),
                                                                          files[i].bytes.data(), files[i].bytes.size());
    // The message gives the final path, not the staging path, which is gone once give_up returns.
    if (!r.ok()) {
      return give_up("cannot write " + (target / files[i].name).string() + ": " + platform::atomic_write_reason(r));
    }
    ++summary.written;
    step("wrote " + files[i].name);
  }
  // Flushed before the swap, so that the folder's entries are on disk before it takes the target's
  // name.
  if (!platform::posix_file_ops().sync_dir(stage.string())) {
    return give_up("cannot flush '" + stage.string() + "': " + std::strerror(errno));
  }
  if (!exists) {
    // With nothing to replace, a plain rename is enough to make the whole import appear at once.
    if (::rename(stage.c_str(), target.c_str()) != 0) {
      return give_up("cannot move the import to '" + target.string() + "': " + std::strerror(errno));
    }
  } else if (!exchange_folders(stage, target)) {
    // These two codes mean the exchange is not available here, and the fallback below takes over.
    // Any other error would concern the folders themselves, so it ends the import.
    if (errno != EINVAL && errno != ENOSYS) {
      return give_up("cannot swap the import into '" + target.string() + "': " + std::strerror(errno));
    }
    // A file system without the exchange: two renames, with a moment in
    // which the folder is missing (never half old, half new).
    const fs::path old = parent / (staging_prefix(leaf) + std::to_string(::getpid()) + "0");
    // A leftover must go first, since a folder cannot be renamed onto one that is not empty.
    fs::remove_all(old, ec);
    if (::rename(target.c_str(), old.c_str()) != 0) {
      return give_up("cannot move '" + target.string() + "' aside: " + std::strerror(errno));
    }
    if (::rename(stage.c_str(), target.c_str()) != 0) {
      // Saved before the old folder is moved back, because that rename may overwrite errno.
      const int err = errno;
      ::rename(old.c_str(), target.c_str());
      return give_up("cannot move the import to '" + target.string() + "': " + std::strerror(err));
    }
    fs::remove_all(old, ec);
  }
  platform::posix_file_ops().sync_dir(parent.string());
  step("swapped in");
  // After an exchange the staging name holds the old terrain, and this deletes it. After a plain
  // rename the name no longer exists and nothing happens.
  fs::remove_all(stage, ec);
  step("old import removed");
  return true;
}

// `first` is the index just before the subcommand. The exit code is 2 when no subcommand is given,
// 1 for a failure or a check that found changes, and 0 otherwise.
int run_terrain_command(int argc, char** argv, int first) {
  auto arg = [&](int i) { return std::string(argv[i] ? argv[i] : ""); };
  if (first + 1 >= argc || arg(first + 1) == "--help" || arg(first + 1) == "-h") {
    std::fputs(kUsage, first + 1 >= argc ? stderr : stdout);
    return first + 1 >= argc ? 2 : 0;
  }
  if (arg(first + 1) != "import") {
    return fail("'" + arg(first + 1) + "' is not a terrain command (import is)", "tavric terrain import --help");
  }
  TerrainImportOptions o;
  for (int i = first + 2; i < argc; ++i) {
    const std::string a = arg(i);
    const bool has_value = i + 1 < argc;
    // Steps `i` onto the value, so has_value must hold before the call, and on failure arg(i) is
    // the rejected text for the message.
    auto integer = [&](int32_t& out) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      // The range is tested before narrowing; otherwise 4294967552 would be cut to 256 and pass as
      // a valid region size.
      if (!end || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
      out = static_cast<int32_t>(v);
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--heightmap" && has_value) {
      o.heightmap = arg(++i);
    } else if (a == "--out" && has_value) {
      o.out = arg(++i);
    } else if (a == "--region-size" && has_value) {
      if (!integer(o.region_size)) {
        return fail("--region-size takes an integer, not '" + arg(i) + "'", "--region-size 256 (cells per region side, 2 .. 2048)");
      }
    } else if (a == "--far-step" && has_value) {
      // left out, the step is chosen; given, it is the step
      if (!integer(o.far_step) || o.far_step == 0) {
        return fail("--far-step must be a power of two in [1, 65536], not '" + arg(i) + "'",
                    "--far-step 4 (or leave it out to have one chosen)");
      }
    } else if (a == "--far-splat" && has_value) {
      o.far_splat = arg(++i);
    } else if (a == "--height-scale" && has_value) {
      char* end = nullptr;
      o.height_scale = std::strtod(argv[++i], &end);
      // `end == argv[i]` means no number was read at all. strtod also accepts "inf" and "nan";
      // build_terrain_import rejects those.
      if (!end || *end != '\0' || end == argv[i]) {
        return fail("--height-scale takes a number, not '" + arg(i) + "'", "--height-scale 120 (metres at white)");
      }
    } else if (a == "--far") {
      o.far = true;
    } else if (a == "--check") {
      o.check = true;
    } else {
      return fail("'" + a + "' is not an option of tavric terrain import (or it lacks its value)",
                  "tavric terrain import --help");
    }
  }
  // Tested after the loop, so the options may come in any order.
  if (o.heightmap.empty() || o.out.empty()) {
    return fail("tavric terrain import needs --heightmap <png> and --out <dir>",
                "tavric terrain import --heightmap big.png --out assets/terrain/land");
  }
  std::vector<TerrainImportFile> files;
  std::string error;
  if (!build_terrain_import(o, files, error)) return fail(error, "tavric terrain import --help");
  TerrainWriteSummary summary;
  if (!write_terrain_import(o.out, files, o.check, summary, error)) return fail(error, "choose a writable --out directory");
  const int written = summary.written, unchanged = summary.unchanged;
  const std::string changed = summary.changed;
  std::printf("%s\n", JsonLine()
                          .str("event", o.check ? "terrain.import.check" : "terrain.import")
                          .str("out", o.out)
                          .integer("files", static_cast<int64_t>(files.size()))
                          .integer("written", written)
                          .integer("unchanged", unchanged)
                          .str("changed", changed)
                          .build()
                          .c_str());
  // A check fails only when some file would change; a normal import returns 0 whether or not it
  // wrote anything.
  return o.check && !changed.empty() ? 1 : 0;
}

}  // namespace game
