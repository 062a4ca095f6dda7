/*
 * Checks how a sound format description is judged before mixing. Each test walks a table of
 * descriptions built by one helper, so a row states only the fields that matter to it.
 * classifyMixFormat is asked for the sample kind alone, while acceptMixFormat must either return
 * the layout the mixer will read or throw a Failure with the user's message. No audio device is
 * opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/audio_format.h"
#include "base/failure.h"

namespace zelk {
namespace {

// A sub-format that is neither PCM nor float. Its first field holds the same 6 as the plain a-law
// tag in the tables below, so both spellings of the encoding are tried.
constexpr FormatGuid subtypeAlaw{
    0x00000006, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Builds a description whose block size agrees with its other fields: 2 channels of 24 bits give 2
// * (24 / 8) = 6 bytes. The last two arguments matter only for extensible rows, so plain tags
// leave them at zero.
WaveFormatDescription wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                           std::uint16_t bits, std::uint16_t extension = 0,
                           FormatGuid subFormat = {}) {
    WaveFormatDescription format;
    format.formatTag = tag;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    format.extensionSize = extension;
    format.subFormat = subFormat;
    return format;
}

// Breaks the agreement that wave() sets up, for rows where the block size itself is the reason for
// rejection. 2 channels of 32 bits need 8 bytes, for example, and the row claims 16.
WaveFormatDescription withBlockAlign(WaveFormatDescription format, std::uint16_t blockAlign) {
    format.blockAlign = blockAlign;
    return format;
}

// The extension sizes 21, 22 and 30 pin the boundary: 22 is enough for the sub-format to count,
// more is fine, and one less gives Neither even with a float sub-format.
TEST(MixFormat, ClassifiesByTagAndSubFormat) {
    const struct {
        const char* name;
        WaveFormatDescription format;
        SampleKind kind;
    } cases[] = {
        {"float tag", wave(waveFormatIeeeFloat, 2, 48000, 32), SampleKind::Float},
        {"pcm tag", wave(waveFormatPcm, 2, 44100, 16), SampleKind::IntegerPcm},
        {"extensible float", wave(waveFormatExtensible, 2, 48000, 32, 22, subtypeIeeeFloat),
         SampleKind::Float},
        {"extensible pcm", wave(waveFormatExtensible, 2, 48000, 24, 22, subtypePcm),
         SampleKind::IntegerPcm},
        {"extensible with a longer extension",
         wave(waveFormatExtensible, 2, 48000, 32, 30, subtypeIeeeFloat), SampleKind::Float},
        {"extensible with a short extension",
         wave(waveFormatExtensible, 2, 48000, 32, 21, subtypeIeeeFloat), SampleKind::Neither},
        {"extensible a-law", wave(waveFormatExtensible, 2, 48000, 8, 22, subtypeAlaw),
         SampleKind::Neither},
        {"a-law tag", wave(0x0006, 1, 8000, 8), SampleKind::Neither},
        // The sub-format of a plain tag is never looked at.
        {"pcm tag with a float sub-format", wave(waveFormatPcm, 2, 48000, 16, 22, subtypeIeeeFloat),
         SampleKind::IntegerPcm},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classifyMixFormat(c.format), c.kind) << c.name;
    }
}

TEST(MixFormat, AcceptsReadableFormatsWithTheirLayout) {
    const struct {
        const char* name;
        WaveFormatDescription format;
        SampleFormat expected;
    } cases[] = {
        {"usual shared-mode float",
         wave(waveFormatExtensible, 2, 48000, 32, 22, subtypeIeeeFloat),
         {2, 4, 48000, true}},
        {"44.1 kHz 16-bit microphone", wave(waveFormatPcm, 1, 44100, 16), {1, 2, 44100, false}},
        {"24-bit packed",
         wave(waveFormatExtensible, 2, 96000, 24, 22, subtypePcm),
         {2, 3, 96000, false}},
        {"32-bit integer", wave(waveFormatPcm, 2, 48000, 32), {2, 4, 48000, false}},
        {"5.1 output device",
         wave(waveFormatExtensible, 6, 48000, 32, 22, subtypeIeeeFloat),
         {6, 4, 48000, true}},
        // Any rate and channel count is mixed; the message's advice is only advice.
        {"odd rate and channels", wave(waveFormatIeeeFloat, 3, 11025, 32), {3, 4, 11025, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleFormat format = acceptMixFormat(c.format);
        EXPECT_EQ(format.channels, c.expected.channels);
        EXPECT_EQ(format.bytesPerSample, c.expected.bytesPerSample);
        EXPECT_EQ(format.rate, c.expected.rate);
        EXPECT_EQ(format.isFloat, c.expected.isFloat);
    }
}

// Apart from the two block align rows, the block size matches the other fields, so it cannot be
// what causes the rejection. The rate 0x80000000 is one above the largest signed 32-bit value.
TEST(MixFormat, RejectsWhatTheMixerCannotRead) {
    const struct {
        const char* name;
        WaveFormatDescription format;
    } cases[] = {
        {"zero rate", wave(waveFormatIeeeFloat, 2, 0, 32)},
        {"rate beyond 32 bits signed", wave(waveFormatIeeeFloat, 2, 0x80000000u, 32)},
        {"zero channels", wave(waveFormatIeeeFloat, 0, 48000, 32)},
        {"block align too large", withBlockAlign(wave(waveFormatIeeeFloat, 2, 48000, 32), 16)},
        {"block align too small", withBlockAlign(wave(waveFormatPcm, 2, 48000, 24), 4)},
        {"unsigned 8-bit pcm", wave(waveFormatPcm, 2, 48000, 8)},
        {"double float", wave(waveFormatIeeeFloat, 2, 48000, 64)},
        {"16-bit float", wave(waveFormatExtensible, 2, 48000, 16, 22, subtypeIeeeFloat)},
        {"extensible with a short extension",
         wave(waveFormatExtensible, 2, 48000, 32, 0, subtypeIeeeFloat)},
        {"a-law", wave(0x0006, 1, 8000, 8)},
        {"unknown sub-format", wave(waveFormatExtensible, 2, 48000, 16, 22, subtypeAlaw)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The catch is written out because the message text is checked too. ADD_FAILURE is reached
        // only when nothing was thrown, and it lets the remaining rows run.
        try {
            acceptMixFormat(c.format);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(
                failure.message,
                L"Формат звука не поддерживается. Выберите стерео 48 кГц в параметрах Windows.");
        }
    }
}

}  // namespace
}  // namespace zelk
