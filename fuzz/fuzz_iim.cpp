// Feeds arbitrary bytes to the IIM merge: the first byte chooses the digest state (its value modulo
// three: none, matches, differs), the rest is the IIM block. The merge goes into a fresh object that
// already holds a few properties, some in forms other than ours, so that replacing and filling both
// run; then the block is rebuilt from the merged values (twice: the second must change nothing),
// every catalogue property is read back and the object serialised.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "catalogue/FieldCatalogue.h"
#include "xmp/IimExport.h"
#include "xmp/IimImport.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaWrapper.h"

namespace {

const QByteArray kPacket = QByteArrayLiteral(
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">"
    "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt></dc:title>"
    "<dc:description>plain where a language alternative belongs</dc:description>"
    "<photoshop:City><rdf:Bag><rdf:li>a list where text belongs</rdf:li></rdf:Bag></photoshop:City>"
    "<Iptc4xmpCore:SubjectCode><rdf:Seq><rdf:li>04000000</rdf:li></rdf:Seq></Iptc4xmpCore:SubjectCode>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>");

const IimImport::DigestState kStates[] = {IimImport::DigestState::None, IimImport::DigestState::Matches,
                                          IimImport::DigestState::Differs};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    XMPMetaWrapper wrapper;
    wrapper.ParseFrom(kPacket.constData(), size_t(kPacket.size()));
    const QByteArrayView iim(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    IimImport::CompareDigest(iim,
                             QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(qMin<size_t>(size, 16))));
    IimImport::MergeInto(wrapper.Meta(), iim, kStates[data[0] % 3]);

    // The block brought in step with the merged values; a second rebuild with the same values
    // changes nothing.
    const QByteArray rebuilt = IimExport::Rebuild(iim, wrapper.Meta());
    if (IimExport::Rebuild(rebuilt, wrapper.Meta()) != rebuilt) __builtin_trap();

    QString value;
    for (const auto& entry : PropertyTable::All()) wrapper.GetValue(entry.first, value);
    QByteArray packet;
    wrapper.Serialize(packet);
    return 0;
}
