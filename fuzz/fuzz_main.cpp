// libFuzzer entry: TAVRIC_FUZZ_READER picks the reader every input goes to.
// Diagnostics are kept off the terminal; a diagnostic line that starts like
// JSON but does not parse is a finding (it would break every tool that reads
// the engine's output), so it aborts with the line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "fuzz_readers.h"
#include "platform/log.h"

namespace fuzz {
namespace {

using ReaderFn = void (*)(const uint8_t*, size_t);

struct Reader {
  const char* name;
  ReaderFn fn;
};

constexpr Reader kReaders[] = {
    {"project", fuzz_project}, {"scene", fuzz_scene},       {"prefab", fuzz_prefab},   {"frames", fuzz_frames},
    {"atlas", fuzz_atlas},     {"pack", fuzz_pack},         {"save", fuzz_save},       {"particles", fuzz_particles},
    {"tileset", fuzz_tileset}, {"tilemap", fuzz_tilemap},   {"css", fuzz_css},         {"html", fuzz_html},
    {"flex", fuzz_flex},       {"fonts", fuzz_fonts},       {"locale", fuzz_locale},   {"studio", fuzz_studio},
    {"gltf", fuzz_gltf},       {"navmesh", fuzz_navmesh},   {"lods", fuzz_lod_cache},  {"probes", fuzz_probe_cache},
};

ReaderFn g_reader = nullptr;
std::string g_dir;

void remove_project_dir() {
  std::error_code ec;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
}

void check_log_line(const game::platform::LogRecord& record) {
  const std::string& m = record.message;
  if (m.empty() || m[0] != '{') return;
  if (nlohmann::json::accept(m)) return;
  std::fprintf(stderr, "fuzz: diagnostic line is not JSON: %s\n", m.c_str());
  std::abort();
}

}  // namespace

const std::string& project_dir() { return g_dir; }

void write_project_file(const std::string& relative, const uint8_t* data, size_t size) {
  const std::filesystem::path path = g_dir + relative;
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* name = std::getenv("TAVRIC_FUZZ_READER");
  for (const fuzz::Reader& r : fuzz::kReaders) {
    if (name && std::strcmp(name, r.name) == 0) fuzz::g_reader = r.fn;
  }
  if (!fuzz::g_reader) {
    std::fprintf(stderr, "set TAVRIC_FUZZ_READER to one of:");
    for (const fuzz::Reader& r : fuzz::kReaders) std::fprintf(stderr, " %s", r.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  // A memory file system when there is one: every input is written and read
  // back as files, and a disk's latency would set the pace.
  std::string base = "/tmp";
  if (const char* dir = std::getenv("TAVRIC_FUZZ_TMP")) {
    base = dir;
  } else if (access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  }
  std::string templ = base + "/tavric-fuzz-XXXXXX";
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  fuzz::g_dir = templ + "/";
  std::atexit(fuzz::remove_project_dir);
  unsetenv(game::kAssetOverrideEnv);
  game::set_project_roots({.project = fuzz::g_dir, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {fuzz::g_dir});
  if (const char* seed = std::getenv("TAVRIC_FUZZ_WRITE_SAVE_SEED")) {
    const bool ok = fuzz::write_save_seed(seed);
    std::exit(ok ? 0 : 1);
  }
  game::platform::set_log_quiet(std::getenv("TAVRIC_FUZZ_LOG") == nullptr);
  game::platform::set_log_sink(fuzz::check_log_line);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::g_reader(data, size);
  return 0;
}
