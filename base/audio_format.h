#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelk {

// How the samples of a capture stream are laid out: interleaved frames of
// `channels` samples, each `bytesPerSample` bytes, `rate` frames per second.
struct SampleFormat {
    std::int32_t channels = 0;
    std::int32_t bytesPerSample = 0;
    std::int32_t rate = 0;
    bool isFloat = false;
};

// A GUID in its memory layout (Data1, Data2, Data3, Data4), so that the
// sub-format of an extensible wave format can be compared without Windows headers.
struct FormatGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
    bool operator==(const FormatGuid&) const = default;
};

inline constexpr std::uint16_t waveFormatPcm = 0x0001;
inline constexpr std::uint16_t waveFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t waveFormatExtensible = 0xFFFE;
// The extension of WAVEFORMATEXTENSIBLE: valid bits, channel mask, sub-format.
inline constexpr std::uint16_t waveFormatExtensionSize = 22;

inline constexpr FormatGuid subtypePcm{
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr FormatGuid subtypeIeeeFloat{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The fields of a WAVEFORMATEX (and, for the extensible tag, its sub-format)
// that decide whether the mixer can read a device's mix format.
struct WaveFormatDescription {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extensionSize = 0;  // cbSize
    FormatGuid subFormat;             // read only when the tag is extensible
};

enum class SampleKind { Neither, IntegerPcm, Float };

SampleKind classifyMixFormat(const WaveFormatDescription& format);

inline constexpr std::wstring_view unsupportedFormatMessage =
    L"Формат звука не поддерживается. Выберите стерео 48 кГц в параметрах Windows.";

// The acceptance rule of a source's mix format: a non-zero rate and channel
// count, block align = channels × bytes per sample, and 32-bit float or 16/24/32-bit
// integer PCM. Raises unsupportedFormatMessage otherwise.
SampleFormat acceptMixFormat(const WaveFormatDescription& format);

}  // namespace zelk
