#pragma once

#include <QByteArray>

// Building blocks of the IIM tests: data sets as the IIM stores them, and an XMP packet around
// the properties a block maps to.
namespace IimBlocks {

// One data set in the short form: tag marker, record, number, two bytes of length, the data.
inline QByteArray DataSet(int record, int number, const QByteArray& data) {
    QByteArray set;
    set += char(0x1C);
    set += char(record);
    set += char(number);
    set += char((data.size() >> 8) & 0x7F);
    set += char(data.size() & 0xFF);
    return set + data;
}

// A data set of the application record.
inline QByteArray Application(int number, const QByteArray& data) {
    return DataSet(2, number, data);
}

// A packet whose one description declares the namespaces the IIM maps to, around `body`.
inline QByteArray Packet(const QByteArray& body) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
           " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

}  // namespace IimBlocks
