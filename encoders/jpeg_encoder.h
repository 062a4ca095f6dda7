#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/frame_buffer.h"

namespace zelk {

// Quality of every MJPEG frame of a recording and of the replay buffer's
// pictures, in percent.
constexpr std::int32_t kJpegQualityRecording = 84;
constexpr std::int32_t kJpegQualityReplay = 70;

// Receives the bytes of one encoded image. They stay valid only during the call
// (on Windows they are the locked memory of the encoder's stream).
using JpegBytesUse = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;

// Encodes frame (24-bit blue-green-red, first row on top) as one self-contained
// baseline JPEG image at quality percent (the encoder's 0…1 scale is
// quality / 100) and hands the bytes to use. Failures of the codec raise the
// messages below; a failure raised by use releases the image and passes on.
// Windows: the calling thread has COM initialised.
void encodeJpeg(const FrameBuffer& frame, std::int32_t quality, const JpegBytesUse& use);

// The same, keeping a copy of the image.
inline std::vector<std::uint8_t> encodeJpeg(const FrameBuffer& frame, std::int32_t quality) {
    std::vector<std::uint8_t> image;
    encodeJpeg(frame, quality, [&image](const std::uint8_t* bytes, std::uint32_t length) {
        image.assign(bytes, bytes + length);
    });
    return image;
}

// Messages of the encoder. Codec calls that fail carry the result code
// (throwIfFailed).
constexpr const wchar_t* kMessageJpegMedia = L"Ошибка обработки медиа.";
constexpr const wchar_t* kMessageJpegFormat = L"Формат JPEG не поддерживается.";
constexpr const wchar_t* kMessageJpegFrame = L"Не удалось получить кадр AVI.";

}  // namespace zelk
