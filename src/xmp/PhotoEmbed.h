#pragma once

#include <QString>
#include <memory>

class XmpMeta;

// A photo whose metadata is rewritten inside the file itself: a JPEG, a TIFF (a DNG included) or a
// PNG, judged by its content as the photo reader judges it. Open reads the photo's layout and its
// metadata; WriteTo writes the whole photo anew with other metadata, every other byte as it was.
class PhotoEmbed {
public:
    enum class Result {
        Ok,
        Unreadable,   // not a JPEG, TIFF or PNG, damaged, a packet that does not parse
        Unsupported,  // a form we do not write (BigTIFF, a TIFF past 4 GB that cannot grow, a raw file
                      // with a TIFF-like header of its own such as ORF or RW2)
    };

    PhotoEmbed();
    ~PhotoEmbed();
    PhotoEmbed(const PhotoEmbed&) = delete;
    PhotoEmbed& operator=(const PhotoEmbed&) = delete;

    // Opens the photo at `path` for reading and reads its metadata into `meta`, a fresh empty
    // object: the XMP packet (a JPEG's extended XMP merged in) and the IIM block merged by the
    // digest rules, as the photo reader does; the EXIF texts are not merged, since the EXIF stays
    // as it is. The file stays open until the next Open or the end of this object.
    Result Open(const QString& path, XmpMeta& meta);

    // Whether the photo opened holds an IIM block (WriteTo keeps it in step).
    bool HasIim() const;

    // Writes the photo opened to `fd`, an empty file open for writing: `meta` as its XMP packet (in
    // a JPEG split into extended XMP when it does not fit one segment); its IIM block, when it has
    // one, brought in step with `meta` under a matching IPTC digest; the image data, the EXIF and
    // every other part byte for byte. False on failure, with errno the system's error of a failed
    // write (ENOSPC) or 0 when the metadata does not fit the format.
    bool WriteTo(int fd, const XmpMeta& meta);

private:
    Result OpenAndRead(const QString& path, XmpMeta& meta);

    struct State;
    std::unique_ptr<State> s_;
};
