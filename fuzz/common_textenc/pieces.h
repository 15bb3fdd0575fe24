// Shared checks of the four-argument converters for the fuzz targets: a
// conversion through a small buffer must match one through a large one, stay
// inside its buffer, and an encoding must decode back to its input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzzcheck {

using Converter = int32_t (*)(uint8_t*, int32_t, const uint8_t*, int32_t*);

inline void require(bool ok) {
  if (!ok) std::abort();
}

struct Run {
  std::vector<uint8_t> out;
  bool failed = false;  // a call returned -1
  size_t stoppedAt = 0;
};

// Converts piece by piece until the input is used up, a call fails or makes
// no progress. Each piece is a heap copy of exactly the rest of the input.
inline Run inPieces(Converter f, const uint8_t* data, size_t size, int32_t bufferSize) {
  Run run;
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
  size_t pos = 0;
  while (pos < size) {
    std::vector<uint8_t> rest(data + pos, data + size);
    int32_t length = static_cast<int32_t>(rest.size());
    const int32_t written = f(buffer.data(), bufferSize, rest.data(), &length);
    if (written < 0) {
      run.failed = true;
      break;
    }
    require(written <= bufferSize);
    require(length >= 0 && static_cast<size_t>(length) <= rest.size());
    if (length == 0) break;
    run.out.insert(run.out.end(), buffer.begin(), buffer.begin() + written);
    pos += static_cast<size_t>(length);
  }
  run.stoppedAt = pos;
  return run;
}

inline int32_t sizeOf(Converter f, const uint8_t* data, size_t size) {
  int32_t length = static_cast<int32_t>(size);
  const int32_t estimate = f(nullptr, 0, data, &length);
  require(estimate >= 0 && length == static_cast<int32_t>(size));
  return estimate > 0 ? estimate : 1;
}

// The decoder on arbitrary text: small and large buffers agree.
inline void checkDecoder(Converter decode, const uint8_t* data, size_t size, int32_t smallBuffer) {
  if (size == 0) return;
  const Run large = inPieces(decode, data, size, sizeOf(decode, data, size));
  const Run small = inPieces(decode, data, size, smallBuffer);
  require(large.failed == small.failed);
  if (!large.failed) require(large.out == small.out && large.stoppedAt == small.stoppedAt);
}

// The encoder on arbitrary bytes: one call takes everything, pieces through a
// buffer of at least a line agree with it, and the decoder restores the input.
inline void checkEncoder(Converter encode, Converter decode, const uint8_t* data, size_t size, int32_t lineBuffer) {
  if (size == 0) return;
  const Run whole = inPieces(encode, data, size, sizeOf(encode, data, size));
  require(!whole.failed && whole.stoppedAt == size);
  const Run small = inPieces(encode, data, size, lineBuffer);
  require(!small.failed && small.out == whole.out);
  const Run back = inPieces(decode, whole.out.data(), whole.out.size(), sizeOf(decode, whole.out.data(), whole.out.size()));
  require(!back.failed && back.out == std::vector<uint8_t>(data, data + size));
}

}  // namespace fuzzcheck
