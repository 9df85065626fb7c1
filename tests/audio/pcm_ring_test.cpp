// The feed's ring across its end: every frame comes out once, in order, with
// its channels together, however writes and reads interleave.
#include "audio/pcm_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace game {
namespace {

// A counting signal goes through the ring and must come out as the same count, first with writes
// and reads alternating on one thread, then with a producer and a consumer thread. The ring may
// take or give fewer frames than asked, so both sides advance only by the returned count.
TEST(PcmRing, FramesWrapAroundInOrder) {
  PcmRing ring(2, 7);
  float next_in = 0, next_out = 0;
  // With a capacity of 7 these sizes fill the ring, drain it and cross its end. In the third step
  // 1 frame is queued, so 6 of the 7 offered are taken.
  const uint32_t writes[] = {5, 3, 7, 1, 6, 2, 7, 7};
  const uint32_t reads[] = {3, 4, 2, 6, 1, 7, 5, 7};
  for (size_t step = 0; step < 8; ++step) {
    std::vector<float> in(2 * writes[step]);
    for (uint32_t i = 0; i < writes[step]; ++i) {
      in[2 * i] = next_in + static_cast<float>(i);
      in[2 * i + 1] = -(next_in + static_cast<float>(i));
    }
    const uint32_t room = ring.capacity() - ring.available();
    const uint32_t taken = ring.write(in.data(), writes[step]);
    EXPECT_EQ(taken, std::min(room, writes[step]));
    // Frames that did not fit are offered again in the next step, so the count has no gaps.
    next_in += static_cast<float>(taken);
    std::vector<float> out(2 * reads[step], 99.0f);
    const uint32_t queued = ring.available();
    const uint32_t got = ring.read(out.data(), reads[step]);
    EXPECT_EQ(got, std::min(queued, reads[step]));
    for (uint32_t i = 0; i < got; ++i) {
      ASSERT_EQ(out[2 * i], next_out) << step;
      ASSERT_EQ(out[2 * i + 1], -next_out) << step;
      next_out += 1;
    }
  }
}

TEST(PcmRing, OneProducerAndOneConsumerOnTwoThreads) {
  PcmRing ring(1, 64);
  // Floats hold every whole number up to this count exactly, so equality is a fair test.
  constexpr int kFrames = 200000;
  std::thread consumer([&] {
    float expect = 0;
    float buf[17];
    while (expect < kFrames) {
      // Reads of 17 against writes of 13 keep shifting where each block meets the end of the
      // 64-frame ring.
      const uint32_t got = ring.read(buf, 17);
      for (uint32_t i = 0; i < got; ++i) {
        ASSERT_EQ(buf[i], expect);
        expect += 1;
      }
    }
  });
  float next = 0;
  float buf[13];
  while (next < kFrames) {
    const uint32_t n = static_cast<uint32_t>(std::min<float>(13, kFrames - next));
    for (uint32_t i = 0; i < n; ++i) buf[i] = next + static_cast<float>(i);
    next += static_cast<float>(ring.write(buf, n));
  }
  // Both threads must be done before the ring is checked for leftovers.
  consumer.join();
  EXPECT_EQ(ring.available(), 0u);
}

}  // namespace
}  // namespace game
