#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The toolkit's C interface parses a packet as if it required x:xmpmeta: an rdf:RDF element that
// does not stand directly inside x:xmpmeta (or the older x:xapmeta) is passed over, and the packet
// parses without error into an empty object. This finds such an rdf:RDF and puts an x:xmpmeta
// element around it, so that the toolkit reads the packet as its parser does when the wrapper is
// not required.
namespace PacketRoot {

enum class Outcome {
    NoBareRdf,   // the first rdf:RDF stands inside x:xmpmeta, or none was found: the packet stays as it is
    Wrapped,     // `wrapped` holds the packet with x:xmpmeta around its first rdf:RDF
    Unreadable,  // the first rdf:RDF stands outside x:xmpmeta, but where it ends cannot be found
};

// Only the first rdf:RDF element counts. The packet's bytes are kept as they are, in their own
// encoding (UTF-8, UTF-16, UTF-32, or 8-bit text that is not UTF-8); the wrapper's two tags are
// added in the same encoding. A packet that cannot be read as text is left as it is.
Outcome WrapBareRdf(QByteArrayView packet, QByteArray& wrapped);

}  // namespace PacketRoot
