#pragma once

// Bounds that a packet must keep. The toolkit's parser recurses once per element level, so a packet
// nested tens of thousands of levels deep overflows the stack; no preset or sidecar comes near that.
// Real sidecars nest about 15 levels. The toolkit's own parser counts the levels (ParseDepthGuard).
namespace PacketLimits {

inline constexpr int kMaxNesting = 100;

}  // namespace PacketLimits
