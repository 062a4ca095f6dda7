/*
 * Runs a series of checks of screen capture, encoders, sound devices, cryptography, files and
 * ffmpeg, and prints a report of them. selftestCommand reads the arguments, then hands the probes
 * in a fixed order to runProbe, which turns exceptions into failed lines, so a probe may either
 * push its own failed line or throw. The lines gather in one vector and are printed after the last
 * probe. The monitor list is shared between probes: the first one fills it, and the duplication
 * and capture probes read it, so the first has to stay ahead of them.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/diagnostics_log.h"
#include "base/encoder_kind.h"
#include "base/failure.h"
#include "base/file_system.h"
#include "base/frame_buffer.h"
#include "base/local_time.h"
#include "base/mix_buffer.h"
#include "base/sleep.h"
#include "base/text.h"
#include "base/ticks.h"
#include "cli/capture_options.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/selftest.h"
#include "cli/terminal_text.h"
#include "encoders/ffmpeg_process.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/mp4_writer.h"
#include "engine/capture/monitors.h"
#include "engine/capture/screen_capture.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session.h"
#include "engine/session/session_platform.h"
#include "engine/sound/audio_source.h"
#include "replay/sealer.h"
#include "replay/segment_file.h"
#include "updates/crypto.h"
#include "updates/public_key.h"

namespace zelk::cli {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<SelftestLine>;

// The sound devices hand out their first packet up to about two seconds
// after the start (Wine 10's loopback: 0.7–1.8 s).
constexpr std::int64_t kFirstPacketWait = 30'000'000;
// The NVENC test's limit, as for the settings menu's test.
constexpr int kNvencTestMilliseconds = 10'000;
// How long the sound line listens after the first packet for the level.
constexpr std::int64_t kLevelWindow = 2'500'000;
// The mixer keeps packets contiguous when their time stamps stray this
// little; beyond, a packet is placed by its stamp (overlapping or leaving a gap).
constexpr std::int64_t kContiguousStray = 25'000;
// The MP4 test file: one second of a small frame with sound.
constexpr std::int32_t kMp4Width = 640;
constexpr std::int32_t kMp4Height = 360;
// The rate doubles as the number of frames written: probeMp4 loops n from 0 to kMp4Fps - 1, so a
// changed rate still gives one second of video.
constexpr std::int32_t kMp4Fps = 30;

// AES-256-GCM, test case 15 of McGrew and Viega's GCM paper (96-bit IV, no
// associated data).
constexpr const char* kGcmKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
// 24 digits make 12 bytes. probeGcm copies the key and this nonce into fixed-size arrays with
// std::copy, which checks no bounds, so neither constant may grow past its array.
constexpr const char* kGcmNonce = "cafebabefacedbaddecaf888";
constexpr const char* kGcmPlain =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr const char* kGcmSealed =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
    "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";
// 32 digits make 16 bytes. The comparison in probeGcm runs over the length of Tag and reads as
// many bytes from here, so this constant must not be shorter than a Tag.
constexpr const char* kGcmTag = "b094dac5d93471bdec1a502270e3cc6c";

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr const char* kSha256OfAbc =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A 3072-bit RSA test key made for this check alone (its private half was
// thrown away) and its PKCS#1 v1.5 SHA-256 signature of kSignedText.
constexpr const char* kSignedText = "Zelk selftest\n";
constexpr const char* kTestModulus =
    "906a3011b363e6edfe024322885fa815f4efd3de94d38d58d7aa6a483c16840d"
    "6b1fb53bd634151504a1b98d3c7c5b78e87a53c24ab40d0c8048aec28e227156"
    "dda737ab665b1df2fb278e3824fc1862d18b23533f37aa2e72078ee693e9071d"
    "4a5f45d36569b23184318efc1ce5418175142cbcd4b5777c80271a3fd7d5e224"
    "56dfac5c0d8e650e35b6b01a6fcb6b0f9220d66170a4de0a27f59e88f8b3797a"
    "90b650db1cc24f2ba96a133ef65cdde5bcbd83124cc5e007b953eb2eb3eeba73"
    "3d0e6c88a4b42a5269cb5508f2a61a0f0aba0f67fae97863809f6276478d1012"
    "6e36281c5089a7ef3082d26fabeb1a6a3e48323a07d86c1c620d644b24221fed"
    "def5cc75d164dafb7021d3f76878e26e225077a3f69466e5504944d8255a3e07"
    "66a36e9d96231579556d40a94177a58798bb8cbf356d964e03c91663ce126f34"
    "8f222eabab6b6b2e0e0bfa03bd920c96628a5934784b4981da94615f0bbd691f"
    "20fa04a8700cc268ba1d96a0f0b3cfcff01d371b2e758e7b3eb8ccab0d4f94db";
constexpr const char* kTestExponent = "010001";
constexpr const char* kTestSignature =
    "28cec9ed6e1c2bb3c987104efec5b4b6175e39fc4d123059d8b336851e01f7c2"
    "154d7009b8a94946fc798c5f263c810e4b81961aeae4135d55734aaec76e8c61"
    "ab188c171f960f6860842028d0487fcf5c124477867646bea2431e2c90ce9c3e"
    "98d0a833b86036abbb35c8daf5a81d8dd10f7020085e764a5e307901faf4c722"
    "d503da96a3042dc2c10c610ae6ab4a2ad7bf3fdb24344a349a8dd95ba6eee5ca"
    "69307541be8c79ed22905c4b1d9033aaec5f2c68392941c88a809166bd70c040"
    "a455dbcc396266af2e0be6c9f5f6e05907ac1a7e5379a2c9f3113da8e060c64f"
    "592968eaa4a6ed16adab331524d2753d18784c032d42afc698e8ce1424b1b7a0"
    "2adb1d4e4af78443b5ffe76d32ba65e8f2b55e8be88e7449ee6c8aeaeb6c2b94"
    "c16aab974c518d44cc58756ff05ac718ec2b58eacc24db8fb9669b22999ebfc0"
    "104361c0d6ca25bd2d92ed0e9e4d7f3149e6885685ec87e479611418fa03d4d5"
    "4d67b0722b9aa4a629bb1f29f37167ae9a5b4a87ac335d78d9a5861307a3b348";

// Takes two digits at a time, so "0aff" gives the bytes 10 and 255. An empty string gives no
// bytes, and an odd last digit is dropped because the loop needs both characters of a pair.
Bytes fromHex(const char* hex) {
    Bytes bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        // strtoul reads up to the first character that is no digit, so the pair needs its own
        // terminator; without it the call would run on into the following digits.
        const char pair[3] = {p[0], p[1], 0};
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

std::wstring number(double value, int decimals) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%.*f", decimals, value);
    return text;
}

// The conversion to double comes before the division so that the fraction survives: with ten
// million ticks to the second, 2,500,000 becomes "0.25 с".
std::wstring seconds(std::int64_t ticks) {
    return number(static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond), 2) + L" с";
}

// Runs one probe; a Failure (or anything else thrown) becomes the path's
// failed line, so that one broken path never hides the others.
void runProbe(Lines& lines, const std::wstring& name, const std::function<void(Lines&)>& probe) {
    try {
        // Lines the probe pushed before it threw stay in the report, and the failed line follows
        // them. A probe that throws therefore should not have pushed an ok line for the same step
        // already.
        probe(lines);
    } catch (const Failure& failure) {
        lines.push_back(failedLine(name, failure.message));
    } catch (const std::exception& error) {
        lines.push_back(failedLine(name, fromUtf8(error.what())));
    }
}

// The mean colour of a frame as "R, G, B".
std::wstring meanColour(const FrameBuffer& picture) {
    const FrameBuffer frame = wholeFrame(picture);
    const std::int32_t bytes = frame.bytesPerPixel();
    // The sums are 64 bits wide because 32 bits could overflow at 255 per pixel beyond about 16.8
    // million pixels, which a large desktop can reach.
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += row[x * bytes + c];
            }
        }
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(frame.width) * frame.height;
    // A frame without pixels gives a dash instead of a division by zero.
    if (pixels == 0) {
        return L"—";
    }
    // The bytes of a pixel lie in the order blue, green, red, so the sums are read backwards to
    // print red first.
    return std::to_wstring(sum[2] / pixels) + L", " + std::to_wstring(sum[1] / pixels) + L", " +
           std::to_wstring(sum[0] / pixels);
}

// Clears the lowest bit of both sides, rounding odd sizes down: 1367×768 becomes 1366×768, and
// even sizes stay as they are.
OutputSize evenSize(const Rect& rect) {
    return {rect.width() & ~1, rect.height() & ~1};
}

void probeCapture(Lines& lines, const std::vector<MonitorInfo>& monitors) {
    const std::wstring name = L"захват " + screenCopyName();
    // The list is also empty when the monitor probe threw before filling it. The check has to
    // precede front(), which is undefined on an empty vector.
    if (monitors.empty()) {
        lines.push_back(failedLine(name, L"экранов нет"));
        return;
    }
    const Rect& rect = monitors.front().rect;
    // Compatible capture: the screen copy itself, whatever duplication does.
    std::unique_ptr<ScreenCapture> capture = createScreenCapture(rect, evenSize(rect), true);
    capture->captureFrame(true, false);
    const FrameBuffer frame = capture->frame();
    lines.push_back(okLine(
        name, L"кадр " + std::to_wstring(frame.width) + L"×" + std::to_wstring(frame.height) +
                  L" с экрана 0 (с указателем), средний цвет RGB " + meanColour(frame)));
}

// A frame with some detail, so that the JPEG quality shows in the size.
FrameStorage testPattern(std::int32_t width, std::int32_t height) {
    FrameStorage storage(width, height);
    const FrameBuffer frame = storage.view();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so the gradients wrap round and make sharp edges:
            // at x = 40, y = 0 the value 280 is stored as 24. The negative values of the third
            // formula wrap as well, -1 becoming 255. Three bytes per pixel are assumed throughout.
            row[x * 3] = static_cast<std::uint8_t>(x * 7 + y * 3);
            row[x * 3 + 1] = static_cast<std::uint8_t>((x ^ y) * 5);
            row[x * 3 + 2] = static_cast<std::uint8_t>(y * 11 - x);
        }
    }
    return storage;
}

void probeJpeg(Lines& lines) {
    FrameStorage storage = testPattern(320, 240);
    // Encodes the same picture at two qualities and compares the sizes, which shows whether the
    // encoder heeds the setting. Equal sizes still give an ok line; just its wording changes.
    const std::size_t high = encodeJpeg(storage.view(), kJpegQualityRecording).size();
    const std::size_t low = encodeJpeg(storage.view(), 30).size();
    lines.push_back(okLine(L"JPEG", jpegEncoderName() + L", 320×240: качество " +
                                        std::to_wstring(kJpegQualityRecording) + L" → " +
                                        std::to_wstring(high) + L" байт, качество 30 → " +
                                        std::to_wstring(low) + L" байт; качество " +
                                        (high != low ? L"меняет размер" : L"не меняет размер")));
}

// The clock reading in the name keeps the files of separate runs apart.
std::wstring scratchName(const wchar_t* suffix) {
    return L"Zelk-selftest-" + std::to_wstring(clockNow()) + suffix;
}

// The diagnostics log: where it is, and that a line reaches it.
void probeLog(Lines& lines) {
    const std::wstring folder = diagnosticsLogFolder();
    if (folder.empty()) {
        lines.push_back(failedLine(L"журнал", L"нет папки для журнала"));
        return;
    }
    const std::wstring name = logFileName(localTimeNow());
    std::unique_ptr<LogFolder> files = openLogFolder(folder);
    // The size is taken on both sides of logEvent, and growth alone counts as proof of writing.
    // This relies on the line having reached the file by the time logEvent returns; a line still
    // held in a buffer would be reported as not written.
    const std::uint64_t before = files->size(name);
    logEvent("selftest", {});
    const std::uint64_t after = files->size(name);
    if (after <= before) {
        lines.push_back(failedLine(L"журнал", L"строка не записана", folder));
        return;
    }
    lines.push_back(okLine(L"журнал", folder + L" (сегодня " + name + L": " +
                                          std::to_wstring(after) + L" байт; хранится 7 дней)"));
}

// Writes a short film the way a recording is written: open, video samples, sound blocks, finalize,
// then verification of the file on disk. The file is deleted on success, on failed verification
// and on an exception alike. The writer, the facts and the verdict are declared outside the try
// block because the code after it needs them.
void probeMp4(Lines& lines) {
    const std::wstring path = temporaryFolder() + pathSeparator() + scratchName(L".partial.mp4");
    FileSystem& files = platformFileSystem();
    std::unique_ptr<Mp4Writer> writer = createMp4Writer();
    Session session;
    std::wstring facts;
    bool verified = false;
    try {
        openMp4Writer(*writer, path, kMp4Width, kMp4Height, kMp4Fps, true, true,
                      {session.mp4EncoderStarted, session.encoder});
        // Read after openMp4Writer, which was handed session.encoder; before that call the value
        // would say nothing about this file's encoder.
        const std::int32_t kind = session.encoder.load();
        facts = L"кодировщик: " + std::wstring(encoderLabel(kind)) + L" (EncoderKind " +
                std::to_wstring(kind) + L")";
        FrameStorage storage = testPattern(kMp4Width, kMp4Height);
        for (std::int64_t n = 0; n < kMp4Fps; ++n) {
            // Each duration is the difference between two converted frame numbers, so the samples
            // meet exactly and rounding does not add up. At ten million ticks a second, a constant
            // duration of 333,333 would leave 30 frames 10 ticks short of the second.
            const std::int64_t time = framesToTicks(n, kMp4Fps);
            writeVideoSample(*writer, storage.view(), time, framesToTicks(n + 1, kMp4Fps) - time);
        }
        MixBuffer mix;
        for (std::int64_t written = 0; written < mixRate;) {
            // The last block is cut to what remains of the second. At a rate of 48,000, for
            // example, 46 blocks of 1024 frames are followed by one of 896.
            const std::int64_t count = std::min<std::int64_t>(1024, mixRate - written);
            const std::int64_t time = framesToTicks(written, mixRate);
            writeAudioBlock(*writer, time, framesToTicks(written + count, mixRate) - time,
                            static_cast<std::int32_t>(count), mix, nullptr);
            written += count;
        }
        finalizeMp4(*writer);
        verified = verifySaved(path, files);
    } catch (...) {
        // The writer is released and destroyed before the deletion, so that it no longer holds the
        // file. The rethrow leaves it to runProbe to report the failure.
        releaseMp4Writer(*writer);
        writer.reset();
        files.deleteFile(path);
        throw;
    }
    // As in the catch block, the writer goes first and the file second.
    writer.reset();
    files.deleteFile(path);
    facts += L", файл 1 с " + std::to_wstring(kMp4Width) + L"×" + std::to_wstring(kMp4Height) +
             L" со звуком записан и удалён";
    if (verified) {
        lines.push_back(okLine(L"MP4", facts + L", проверка moov/mdat пройдена"));
    } else {
        lines.push_back(failedLine(L"MP4", L"файл не прошёл проверку moov/mdat", facts));
    }
}

std::wstring describeFormat(const SampleFormat& format) {
    return std::to_wstring(format.rate) + L" Гц, " + std::to_wstring(format.channels) + L" кан., " +
           (format.isFloat ? L"float " : L"целые ") + std::to_wstring(format.bytesPerSample * 8) +
           L" бит";
}

// The largest magnitude among the packet's samples, on the 0…1 scale the
// mixer uses (an integer sample's bytes are the top bytes of an int32).
double packetPeak(const AudioPacket& packet, const SampleFormat& format) {
    // Must come before the loop, which dereferences data. A packet flagged silent counts as zero
    // whatever its buffer holds.
    if (packet.data == nullptr || packet.silent) {
        return 0;
    }
    const std::int64_t samples = packet.frames * format.channels;
    double peak = 0;
    for (std::int64_t i = 0; i < samples; ++i) {
        const std::uint8_t* at = packet.data + i * format.bytesPerSample;
        double value = 0;
        if (format.isFloat) {
            float sample = 0;
            // The sample is copied out because the device's buffer need not be aligned for a
            // float.
            std::memcpy(&sample, at, sizeof sample);
            value = sample;
        } else {
            std::uint32_t bits = 0;
            for (int b = 0; b < format.bytesPerSample; ++b) {
                // Puts the little-endian bytes at the top of the word, which keeps the sign and
                // gives one scale for all integer widths. A 16-bit 0x4000 is stored as 00 40, is
                // shifted by 16 and 24 to 0x40000000, and divides to 0.5; the lowest value,
                // 0x8000, gives -1.
                bits |= static_cast<std::uint32_t>(at[b]) << (8 * (4 - format.bytesPerSample + b));
            }
            value = static_cast<std::int32_t>(bits) / 2147483648.0;
        }
        peak = std::max(peak, value < 0 ? -value : value);
    }
    return peak;
}

// Full scale is 0 dB and a peak of 0.5 gives -6.0 dB. Zero is taken out first, as its logarithm is
// minus infinity.
std::wstring decibels(double peak) {
    return peak > 0 ? number(20 * std::log10(peak), 1) + L" дБ" : L"тишина";
}

// Opens and starts a source, waits for its first packet, then listens for kLevelWindow while
// measuring the peak and the gaps between packets. No packet at all is a failed line; a silent
// source is still ok. The source is closed on each way out, including exceptions.
void probeSound(Lines& lines, bool loopback) {
    const std::wstring name = loopback ? L"звук компьютера" : L"микрофон";
    std::unique_ptr<AudioSource> source = openSource(loopback);
    const std::wstring format = describeFormat(source->format);
    try {
        startSource(*source);
        // Taken after startSource, so the reported wait leaves out the time spent opening and
        // starting the device.
        const std::int64_t started = clockNow();
        PreciseSleep sleep;
        AudioPacket packet;
        bool got = false;
        // The stream is asked before the clock is checked, so a packet that is ready when the
        // limit runs out is still accepted.
        while (!(got = source->stream->nextPacket(packet)) &&
               clockNow() - started < kFirstPacketWait) {
            sleep.sleepMilliseconds(5);
        }
        if (!got) {
            closeSource(source);
            lines.push_back(failedLine(name, L"ни одного пакета за " + seconds(kFirstPacketWait),
                                       L"формат " + format));
            return;
        }
        const std::int64_t waited = clockNow() - started;
        const std::int64_t frames = packet.frames;
        const bool silent = packet.silent || packet.data == nullptr;
        // The level of what plays: the peak over a quarter of a second of packets.
        // The level of what plays, and how far the packets' time stamps stray
        // from following one another without gap or overlap.
        double peak = packetPeak(packet, source->format);
        std::int64_t packets = 1;
        std::int64_t worstStray = 0;
        int early = 0;
        int late = 0;
        // A format with no rate must not bring a zero into the tick conversion, so 1 stands in for
        // it.
        const std::int32_t rate = source->format.rate > 0 ? source->format.rate : 1;
        // Where the next packet should begin if it follows without a gap. It is computed before
        // releasePacket, since the packet's contents belong to the stream again afterwards.
        std::int64_t expected = packet.time + framesToTicks(packet.frames, rate);
        source->stream->releasePacket(packet);
        for (const std::int64_t from = clockNow(); clockNow() - from < kLevelWindow;) {
            if (source->stream->nextPacket(packet)) {
                peak = std::max(peak, packetPeak(packet, source->format));
                // Negative means the packet overlaps the one before it, positive means a gap. With
                // 1,000,000 expected, a stamp of 1,030,000 strays by 30,000 and counts as late;
                // one of 980,000 stays within the tolerance and shows up just in worstStray.
                const std::int64_t stray = packet.time - expected;
                worstStray = std::max(worstStray, stray < 0 ? -stray : stray);
                early += stray < -kContiguousStray;
                late += stray > kContiguousStray;
                // Continues from the packet's own stamp, not from the old expectation, so a single
                // jump is counted once and not again for each packet after it.
                expected = packet.time + framesToTicks(packet.frames, rate);
                ++packets;
                source->stream->releasePacket(packet);
            } else {
                // Sleeps when nothing is waiting, so packets that have piled up are read without
                // delay.
                sleep.sleepMilliseconds(5);
            }
        }
        closeSource(source);
        lines.push_back(okLine(
            name, L"формат " + format + L"; первый пакет через " + seconds(waited) + L": " +
                      std::to_wstring(frames) + L" кадров" + (silent ? L", помечен тишиной" : L"") +
                      L"; за " + seconds(kLevelWindow) + L": " + std::to_wstring(packets) +
                      L" пакетов, пик " + decibels(peak) +
                      L"; метки времени дальше 2,5 мс от стыка: раньше " + std::to_wstring(early) +
                      L", позже " + std::to_wstring(late) + L", наибольшее отклонение " +
                      number(static_cast<double>(worstStray) / kTicksPerMillisecond, 1) + L" мс"));
    } catch (...) {
        closeSource(source);
        throw;
    }
}

void probeGcm(Lines& lines) {
    std::array<std::uint8_t, kKeyBytes> key{};
    const Bytes keyBytes = fromHex(kGcmKey);
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    Nonce nonce{};
    const Bytes nonceBytes = fromHex(kGcmNonce);
    std::copy(nonceBytes.begin(), nonceBytes.end(), nonce.begin());
    const Bytes plain = fromHex(kGcmPlain);
    std::unique_ptr<Sealer> sealer = makeSealerForKey(key);
    // The cipher text is as long as the plain text, because the tag is returned separately.
    Bytes sealed(plain.size());
    Tag tag{};
    const std::wstring name = L"AES-256-GCM";
    const std::wstring provider = cryptoProviderName();
    if (!sealer->seal(nonce, plain.data(), plain.size(), sealed.data(), tag)) {
        lines.push_back(failedLine(name, L"шифрование не удалось", provider));
        return;
    }
    const Bytes wantTag = fromHex(kGcmTag);
    // Both the cipher text and the tag must match: a wrong tag next to right cipher text would
    // still make the data unreadable for another implementation.
    if (sealed != fromHex(kGcmSealed) || !std::equal(tag.begin(), tag.end(), wantTag.begin())) {
        lines.push_back(failedLine(name, L"шифр не совпал с известным вектором", provider));
        return;
    }
    // open decrypts in place, so each attempt works on a copy and sealed stays intact for the next
    // one.
    Bytes opened = sealed;
    const bool opens = sealer->open(nonce, opened.data(), opened.size(), tag) && opened == plain;
    Bytes tampered = sealed;
    // One flipped bit is enough: the tag covers the whole cipher text, so open has to refuse it.
    tampered[0] ^= 1;
    const bool refuses = !sealer->open(nonce, tampered.data(), tampered.size(), tag);
    if (!opens || !refuses) {
        lines.push_back(failedLine(
            name, opens ? L"изменённый шифр принят" : L"расшифровка не удалась", provider));
        return;
    }
    lines.push_back(
        okLine(name, provider + L", известный вектор совпал, изменённый шифр отвергнут"));
}

void probeSha256(Lines& lines) {
    updates::Digest digest{};
    const std::uint8_t abc[3] = {'a', 'b', 'c'};
    const std::uint32_t status = updates::sha256Status(abc, 3, digest);
    // A nonzero status means the provider could not hash at all and is shown as a code; a wrong
    // digest is reported separately below.
    if (status != 0) {
        lines.push_back(failedLine(L"SHA-256", hexCode(status), cryptoProviderName()));
        return;
    }
    if (Bytes(digest.begin(), digest.end()) != fromHex(kSha256OfAbc)) {
        lines.push_back(
            failedLine(L"SHA-256", L"хеш «abc» не совпал с известным", cryptoProviderName()));
        return;
    }
    lines.push_back(okLine(L"SHA-256", cryptoProviderName() + L", хеш «abc» совпал"));
}

// The signature check of the update code, on a key and signature of its own.
std::uint32_t signatureStatusOf(const updates::PublicKeyBlob& key, const Bytes& message,
                                const Bytes& signatureBytes) {
    updates::Digest hash{};
    if (const std::uint32_t status = updates::sha256Status(message.data(), message.size(), hash)) {
        return status;
    }
    updates::Signature signature{};
    // The signature goes into an array of fixed size through an unchecked copy, so a different
    // length is turned away first. As with the other statuses, zero means success.
    if (signatureBytes.size() != signature.size()) {
        return updates::kStatusInvalidParameter;
    }
    std::copy(signatureBytes.begin(), signatureBytes.end(), signature.begin());
    return updates::signatureStatus(key, hash, signature);
}

void probeRsa(Lines& lines) {
    const Bytes modulus = fromHex(kTestModulus);
    const std::optional<updates::PublicKeyBlob> key =
        updates::publicKeyBlob({fromHex(kTestExponent), modulus});
    // The length stops before the terminating zero but includes the newline, 14 bytes in all; the
    // signature holds for exactly these bytes.
    const Bytes message(kSignedText, kSignedText + std::char_traits<char>::length(kSignedText));
    Bytes signature = fromHex(kTestSignature);
    const std::wstring facts = cryptoProviderName() + L", PKCS#1 v1.5 с SHA-256, ключ " +
                               std::to_wstring(modulus.size() * 8) + L" бит";
    // If no key could be built, the status is set to an error, and the return below then keeps the
    // later *key from touching an empty optional.
    const std::uint32_t good =
        key ? signatureStatusOf(*key, message, signature) : updates::kStatusInvalidParameter;
    if (good != 0) {
        lines.push_back(
            failedLine(L"RSA", L"верная подпись отвергнута (" + hexCode(good) + L")", facts));
        return;
    }
    // Changes one bit in the middle, at byte 192 of 384. The length stays right, so the refusal
    // comes from the verification and not from the size check.
    signature[signature.size() / 2] ^= 0x40;
    const std::uint32_t bad = signatureStatusOf(*key, message, signature);
    if (bad == 0) {
        lines.push_back(failedLine(L"RSA", L"испорченная подпись принята", facts));
        return;
    }
    lines.push_back(okLine(L"RSA", facts + L": верная подпись принята, испорченная отвергнута (" +
                                       hexCode(bad) + L")"));
}

void probeTempFolder(Lines& lines) {
    SelftestLine line = tempFolderLine();
    // The segment file is tried just when the folder itself passed. If create throws, the line has
    // not been pushed yet, so the report shows the failure without an ok line beside it.
    if (line.outcome == kSelftestOk) {
        // The replay buffer's own segment file: created, then closed, which
        // deletes it.
        platformSegmentFiles().create().reset();
        line.facts += L"; файл буфера повтора создан и удалён";
    }
    lines.push_back(line);
}

// A path given by the user is taken as it is, without a search of PATH. The early returns push a
// line for the NVENC test too, so the reader sees that it was not run.
void probeFfmpeg(Lines& lines, const std::wstring& given) {
    const std::wstring path = given.empty() ? findFfmpegOnPath() : given;
    if (path.empty()) {
        lines.push_back(failedLine(L"ffmpeg", L"не найден в PATH (укажите --ffmpeg ПУТЬ)"));
        lines.push_back(absentLine(L"тест NVENC", L"без ffmpeg не проводился"));
        return;
    }
    const std::wstring where = (given.empty() ? L"найден в PATH: " : L"указан: ") + path;
    FfmpegProcess process;
    if (!process.launch(path, nvencTestArguments())) {
        process.stop(0);
        lines.push_back(failedLine(L"ffmpeg", L"не запускается", where));
        lines.push_back(absentLine(L"тест NVENC", L"ffmpeg не запустился"));
        return;
    }
    // A successful launch settles this line; whether the encoder works is judged separately below.
    lines.push_back(okLine(L"ffmpeg", where));
    const std::int64_t started = clockNow();
    // The test frame comes from ffmpeg itself: the input is closed at once.
    const bool passed = process.stop(kNvencTestMilliseconds);
    const std::wstring facts = L"h264_nvenc, один кадр 640×360, " + seconds(clockNow() - started);
    if (passed) {
        lines.push_back(okLine(L"тест NVENC", facts));
    } else {
        lines.push_back(
            failedLine(L"тест NVENC", L"не пройден (ненулевой код выхода или больше 10 с)", facts));
    }
}

}  // namespace

// Pads to eight digits, so 5 becomes "0x00000005"; that is ten characters and a terminator, within
// the 16 of the buffer.
std::wstring hexCode(std::uint32_t code) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(code));
    return text;
}

// Counts decimal gigabytes of 10^9 bytes: 16,000,000,000 gives "16.0 ГБ".
std::wstring gigabytes(unsigned long long bytes) {
    return number(static_cast<double>(bytes) / 1e9, 1) + L" ГБ";
}

// The size comes first, then the top left corner, as in "1920×1080 в (1920, 0)" for a screen to
// the right of another.
std::wstring describeRect(const Rect& rect) {
    return std::to_wstring(rect.width()) + L"×" + std::to_wstring(rect.height()) + L" в (" +
           std::to_wstring(rect.left) + L", " + std::to_wstring(rect.top) + L")";
}

int selftestCommand(const std::vector<std::wstring>& args) {
    std::wstring ffmpeg;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--ffmpeg") {
            // The path must follow as its own argument and may not be empty, since an empty string
            // later means "search PATH". If the option is repeated, the last path wins. Errors
            // return here, before any probe has run.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return usageError(L"После --ffmpeg нужен путь к программе ffmpeg.");
            }
            ffmpeg = args[++i];
        } else {
            return usageError(L"Неизвестный параметр команды selftest: " +
                              quotedForTerminal(args[i]));
        }
    }

    SessionPlatform& platform = defaultSessionPlatform();
    // A negative result means failure. It is remembered because uninitializeApartment may balance
    // just a successful initialization.
    const bool apartment = platform.initializeApartment() >= 0;
    Lines lines;
    std::vector<MonitorInfo> monitors;
    runProbe(lines, L"экраны", [&](Lines& out) {
        // Assigned to the outer variable, which later probes capture by reference. If listMonitors
        // throws, the list stays empty and the capture probe reports that there are no screens.
        monitors = listMonitors();
        std::wstring facts;
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            facts += (i ? L"; " : L"") + std::to_wstring(i) + L": " + monitors[i].deviceName +
                     L" " + describeRect(monitors[i].rect);
        }
        if (monitors.empty()) {
            const std::wstring reason = missingMonitorsReason();
            out.push_back(failedLine(
                L"экраны", L"ни одного экрана" + (reason.empty() ? L"" : L": " + reason)));
        } else {
            out.push_back(okLine(L"экраны", facts));
        }
    });
    runProbe(lines, L"дублирование", [&](Lines& out) {
        for (SelftestLine& line : duplicationLines(monitors)) {
            out.push_back(std::move(line));
        }
    });
    runProbe(lines, L"захват " + screenCopyName(),
             [&](Lines& out) { probeCapture(out, monitors); });
    runProbe(lines, L"указатель", [](Lines& out) { out.push_back(cursorLine()); });
    runProbe(lines, L"JPEG", probeJpeg);
    runProbe(lines, L"MP4", probeMp4);
    runProbe(lines, L"звук компьютера", [](Lines& out) { probeSound(out, true); });
    runProbe(lines, L"микрофон", [](Lines& out) { probeSound(out, false); });
    runProbe(lines, L"трассировка кадров", [](Lines& out) { out.push_back(presentTraceLine()); });
    runProbe(lines, L"исключение из захвата",
             [](Lines& out) { out.push_back(displayAffinityLine()); });
    runProbe(lines, L"AES-256-GCM", probeGcm);
    runProbe(lines, L"SHA-256", probeSha256);
    runProbe(lines, L"RSA", probeRsa);
    runProbe(lines, L"временная папка", probeTempFolder);
    runProbe(lines, L"настройки", [](Lines& out) {
        for (SelftestLine& line : settingsLines()) {
            out.push_back(std::move(line));
        }
    });
    runProbe(lines, L"ffmpeg", [&](Lines& out) { probeFfmpeg(out, ffmpeg); });
    runProbe(lines, L"журнал", probeLog);
    if (apartment) {
        platform.uninitializeApartment();
    }
    for (const SelftestLine& line : lines) {
        printOut(formatSelftestLine(line));
    }
    // The report is the result: paths that fail are part of it.
    return kExitOk;
}

}  // namespace zelk::cli
