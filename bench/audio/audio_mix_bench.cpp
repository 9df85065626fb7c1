// Mixing cost: 10 s rendered offline at 48 kHz in 1024-frame blocks, with 32
// and 256 looping voices of 44.1 kHz mono sources (so every voice resamples)
// spread over three buses: a low-pass of order 4, a high-pass of order 2 and
// a reverb. Reports ms per block and voices mixed per ms (voice-blocks of
// 1024 frames per millisecond of CPU).
//
// The peer is openal-soft through its loopback device (ALC_SOFT_loopback):
// the same sources, an EFX low-pass on each and one reverb slot they all send
// to. Run: build/tavric_audio_bench (configure with -DTAVRIC_BUILD_BENCH=ON).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/audio_server.h"
#include "audio/buffer_source.h"

#if TAVRIC_BENCH_OPENAL
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#endif

namespace {

// Renders the same synthetic voices through two mixers and times only the render calls.
// source_samples supplies both sides with identical input, and report turns the measured seconds
// into the two counters. Each benchmark does its set-up and starts its voices before the timing
// loop, then pulls kBlocks blocks per iteration into one stereo buffer. Voices are not restarted
// between iterations, so a later iteration carries on where the previous one ended.
constexpr int kBlock = 1024;
// Integer division drops the partial block: 480000 / 1024 gives 468 blocks, or 479232 frames,
// about 9.98 s.
constexpr int kBlocks = 48000 * 10 / kBlock;  // 10 s
constexpr uint32_t kSourceRate = 44100;

// One second of a tone with a little noise, different per voice.
std::vector<float> source_samples(int voice) {
  std::vector<float> s(kSourceRate);
  uint32_t seed = 12345u + static_cast<uint32_t>(voice) * 7919u;
  // A whole number of hertz fits whole cycles into the one-second buffer, so the tone has no jump
  // where it loops. Voice 0 plays 110 Hz and voice 255 plays 9545 Hz, still below half the 44.1
  // kHz rate.
  const double hz = 110.0 + 37.0 * voice;
  for (size_t i = 0; i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the generator fit a float exactly and map to -0.5 up to just under 0.5.
    // The generator relies on unsigned wrap-around, so a given voice gets the same noise on every
    // run.
    const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    s[i] = 0.05f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSourceRate)) +
           0.01f * noise;
  }
  return s;
}

// For example, 468 blocks of 32 voices in 0.468 s give 1 ms per block and 32 voices per ms. The
// counters are assigned, not summed, so the last iteration's values are the ones reported.
void report(benchmark::State& state, int voices, double seconds, int blocks) {
  const double ms = seconds * 1000.0;
  state.counters["ms_per_block"] = ms / blocks;
  state.counters["voices_per_ms"] = static_cast<double>(voices) * blocks / ms;
}

void BM_TavricMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  game::AudioConfig config;
  game::AudioBusConfig low{"Low", "", 1.0f, 0, {}};
  game::AudioEffectConfig lpf;
  lpf.type = game::AudioEffectType::LowPass;
  lpf.cutoff_hz = 2000;
  lpf.order = 4;
  low.effects.push_back(lpf);
  game::AudioBusConfig high{"High", "", 1.0f, 0, {}};
  game::AudioEffectConfig hpf;
  hpf.type = game::AudioEffectType::HighPass;
  hpf.cutoff_hz = 200;
  hpf.order = 2;
  high.effects.push_back(hpf);
  game::AudioBusConfig verb{"Verb", "", 1.0f, 0, {}};
  game::AudioEffectConfig reverb;
  reverb.type = game::AudioEffectType::Reverb;
  verb.effects.push_back(reverb);
  config.buses = {low, high, verb};
  game::AudioServer server;
  server.initialize(config, {}, 0, true);
  const char* buses[] = {"Low", "High", "Verb"};
  for (int v = 0; v < voices; ++v) {
    auto source = std::make_unique<game::BufferSource>(game::MixFormat{kSourceRate, 1}, source_samples(v));
    // The names must match the buses configured above. The remainder deals voices out in turn: 32
    // voices put 11 on Low, 11 on High and 10 on Verb.
    const game::AudioSoundId id = server.create_source_sound(std::move(source), true, 0.5f, buses[v % 3]);
    server.start_sound(id);
  }
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) server.render_offline(out.data(), kBlock);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(out.data());
    // With UseManualTime this value is the iteration's time, so the counter work below stays out
    // of it.
    state.SetIterationTime(dt.count());
    report(state, voices, dt.count(), kBlocks);
  }
}
BENCHMARK(BM_TavricMix)->Arg(32)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);

