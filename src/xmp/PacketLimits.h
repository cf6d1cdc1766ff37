#pragma once

#include <cstddef>

// Bounds that a packet must keep. The toolkit's parser recurses once per element level, so a packet
// nested tens of thousands of levels deep overflows the stack; no preset or sidecar comes near that.
// Real sidecars nest about 15 levels. The toolkit's own parser counts the levels (ParseDepthGuard).
namespace PacketLimits {

inline constexpr int kMaxNesting = 100;

// Whether no element of any packet that a file handler of the toolkit might find in a whole file
// (a photo) lies more than `limit` levels deep: each stretch from an "x:xmpmeta" start tag or an
// "<?xpacket begin" to its end, in UTF-8 and in UTF-16 of either byte order. The rest of the file
// (image data) is not markup and is not counted. The count follows the markup (start and end tags;
// comments, CDATA, processing instructions and declarations skipped; quoted attribute values
// honoured), NUL bytes passed over.
bool PacketsInFileWithinNesting(const char* bytes, size_t size, int limit = kMaxNesting);

}  // namespace PacketLimits
