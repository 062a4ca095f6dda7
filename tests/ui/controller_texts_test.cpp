/*
 * Pins the exact Russian wording of the recorder's titles, state lines, notices and update
 * question. The functions get plain values and return strings, so no window or recording is
 * needed. Rates are written with a decimal comma and sizes with a decimal point, and the expected
 * strings hold both forms.
 */
#include <gtest/gtest.h>

#include "ui/controller_texts.h"

namespace zelk {
namespace {

TEST(ControllerTexts, ElapsedTime) {
    EXPECT_EQ(formatElapsed(0), L"00:00:00");
    EXPECT_EQ(formatElapsed(59), L"00:00:59");
    EXPECT_EQ(formatElapsed(3661), L"01:01:01");
    // Hours are not wrapped into days: 360000 / 3600 = 100, and the field grows to three digits.
    EXPECT_EQ(formatElapsed(360000), L"100:00:00");
}

TEST(ControllerTexts, RatesAndSizes) {
    // The rate of 8 stands for 7.5 frames per second and is the one shown with a fraction here.
    EXPECT_EQ(rateText(8), L"7,5 к/с");
    EXPECT_EQ(rateText(15), L"15 к/с");
    EXPECT_EQ(rateText(30), L"30 к/с");
    // Zero bytes give a dash. Below 100,000 the kilobytes are cut, not rounded, so 99,999 is 99.
    // The unit is picked from the bytes before rounding, which is why 999,999,999 reads 1000.0 МБ
    // and not 1.00 ГБ.
    const struct {
        std::uint64_t bytes;
        const wchar_t* text;
    } sizes[] = {
        {0, L"— МБ"},
        {999, L"0 КБ"},
        {99'999, L"99 КБ"},
        {100'000, L"0.1 МБ"},
        {12'345'678, L"12.3 МБ"},
        {999'999'999, L"1000.0 МБ"},
        {1'000'000'000, L"1.00 ГБ"},
        {12'345'678'901, L"12.35 ГБ"},
    };
    for (const auto& size : sizes) {
        EXPECT_EQ(sizeText(size.bytes), size.text) << size.bytes;
    }
}

TEST(ControllerTexts, TitlesByState) {
    StateTextInputs idle;
    // The idle title leaves out the elapsed time, even when 12 seconds are passed.
    EXPECT_EQ(windowTitle(idle, 12), L"Зелк  —  Запись экрана");
    StateTextInputs starting{AppState::Starting};
    EXPECT_EQ(windowTitle(starting, 0), L"Подготовка…   00:00:00  —  Зелк");
    StateTextInputs stopping{AppState::Stopping};
    EXPECT_EQ(windowTitle(stopping, 75), L"Сохранение…   00:01:15  —  Зелк");
    EXPECT_EQ(statisticsLine(5, 1, 15, 2'500'000),
              L"●  00:00:05  ·  MJPEG · CPU  ·  15 к/с  ·  2.5 МБ  —  Зелк");
    // An encoder number of 0, or one without a name such as 9 below, is shown as preparation.
    EXPECT_EQ(statisticsLine(3600, 0, 8, 0),
              L"●  01:00:00  ·  Подготовка  ·  7,5 к/с  ·  — МБ  —  Зелк");
    EXPECT_EQ(statisticsLine(1, 9, 30, 1),
              L"●  00:00:01  ·  Подготовка  ·  30 к/с  ·  0 КБ  —  Зелк");
}

TEST(ControllerTexts, StateLine) {
    EXPECT_EQ(stateText({AppState::Idle, false, false}), L"Готов к записи");
    EXPECT_EQ(stateText({AppState::Idle, false, true}), L"Запись сохранена");
    // Waiting for a game window outranks the saved recording, and a running recording outranks
    // both.
    EXPECT_EQ(stateText({AppState::Idle, true, true}), L"Жду окно игры");
    EXPECT_EQ(stateText({AppState::Recording, true, true}), L"Идёт запись");
}

TEST(ControllerTexts, SavedNotice) {
    const std::wstring path = L"C:\\Видео\\Зелк\\2026-12-18\\Зелк 2026-12-18 20-01-02.mp4";
    EXPECT_EQ(savedNoticeText(65, path, CopyOutcome::NotAsked),
              L"00:01:05   ·   Зелк 2026-12-18 20-01-02.mp4");
    // Once a copy was asked for, its outcome replaces the duration and the file name.
    EXPECT_EQ(savedNoticeText(65, path, CopyOutcome::Copied), L"Файл скопирован  ·  Ctrl + V");
    EXPECT_EQ(savedNoticeText(65, path, CopyOutcome::Failed), L"Не удалось скопировать файл");
    // A path without a backslash is returned whole.
    EXPECT_EQ(fileNameOf(L"plain.avi"), L"plain.avi");
    EXPECT_EQ(replayNoticeText(L"C:\\Зелк\\Повтор 20-01-02.avi", CopyOutcome::NotAsked),
              L"Повтор 20-01-02.avi");
    EXPECT_EQ(replayNoticeText(L"C:\\x.avi", CopyOutcome::Copied), L"Файл скопирован  ·  Ctrl + V");
}

TEST(ControllerTexts, UpdateQuestion) {
    EXPECT_EQ(updateQuestion(L"1.23"),
              L"Установить «Зелк» 1.23?\n\nПрограмма скачает обновление, проверит его подпись и "
              L"перезапустится. Записи и настройки сохранятся.");
}

}  // namespace
}  // namespace zelk