#if TAVRIC_BENCH_OPENAL
void BM_OpenAlSoftLoopbackMix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (device == nullptr) {
    state.SkipWithError("alcLoopbackOpenDeviceSOFT failed");
    return;
  }
  // Stereo float output matches the two floats per frame of the out buffer. The list is key and
  // value pairs ended by a 0, and the one auxiliary send is the send 0 used below.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, voices + 16, ALC_MAX_AUXILIARY_SENDS, 1,
                          ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  // The al calls below act on the current context, so this must come before them.
  alcMakeContextCurrent(context);
  ALuint slot = 0, effect = 0;
  alGenAuxiliaryEffectSlots(1, &slot);
  alGenEffects(1, &effect);
  alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  // Attaching copies the effect's settings into the slot, so the reverb type has to be set first.
  alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
  std::vector<ALuint> sources(voices), buffers(voices), filters(voices);
  alGenSources(voices, sources.data());
  alGenBuffers(voices, buffers.data());
  alGenFilters(voices, filters.data());
  for (int v = 0; v < voices; ++v) {
    const std::vector<float> samples = source_samples(v);
    // alBufferData copies the samples, which lets the vector die at the end of each pass.
    alBufferData(buffers[v], AL_FORMAT_MONO_FLOAT32, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(float)), kSourceRate);
    alFilteri(filters[v], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filters[v], AL_LOWPASS_GAIN, 1.0f);
    alFilterf(filters[v], AL_LOWPASS_GAINHF, 0.3f);
    alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
    alSourcei(sources[v], AL_LOOPING, AL_TRUE);
    alSourcef(sources[v], AL_GAIN, 0.5f);
    // A source takes the filter's settings at this call, so they are set above. The direct filter
    // shapes only the dry path; the send below goes to the reverb unfiltered.
    alSourcei(sources[v], AL_DIRECT_FILTER, static_cast<ALint>(filters[v]));
    alSource3i(sources[v], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0, AL_FILTER_NULL);
    alSourcePlay(sources[v]);
  }
  // OpenAL keeps the first error until it is read, so one check covers the set-up calls above.
  // When it fails, the timing loop is skipped and control still reaches the clean-up.
  if (alGetError() != AL_NO_ERROR) state.SkipWithError("OpenAL set-up failed");
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) alcRenderSamplesSOFT(device, out.data(), kBlock);
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    benchmark::DoNotOptimize(out.data());
    state.SetIterationTime(dt.count());
    report(state, voices, dt.count(), kBlocks);
  }
  ALint playing = 0;
  // A stopped source costs almost nothing to mix and would flatter the result, so the first source
  // is checked to be still playing.
  alGetSourcei(sources[0], AL_SOURCE_STATE, &playing);
  if (playing != AL_PLAYING) state.SkipWithError("the peer's sources stopped");
  // Sources go first, because buffers and effect slots cannot be deleted while a source uses them.
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(voices, buffers.data());
  alDeleteFilters(voices, filters.data());
  alDeleteAuxiliaryEffectSlots(1, &slot);
  alDeleteEffects(1, &effect);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(BM_OpenAlSoftLoopbackMix)->Arg(32)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
