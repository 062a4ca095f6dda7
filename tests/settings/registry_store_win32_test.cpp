/*
 * Runs the settings code against the real registry and the hotkeys against a real file. The
 * fixture gives each test a store on a key under HKEY_CURRENT_USER and deletes that key
 * afterwards, so every test starts without values. The hotkeys test needs no registry and uses a
 * temporary folder instead.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "settings/hotkeys_file.h"
#include "settings/registry_store_win32.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// A key of its own per test process, removed afterwards.
class RegistryStoreTest : public ::testing::Test {
protected:
    // Must stay declared before store, which is initialised from it. The process id keeps test
    // processes that run at the same time apart.
    std::wstring subkey = L"Software\\ZelkTest-" + std::to_wstring(GetCurrentProcessId());
    RegistryStore store{subkey};
    // Runs even when an ASSERT has ended the test early, so the key is deleted then too.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str()); }
};

TEST_F(RegistryStoreTest, RoundTripsDwordsAndStrings) {
    EXPECT_FALSE(store.readDword(L"Quality"));
    EXPECT_FALSE(store.readString(L"Videos", kPathUnits));
    ASSERT_TRUE(store.writeDword(L"Quality", 3));
    ASSERT_TRUE(store.writeString(L"Videos", L"C:\\Видео\\Зелк"));
    EXPECT_EQ(store.readDword(L"Quality"), 3u);
    EXPECT_EQ(store.readString(L"Videos", kPathUnits), L"C:\\Видео\\Зелк");
    ASSERT_TRUE(store.writeString(L"Empty", L""));
    EXPECT_EQ(store.readString(L"Empty", kPathUnits), L"");
}

TEST_F(RegistryStoreTest, WrongTypesAndLongStringsGiveTheDefault) {
    // Text that looks like a number must not be converted: a parsed "0" would turn the sound off,
    // while the default is 1.
    ASSERT_TRUE(store.writeString(L"Sound", L"0"));
    ASSERT_TRUE(store.writeDword(L"Monitor", 5));
    EXPECT_FALSE(store.readDword(L"Sound"));
    EXPECT_EQ(readSetting(store, L"Sound"), 1u);
    EXPECT_FALSE(store.readString(L"Monitor", kMonitorNameUnits));
    // Replaces the number stored under the same name. The boundary lies between 64 characters,
    // which are refused, and 63, which are read whole.
    ASSERT_TRUE(store.writeString(L"Monitor", std::wstring(64, L'x')));
    EXPECT_FALSE(store.readString(L"Monitor", kMonitorNameUnits));
    ASSERT_TRUE(store.writeString(L"Monitor", std::wstring(63, L'x')));
    EXPECT_EQ(store.readString(L"Monitor", kMonitorNameUnits)->size(), 63u);
}

TEST_F(RegistryStoreTest, SavedSettingsLoadAgain) {
    AppSettings saved;
    // These three differ from the defaults (sound 1, mic 0, quality 0), so a load that read
    // nothing would be noticed.
    saved.sound = false;
    saved.mic = true;
    saved.quality = 2;
    saveSettings(store, saved, true, L"\\\\.\\DISPLAY1");
    DWORD type = 0;
    DWORD size = 0;
    // Asks the registry directly, because a store that wrote and read the same wrong type would
    // still pass a round trip. Without a data buffer the call reports just type and size.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), L"Quality", RRF_RT_ANY, &type,
                           nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 4u);
    AppSettings loaded;
    loadSettings(store, loaded);
    EXPECT_FALSE(loaded.sound);
    EXPECT_TRUE(loaded.mic);
    EXPECT_EQ(loaded.quality, 2);
    EXPECT_EQ(loaded.monitor, L"\\\\.\\DISPLAY1");
}

TEST(HotkeysFile, DefaultsRoundTripAndStartFirst) {
    test::TempFolder folder;
    const std::wstring path = folder.file(kHotkeysFileName);
    // The file does not exist yet, so these are the defaults.
    StoredHotkeys keys = readHotkeysFile(path);
    EXPECT_EQ(keys.start, 220u);
    EXPECT_EQ(keys.stop, 220u);
    // The two values, 632 and 1145, differ, so start and stop exchanged on the way would show.
    ASSERT_TRUE(writeHotkeysFile(path, {2 * 256 + 0x78, 4 * 256 + 0x79}));
    keys = readHotkeysFile(path);
    EXPECT_EQ(keys.start, 2u * 256 + 0x78);
    EXPECT_EQ(keys.stop, 4u * 256 + 0x79);
    // The profile functions may write the file in UTF-16: compare the letters only.
    std::string text;
    for (char c : test::readFile(path)) {
        // In UTF-16 each of these letters is paired with a zero byte; dropping the zeros lets one
        // search serve both encodings.
        if (c != '\0') {
            text += c;
        }
    }
    EXPECT_LT(text.find("Start"), text.find("Stop")) << text;
}

}  // namespace
}  // namespace zelk
