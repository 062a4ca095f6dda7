/*
 * Decides whether a device's mix format can be read, and reduces it to the few values that
 * describe its samples. classifyMixFormat finds the kind of sample from the tag or sub-format, and
 * acceptMixFormat then checks sizes and rate against that kind.
 */
#include "base/audio_format.h"

#include <limits>
#include <string>

#include "base/failure.h"

namespace zelk {

SampleKind classifyMixFormat(const WaveFormatDescription& format) {
    switch (format.formatTag) {
        case waveFormatExtensible:
            // A shorter extension cannot hold the sub-format GUID.
            if (format.extensionSize < waveFormatExtensionSize) {
                return SampleKind::Neither;
            }
            if (format.subFormat == subtypeIeeeFloat) {
                return SampleKind::Float;
            }
            if (format.subFormat == subtypePcm) {
                return SampleKind::IntegerPcm;
            }
            return SampleKind::Neither;
        case waveFormatIeeeFloat:
            return SampleKind::Float;
        case waveFormatPcm:
            return SampleKind::IntegerPcm;
        default:
            return SampleKind::Neither;
    }
}

SampleFormat acceptMixFormat(const WaveFormatDescription& format) {
    const SampleKind kind = classifyMixFormat(format);
    const int bytesPerSample = format.bitsPerSample / 8;
    // The kind matters as well as the size: 64-bit float and 8-bit PCM are both refused, and so is
    // Neither, whatever its size.
    const bool usableSamples =
        (kind == SampleKind::Float && bytesPerSample == 4) ||
        (kind == SampleKind::IntegerPcm && bytesPerSample >= 2 && bytesPerSample <= 4);
    // The rate is a DWORD on the wire; the mixer's arithmetic needs it positive in 32 bits.
    const bool usableRate = format.samplesPerSec != 0 &&
                            format.samplesPerSec <= std::numeric_limits<std::int32_t>::max();
    // The product is computed as int and cannot wrap at 16 bits. Stereo 24-bit needs 2 × 3 = 6; a
    // block align of 8, with padded samples, is refused.
    if (!usableSamples || !usableRate || format.channels == 0 ||
        format.blockAlign != format.channels * bytesPerSample) {
        fail(std::wstring(unsupportedFormatMessage));
    }
    SampleFormat result;
    result.channels = format.channels;
    result.bytesPerSample = bytesPerSample;
    // The cast keeps the value, since usableRate has limited it to 2,147,483,647.
    result.rate = static_cast<std::int32_t>(format.samplesPerSec);
    result.isFloat = kind == SampleKind::Float;
    return result;
}

}  // namespace zelk
