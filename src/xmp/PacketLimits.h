#pragma once

#include <cstddef>

// Bounds that a packet must keep before the toolkit parses it. The toolkit's parser recurses once
// per element level, so a packet nested tens of thousands of levels deep overflows the stack; no
// preset or sidecar comes near that. Real sidecars nest about 15 levels.
namespace PacketLimits {

inline constexpr int kMaxNesting = 100;

// Whether no element of the packet lies more than `limit` levels deep. The count follows the
// markup (start and end tags; comments, CDATA, processing instructions and declarations skipped;
// quoted attribute values honoured). NUL bytes are passed over, so UTF-16 and UTF-32 packets count
// as their ASCII markup does. Stops at the first level beyond the limit.
bool WithinNesting(const char* bytes, size_t size, int limit = kMaxNesting);

}  // namespace PacketLimits
