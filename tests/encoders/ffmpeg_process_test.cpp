/*
 * Pins down the text of the ffmpeg command line without starting a process. nvencArguments
 * supplies the list of options, buildCommandLine joins it behind the program path, and
 * quoteArgument decides for a single argument whether and how it is quoted. The expected strings
 * are exact, so a change in the order of options fails here too.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "encoders/ffmpeg_process.h"

namespace zelk {
namespace {

const std::wstring kFfmpeg = L"C:\\Tools\\ffmpeg 7\\bin\\ffmpeg.exe";
const std::wstring kOutput = L"D:\\Видео\\2026-01-05\\Зелк 2026-01-05 12-00-00.partial.mp4";

TEST(FfmpegCommandLine, RecordingEncoderWithSound) {
    EXPECT_EQ(buildCommandLine(kFfmpeg, nvencArguments(kOutput, 8'294'400, true)),
              L"\"C:\\Tools\\ffmpeg 7\\bin\\ffmpeg.exe\" -nostdin -loglevel error -y -f avi "
              L"-probesize 32 -analyzeduration 0 -i pipe:0 -map 0:v:0 -map 0:a:0 -c:a aac "
              L"-b:a 128k -c:v h264_nvenc -preset p3 -tune ll -bf 0 -b:v 8294400 "
              L"-flush_packets 1 -movflags +empty_moov+delay_moov+default_base_moof+skip_trailer "
              L"-frag_duration 1000000 -f mp4 "
              L"\"D:\\Видео\\2026-01-05\\Зелк 2026-01-05 12-00-00.partial.mp4\"");
}

TEST(FfmpegCommandLine, RecordingEncoderWithoutSoundDropsTheAudioStream) {
    // Without sound, -an takes the place of the audio mapping and the AAC options, and the other
    // options keep their order.
    EXPECT_EQ(
        buildCommandLine(kFfmpeg, nvencArguments(L"C:\\r.mp4", 1'200'000, false)),
        L"\"C:\\Tools\\ffmpeg 7\\bin\\ffmpeg.exe\" -nostdin -loglevel error -y -f avi "
        L"-probesize 32 -analyzeduration 0 -i pipe:0 -map 0:v:0 -an -c:v h264_nvenc "
        L"-preset p3 -tune ll -bf 0 -b:v 1200000 -flush_packets 1 "
        L"-movflags +empty_moov+delay_moov+default_base_moof+skip_trailer -frag_duration 1000000 "
        L"-f mp4 \"C:\\r.mp4\"");
}

TEST(FfmpegCommandLine, TestAidSwapsOnlyTheVideoEncoder) {
    std::vector<std::wstring> nvenc = nvencArguments(kOutput, 4'000'000, true);
    std::vector<std::wstring> x264 =
        nvencArguments(kOutput, 4'000'000, true, PipeVideoEncoder::X264);
    // Equal lengths keep the parallel indexing below in range and show that the swap neither adds
    // nor drops an argument.
    ASSERT_EQ(nvenc.size(), x264.size());
    std::vector<std::wstring> changedFrom;
    std::vector<std::wstring> changedTo;
    for (std::size_t i = 0; i < nvenc.size(); ++i) {
        if (nvenc[i] != x264[i]) {
            changedFrom.push_back(nvenc[i]);
            changedTo.push_back(x264[i]);
        }
    }
    EXPECT_EQ(changedFrom, (std::vector<std::wstring>{L"h264_nvenc", L"p3", L"ll"}));
    EXPECT_EQ(changedTo, (std::vector<std::wstring>{L"libx264", L"ultrafast", L"zerolatency"}));
}

struct QuoteCase {
    const char* what;
    std::wstring argument;
    std::wstring quoted;
};

// googletest finds this function through the namespace of its argument, so it has to stay beside
// QuoteCase; a failure then names the case instead of dumping its bytes.
void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.what;
}

class QuoteArgument : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgument, ReadsBackAsOneArgument) {
    EXPECT_EQ(quoteArgument(GetParam().argument), GetParam().quoted);
}

// Backslashes are doubled only where a double quote follows, be it one in the argument or the
// closing one. In the case with one backslash before a quote, three come out: two for the
// backslash and one for the quote. The network path keeps its backslashes as they are. C:\a.mp4 is
// quoted although it has no space, while the colon in pipe:0 does not call for quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteArgument,
    ::testing::Values(QuoteCase{"option", L"-b:v", L"-b:v"},
                      QuoteCase{"pipe", L"pipe:0", L"pipe:0"}, QuoteCase{"empty", L"", L"\"\""},
                      QuoteCase{"path without spaces", L"C:\\a.mp4", L"\"C:\\a.mp4\""},
                      QuoteCase{"space", L"a b", L"\"a b\""},
                      QuoteCase{"tab", L"tab\there", L"\"tab\there\""},
                      // A trailing backslash would otherwise escape the closing quote.
                      QuoteCase{"trailing backslash", L"C:\\out dir\\", L"\"C:\\out dir\\\\\""},
                      QuoteCase{"quote", L"a\"b", L"\"a\\\"b\""},
                      QuoteCase{"backslash before quote", L"a\\\"b", L"\"a\\\\\\\"b\""},
                      QuoteCase{"injected options", L"x\" -f null \"y", L"\"x\\\" -f null \\\"y\""},
                      QuoteCase{"network path", L"\\\\server\\share\\f.mp4",
                                L"\"\\\\server\\share\\f.mp4\""}));

}  // namespace
}  // namespace zelk
