/*
 * Tests how the autostart shortcut is classified, toggled and repaired, without touching a disk or
 * the shell. FakeAutostart keeps files in a map and can be told to fail, to store a different
 * target or to know short and long path forms. Each test arranges that fake, calls
 * readAutostartState, toggleAutostart or enableAutostart, and then checks the answer together with
 * what remains in the map. The save counter shows whether a write was tried at all.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <map>

#include "app/autostart_state.h"

namespace zelk {
namespace {

const std::wstring kShortcut = L"C:\\Startup\\Zelk Recorder.lnk";
const std::wstring kProgram = L"C:\\Program Files\\Zelk\\Zelk.exe";
// The short form of kProgram. The fake does not connect the two until a test fills longForms or
// shortForms.
const std::wstring kShortProgram = L"C:\\PROGRA~1\\Zelk\\Zelk.exe";

// A file system holding shortcuts as their fields, with the short forms and
// failures a test asks for.
class FakeAutostart final : public AutostartSystem {
public:
    struct Entry {
        ShortcutFileKind kind = ShortcutFileKind::File;
        std::optional<ShortcutFields> link;  // nothing: not readable as a link
    };
    std::map<std::wstring, Entry> files;
    // A path without an entry here or in shortForms converts to an empty string, the fake's sign
    // of failure.
    std::map<std::wstring, std::wstring> longForms;
    std::map<std::wstring, std::wstring> shortForms;
    bool saveFails = false;
    bool deleteFails = false;
    bool attributesFail = false;
    // The shell stores another path than given, as when a folder name does not read back.
    std::map<std::wstring, std::wstring> storedAs;
    // Counts attempts, including those that saveFails turns down, so 0 proves that no write was
    // tried.
    int saves = 0;

    ShortcutFileKind fileKind(const std::wstring& path) override {
        // Takes precedence over the map, so a file that is present cannot be examined either.
        if (attributesFail) {
            return ShortcutFileKind::Unexaminable;
        }
        auto it = files.find(path);
        return it == files.end() ? ShortcutFileKind::Missing : it->second.kind;
    }
    std::optional<ShortcutFields> readShortcut(const std::wstring& path) override {
        auto it = files.find(path);
        return it == files.end() ? std::nullopt : it->second.link;
    }
    bool saveShortcut(const std::wstring& path, const ShortcutFields& fields) override {
        ++saves;
        if (saveFails) {
            return false;
        }
        ShortcutFields stored = fields;
        // Only the target is swapped and the save still reports success, so the caller can notice
        // the change only by reading the shortcut back.
        if (auto it = storedAs.find(fields.target); it != storedAs.end()) {
            stored.target = it->second;
        }
        files[path] = Entry{ShortcutFileKind::File, stored};
        return true;
    }
    bool deleteFile(const std::wstring& path) override {
        // With deleteFails set, erase is not evaluated and the file stays. Deleting a file that is
        // not there also counts as failure.
        return !deleteFails && files.erase(path) == 1;
    }
    std::wstring longPath(const std::wstring& path) override {
        auto it = longForms.find(path);
        return it == longForms.end() ? std::wstring() : it->second;
    }
    std::wstring shortPath(const std::wstring& path) override {
        auto it = shortForms.find(path);
        return it == shortForms.end() ? std::wstring() : it->second;
    }
    // Compares unit by unit without regard to case and expands nothing, so a short path and its
    // long form count as different here.
    bool samePath(const std::wstring& a, const std::wstring& b) override {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::towlower(a[i]) != std::towlower(b[i])) {
                return false;
            }
        }
        return true;
    }

    void putLink(const ShortcutFields& fields) {
        files[kShortcut] = Entry{ShortcutFileKind::File, fields};
    }
};

const AutostartPaths kPaths{kShortcut, kProgram};

// Uses the program's own field builder and varies only the target, so a test that changes one more
// field isolates the effect of that field.
ShortcutFields ours(const std::wstring& target) {
    return ownShortcutFields(target, kProgram);
}

TEST(AutostartStateTest, ReadsEachOfTheFiveStates) {
    struct Case {
        const char* name;
        void (*arrange)(FakeAutostart&);
        AutostartPaths paths;
        AutostartState expected;
    };
    // Each row changes one thing from the plain "ours" or "no file" arrangement. The arrange
    // functions capture nothing, which lets them convert to plain function pointers.
    const Case cases[] = {
        {"no file", [](FakeAutostart&) {}, kPaths, AutostartState::Missing},
        {"ours", [](FakeAutostart& f) { f.putLink(ours(kProgram)); }, kPaths, AutostartState::Ours},
        {"ours in another case",
         [](FakeAutostart& f) { f.putLink(ours(L"c:\\PROGRAM FILES\\zelk\\zelk.EXE")); }, kPaths,
         AutostartState::Ours},
        {"ours by its short form",
         [](FakeAutostart& f) {
             // The two spellings differ in length, so samePath alone refuses them; the match
             // depends on expanding the target through longPath.
             f.putLink(ours(kShortProgram));
             f.longForms[kShortProgram] = kProgram;
         },
         kPaths, AutostartState::Ours},
        {"older copy", [](FakeAutostart& f) { f.putLink(ours(L"D:\\Old\\Zelk.exe")); }, kPaths,
         AutostartState::OursElsewhere},
        {"other arguments",
         [](FakeAutostart& f) {
             ShortcutFields fields = ours(kProgram);
             // Starts with the right argument but goes on, so comparing just the beginning would
             // wrongly accept it.
             fields.arguments = L"--tray --quiet";
             f.putLink(fields);
         },
         kPaths, AutostartState::Foreign},
        {"other description",
         [](FakeAutostart& f) {
             ShortcutFields fields = ours(kProgram);
             fields.description = L"Zelk";
             f.putLink(fields);
         },
         kPaths, AutostartState::Foreign},
        {"no target", [](FakeAutostart& f) { f.putLink(ours(L"")); }, kPaths,
         AutostartState::Foreign},
        {"not a link",
         [](FakeAutostart& f) {
             f.files[kShortcut] = {ShortcutFileKind::File, std::nullopt};
         },
         kPaths, AutostartState::Foreign},
        {"a folder",
         [](FakeAutostart& f) {
             // The link fields are ours on purpose: the kind of the entry has to decide, whatever
             // the link says.
             f.files[kShortcut] = {ShortcutFileKind::NotAFile, ours(kProgram)};
         },
         kPaths, AutostartState::Foreign},
        {"attributes unreadable", [](FakeAutostart& f) { f.attributesFail = true; }, kPaths,
         AutostartState::Unavailable},
        {"no startup folder", [](FakeAutostart&) {}, AutostartPaths{L"", kProgram},
         AutostartState::Unavailable},
        {"program path too long", [](FakeAutostart&) {}, AutostartPaths{kShortcut, L""},
         AutostartState::Unavailable},
    };
    for (const Case& c : cases) {
        // A new fake for each row, so no file or failure flag carries over.
        FakeAutostart system;
        c.arrange(system);
        EXPECT_EQ(readAutostartState(c.paths, system), c.expected) << c.name;
    }
}

TEST(AutostartStateTest, OurShortcutHasTheProgramsFields) {
    const ShortcutFields fields = ours(kProgram);
    EXPECT_EQ(fields.target, kProgram);
    EXPECT_EQ(fields.arguments, L"--tray");
    // The folder keeps its trailing backslash.
    EXPECT_EQ(fields.workingDirectory, L"C:\\Program Files\\Zelk\\");
    EXPECT_EQ(fields.description, L"Зелк — запуск в трее без записи");
    EXPECT_EQ(fields.iconPath, kProgram);
    EXPECT_EQ(fields.iconIndex, 0);
}

TEST(ToggleAutostartTest, SwitchesOnAndOff) {
    FakeAutostart system;
    AutostartToggle on = toggleAutostart(kPaths, system);
    EXPECT_EQ(on.state, AutostartState::Ours);
    EXPECT_TRUE(on.message.empty());
    // Works on the file the first call left in the fake, so the pair covers a full round trip.
    AutostartToggle off = toggleAutostart(kPaths, system);
    EXPECT_EQ(off.state, AutostartState::Missing);
    EXPECT_TRUE(off.message.empty());
}

TEST(ToggleAutostartTest, RewritesOurShortcutOfAnOlderCopy) {
    FakeAutostart system;
    system.putLink(ours(L"D:\\Old\\Zelk.exe"));
    AutostartToggle toggle = toggleAutostart(kPaths, system);
    EXPECT_EQ(toggle.state, AutostartState::Ours);
    EXPECT_TRUE(toggle.message.empty());
    // The state alone would not show which target was written, so the stored link is checked as
    // well.
    EXPECT_EQ(system.files[kShortcut].link->target, kProgram);
}

TEST(ToggleAutostartTest, NeverTouchesAForeignFile) {
    // Covers both kinds of foreign file: a link that differs from ours only by its empty
    // arguments, and a file that cannot be read as a link.
    for (bool readable : {true, false}) {
        FakeAutostart system;
        ShortcutFields foreign = ours(kProgram);
        foreign.arguments = L"";
        system.files[kShortcut] = {ShortcutFileKind::File,
                                   readable ? std::optional(foreign) : std::nullopt};
        AutostartToggle toggle = toggleAutostart(kPaths, system);
        EXPECT_EQ(toggle.state, AutostartState::Foreign);
        EXPECT_EQ(toggle.message, kAutostartForeignMessage);
        // No save and a file still in place together show that it was neither overwritten nor
        // deleted.
        EXPECT_EQ(system.saves, 0);
        ASSERT_EQ(system.files.count(kShortcut), 1u);
        EXPECT_EQ(system.files[kShortcut].link.has_value(), readable);
    }
}

TEST(ToggleAutostartTest, ReportsAnUnavailableFolder) {
    FakeAutostart system;
    AutostartToggle toggle = toggleAutostart(AutostartPaths{L"", kProgram}, system);
    EXPECT_EQ(toggle.state, AutostartState::Unavailable);
    EXPECT_EQ(toggle.message, kAutostartUnavailableMessage);
    EXPECT_EQ(system.saves, 0);
}

TEST(ToggleAutostartTest, ReportsAFailedWriteOrDelete) {
    // The fake starts empty, so the toggle tries to switch on and meets the failing save.
    FakeAutostart cannotWrite;
    cannotWrite.saveFails = true;
    EXPECT_EQ(toggleAutostart(kPaths, cannotWrite).message, kAutostartFailedMessage);

    FakeAutostart cannotDelete;
    // Starting with our shortcut makes the toggle try to delete. As that fails, the reported state
    // has to remain Ours.
    cannotDelete.putLink(ours(kProgram));
    cannotDelete.deleteFails = true;
    AutostartToggle toggle = toggleAutostart(kPaths, cannotDelete);
    EXPECT_EQ(toggle.state, AutostartState::Ours);
    EXPECT_EQ(toggle.message, kAutostartFailedMessage);
}

TEST(EnableAutostartTest, RetriesWithTheShortPathWhenTheLongOneDoesNotReadBack) {
    FakeAutostart system;
    // The first save reads back with another target. The short path is stored unchanged and
    // expands to kProgram, so the second save is accepted, which makes two saves and leaves the
    // short target.
    system.storedAs[kProgram] = L"C:\\Program Files\\Zelk\\Zelk?.exe";
    system.shortForms[kProgram] = kShortProgram;
    system.longForms[kShortProgram] = kProgram;
    EXPECT_TRUE(enableAutostart(kPaths, system));
    EXPECT_EQ(system.saves, 2);
    EXPECT_EQ(system.files[kShortcut].link->target, kShortProgram);
}

TEST(EnableAutostartTest, RemovesAShortcutThatStillPointsElsewhere) {
    struct Case {
        const char* name;
        std::wstring shortForm;
        std::wstring expandsTo;
    };
    // Each row blocks the retry at another point: no short path, one that offers nothing new, one
    // that leads to another program, and one that expands correctly but is again stored as a
    // different target.
    const Case cases[] = {
        {"no short form", L"", L""},
        {"short form equals the long one", kProgram, kProgram},
        {"short form does not expand back", kShortProgram, L"C:\\Other\\Zelk.exe"},
        {"short form does not read back either", kShortProgram, kProgram},
    };
    for (const Case& c : cases) {
        FakeAutostart system;
        system.storedAs[kProgram] = L"C:\\Elsewhere\\Zelk.exe";
        system.storedAs[kShortProgram] = L"C:\\Elsewhere\\Zelk.exe";
        if (!c.shortForm.empty()) {
            system.shortForms[kProgram] = c.shortForm;
            system.longForms[c.shortForm] = c.expandsTo;
        }
        EXPECT_FALSE(enableAutostart(kPaths, system)) << c.name;
        // The fake did store the first save, so an empty map means enableAutostart deleted the
        // wrong shortcut instead of leaving it to start another program.
        EXPECT_EQ(system.files.count(kShortcut), 0u) << c.name;
    }
}

}  // namespace
}  // namespace zelk
