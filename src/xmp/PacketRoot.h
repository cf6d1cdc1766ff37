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

// Whether the start of a preset file shows the root element of a packet (xmpmeta, or the older
// xapmeta, under any prefix): within its first `characters` characters, or as the first element
// after a prolog of comments, processing instructions and white space that ends within `head`.
// UTF-16 and UTF-32 text is recognised by its byte-order mark or by the NULs around its first "<";
// other text ends at its first NUL byte.
bool ShowsMetaRoot(QByteArrayView head, int characters);

enum class NodesOutcome {
    Unchanged,  // no node element other than rdf:Description stands directly in rdf:RDF
    Rewritten,  // `rewritten` holds the packet with those nodes rewritten
};

// The toolkit refuses a packet as a whole when rdf:RDF holds a node element other than
// rdf:Description ("typed node"), as some writers produce: an rdf:Bag, rdf:Seq or rdf:Alt named by an
// rdf:nodeID that a property refers to, or a description written as a typed node. Rewritten, such a
// packet reads as other readers take it: each empty property element that names a container by
// rdf:nodeID holds that container in its place, containers are then removed from the top level,
// and any other typed node becomes an rdf:Description with the same attributes and content. The
// packet keeps its own encoding.
NodesOutcome ResolveTopLevelNodes(QByteArrayView packet, QByteArray& rewritten);

}  // namespace PacketRoot
