#pragma once

// The framing spoken over the socket between the editor and its web view helper process.
// Plain C++ so the helper, which links GTK and no JUCE, can share it.
//
// A frame is a 32-bit little-endian length, then that many bytes: one type byte and the fields.
// A text or byte field is itself a 32-bit length and its bytes; a number is 32 or 64 bits, little-endian.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yw::web::protocol
{
// The helper finds its end of the socket here.
inline constexpr int helperSocketDescriptor = 3;

// Anything longer is a broken stream, not a message.
inline constexpr std::uint32_t maximumFrameSize = 64u * 1024u * 1024u;

enum class Type : std::uint8_t
{
    // editor to helper
    userScript = 'S',   // text: script run at document start
    navigate = 'N',     // text: address
    evaluate = 'E',     // int32 result id (-1: none), text latest-value key (empty: keep every one), text script
    resource = 'R',     // uint32 request id, uint8 found, text MIME type, bytes body
    hostScale = 'H',    // float64 physical pixels per CSS pixel the host asks for (0: none, the desktop's applies)
    contextMenuTaken = 'C', // uint8: 1 when a right-click goes to the editor instead of the view's own menu
    quit = 'Q',

    // helper to editor
    plugId = 'P',       // uint64 X window id of the GtkPlug
    pageMessage = 'M',  // text address of the document the view shows, text as posted by the page
    resourceRequest = 'G', // uint32 request id, text path with its query
    evaluationResult = 'V', // int32 result id, uint8 succeeded, text JSON of the result or the error
    pageScale = 'D',    // float64 physical pixels per CSS pixel the page is drawn at, sent whenever it changes
    contextMenu = 'K',  // a right-click in the page, while the editor takes them
};

class FrameWriter
{
public:
    explicit FrameWriter (Type type) { bytes.resize (4); bytes.push_back ((std::uint8_t) type); }

    FrameWriter& u8 (std::uint8_t v) { bytes.push_back (v); return *this; }
    FrameWriter& u32 (std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back ((std::uint8_t) (v >> (8 * i))); return *this; }
    FrameWriter& i32 (std::int32_t v) { return u32 ((std::uint32_t) v); }
    FrameWriter& u64 (std::uint64_t v) { for (int i = 0; i < 8; ++i) bytes.push_back ((std::uint8_t) (v >> (8 * i))); return *this; }

    FrameWriter& f64 (double v) { std::uint64_t bits; std::memcpy (&bits, &v, sizeof bits); return u64 (bits); }

    FrameWriter& text (std::string_view s) { return data (s.data(), s.size()); }

    FrameWriter& data (const void* p, std::size_t size)
    {
        u32 ((std::uint32_t) size);
        const auto* b = static_cast<const std::uint8_t*> (p);
        bytes.insert (bytes.end(), b, b + size);
        return *this;
    }

    std::vector<std::uint8_t> finish()
    {
        const auto length = (std::uint32_t) (bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) i] = (std::uint8_t) (length >> (8 * i));
        return std::move (bytes);
    }

private:
    std::vector<std::uint8_t> bytes;
};

// The fields of one frame, read in order. They hold their own bytes, so they stay valid whatever
// becomes of the frame they came from. A field past the end reads as empty and marks the fields bad.
class FrameFields
{
public:
    explicit FrameFields (std::vector<std::uint8_t> bytesIn) : bytes (std::move (bytesIn)) {}

    bool ok() const { return good; }

    // The bytes of all the fields, read or not.
    std::size_t size() const { return bytes.size(); }

    std::uint8_t u8() { return take (1) ? bytes[position - 1] : 0; }

    std::uint32_t u32()
    {
        if (! take (4))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= (std::uint32_t) bytes[position - 4 + (size_t) i] << (8 * i);
        return v;
    }

    std::int32_t i32() { return (std::int32_t) u32(); }

    std::uint64_t u64()
    {
        if (! take (8))
            return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= (std::uint64_t) bytes[position - 8 + (size_t) i] << (8 * i);
        return v;
    }

    double f64()
    {
        const auto bits = u64();
        double v;
        std::memcpy (&v, &bits, sizeof v);
        return v;
    }

    std::string text()
    {
        const auto length = u32();
        if (! take (length))
            return {};
        return std::string (reinterpret_cast<const char*> (bytes.data() + position - length), length);
    }

private:
    bool take (std::size_t n)
    {
        if (! good || bytes.size() - position < n)
            return good = false;
        position += n;
        return true;
    }

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    bool good = true;
};

struct Frame
{
    Type type;
    FrameFields fields;
};

// Collects bytes as they arrive, in pieces of any size, and hands out whole frames.
class FrameReader
{
public:
    void append (const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*> (p);
        pending.insert (pending.end(), b, b + n);
    }

    // Empty when no whole frame is there yet; broken() tells a stream that can never recover.
    std::optional<Frame> next()
    {
        if (pending.size() - consumed < 4)
            return compact();

        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= (std::uint32_t) pending[consumed + (size_t) i] << (8 * i);

        if (length == 0 || length > maximumFrameSize)
        {
            isBroken = true;
            return std::nullopt;
        }

        if (pending.size() - consumed - 4 < length)
            return compact();

        const auto* start = pending.data() + consumed + 4;
        Frame frame { (Type) start[0], FrameFields (std::vector<std::uint8_t> (start + 1, start + length)) };
        consumed += 4 + length;
        return frame;
    }

    bool broken() const { return isBroken; }

private:
    std::optional<Frame> compact()
    {
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) consumed);
        consumed = 0;
        return std::nullopt;
    }

    std::vector<std::uint8_t> pending;
    std::size_t consumed = 0;
    bool isBroken = false;
};
}
