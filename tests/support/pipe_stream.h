/*
 * Builds the AVI header expected for a given picture size, frame rate and audio choice, then
 * checks a captured byte stream against it. parsePipeStream compares the leading bytes first and
 * reads chunks only if they all match, so chunk offsets rest on a known header length. Each chunk
 * is then checked for kind and size, counted and copied. Parsing stops at the first fault, leaving
 * its text in error and the chunks accepted so far in place.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// The AVI header ffmpeg gets on its standard input, written out field by
// field from the stream's description (not from the code that writes it).
inline std::string expectedPipeHeader(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                      bool audio) {
    std::string out;
    auto u16 = [&out](std::uint32_t value) {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    // The low half goes first, so values come out little-endian whatever the host's byte order.
    auto u32 = [&](std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    };
    auto code = [&out](const char* fourcc) { out.append(fourcc, 4); };
    // NV12 takes one byte of luma per pixel and half as much chroma: 1920x1080 gives 3110400
    // bytes.
    const std::uint32_t frameBytes = width * height * 3 / 2;
    // strl of the video: "strh" 8 + 56, "strf" 8 + 40, plus "strl" itself.
    const std::uint32_t videoList = 4 + 8 + 56 + 8 + 40;
    const std::uint32_t audioList = 4 + 8 + 56 + 8 + 16;
    // A list's size leaves out its own 8 bytes of tag and size, so each nested list adds 8 here.
    // The result is 192 without audio and 292 with it, making the whole header 224 or 324 bytes.
    const std::uint32_t hdrl = 4 + 8 + 56 + 8 + videoList + (audio ? 8 + audioList : 0);

    code("RIFF");
    u32(0xFFFFFFFF);
    code("AVI ");
    code("LIST");
    u32(hdrl);
    code("hdrl");
    code("avih");
    u32(56);
    // Microseconds per frame, rounded down: 60 fps gives 16666. The exact rate stands in the
    // stream header below, as rate over scale.
    u32(1'000'000 / fps);
    u32(fps * frameBytes + (audio ? 192'000 : 0));
    u32(0);
    u32(0x100);
    u32(0);
    u32(0);
    u32(audio ? 2 : 1);
    u32(frameBytes);
    u32(width);
    u32(height);
    u32(0);
    u32(0);
    u32(0);
    u32(0);

    code("LIST");
    u32(videoList);
    code("strl");
    code("strh");
    u32(56);
    code("vids");
    code("NV12");
    u32(0);    // flags
    u16(0);    // priority
    u16(0);    // language
    u32(0);    // initial frames
    u32(1);    // scale
    u32(fps);  // rate
    u32(0);    // start
    u32(0);    // length
    u32(frameBytes);
    u32(0xFFFFFFFF);
    u32(0);  // sample size
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    code("strf");
    u32(40);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(12);
    code("NV12");
    u32(frameBytes);
    u32(0);
    u32(0);
    u32(0);
    u32(0);

    if (audio) {
        code("LIST");
        u32(audioList);
        code("strl");
        code("strh");
        u32(56);
        code("auds");
        u32(0);  // handler
        u32(0);  // flags
        u16(0);
        u16(0);
        u32(0);  // initial frames
        u32(4);  // scale
        // Rate over scale is 192000 / 4, or 48000 sample frames a second.
        u32(192'000);
        u32(0);  // start
        u32(0);  // length
        u32(16'384);
        u32(0xFFFFFFFF);
        u32(4);  // sample size
        u32(0);  // rectangle
        u32(0);
        code("strf");
        u32(16);
        u16(1);
        u16(2);
        u32(48'000);
        u32(192'000);
        u16(4);
        u16(16);
    }

    code("LIST");
    u32(0xFFFFFFFF);
    code("movi");
    return out;
}

struct PipeChunk {
    std::string id;
    std::string data;
};

// What a reader of the pipe sees: the header, then "00db" and "01wb" chunks
// one after the other; error says where that stopped being true.
struct PipeStream {
    std::string header;
    std::vector<PipeChunk> chunks;
    // Stays empty only if the header matched and the input ended exactly on a chunk boundary.
    std::string error;
    std::size_t videoChunks = 0;
    // Counts left and right pairs of 16-bit samples, 4 bytes each, not chunks.
    std::uint64_t audioFrames = 0;
};

// Needs four readable bytes from at; callers check the length first. Bytes 80 07 00 00 give 1920.
inline std::uint32_t pipeLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the
        // higher bits.
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

inline PipeStream parsePipeStream(const std::string& bytes, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t fps, bool audio) {
    PipeStream stream;
    const std::string expected = expectedPipeHeader(width, height, fps, audio);
    // Input shorter than the header gives a shorter copy here, and the loop below then reports the
    // first absent byte.
    stream.header = bytes.substr(0, expected.size());
    if (stream.header != expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i >= stream.header.size() || stream.header[i] != expected[i]) {
                stream.error = "header differs at byte " + std::to_string(i);
                return stream;
            }
        }
    }
    const std::uint32_t frameBytes = width * height * 3 / 2;
    std::size_t at = expected.size();
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            stream.error = "torn chunk header at " + std::to_string(at);
            return stream;
        }
        PipeChunk chunk{bytes.substr(at, 4), {}};
        const std::uint32_t size = pipeLe32(bytes, at + 4);
        // Comparing with what remains, rather than adding size to at, cannot overflow; the check
        // above keeps the subtraction from wrapping.
        if (bytes.size() - at - 8 < size) {
            stream.error = "torn chunk at " + std::to_string(at);
            return stream;
        }
        if (chunk.id == "00db") {
            if (size != frameBytes) {
                stream.error = "frame of " + std::to_string(size) + " bytes";
                return stream;
            }
            ++stream.videoChunks;
        } else if (chunk.id == "01wb" && audio) {
            // Accepts 1 to 2048 whole sample frames: 4096 bytes count as 1024, while 4098 bytes
            // are refused.
            if (size == 0 || size % 4 != 0 || size > 2048 * 4) {
                stream.error = "audio chunk of " + std::to_string(size) + " bytes";
                return stream;
            }
            stream.audioFrames += size / 4;
        } else {
            stream.error = "unexpected chunk " + chunk.id;
            return stream;
        }
        chunk.data = bytes.substr(at + 8, size);
        stream.chunks.push_back(std::move(chunk));
        // No pad byte is skipped: audio sizes are multiples of 4, and frames with even width and
        // height have an even size.
        at += 8 + size;
    }
    return stream;
}

}  // namespace zelk::test
