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

// The same for every packet that a file handler of the toolkit might find in a whole file (a
// photo): each stretch from an "x:xmpmeta" start tag or an "<?xpacket begin" to its end, in UTF-8
// and in UTF-16 of either byte order. The rest of the file (image data) is not markup and is not
// counted.
bool PacketsInFileWithinNesting(const char* bytes, size_t size, int limit = kMaxNesting);

}  // namespace PacketLimits
