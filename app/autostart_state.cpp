/*
 * Decides what the autostart shortcut is and switches it on or off, with file and shell access
 * left to an AutostartSystem. A toggle reads the state, deletes or writes the shortcut, then reads
 * the state again, so success is judged by what is on disk and not by return values alone. Foreign
 * and unavailable files end the toggle before anything is written.
 */
#include "app/autostart_state.h"

namespace zelk {

namespace {

// Keeps the last separator: "C:\Apps\Zelk.exe" gives "C:\Apps\". A name without a separator gives
// an empty folder.
std::wstring folderOf(const std::wstring& program) {
    const std::size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

bool pathsKnown(const AutostartPaths& paths) {
    return !paths.shortcut.empty() && !paths.program.empty();
}

}  // namespace

// `target` may be the short form of `program`; the working directory and icon still come from the
// long path.
ShortcutFields ownShortcutFields(const std::wstring& target, const std::wstring& program) {
    return ShortcutFields{
        target, kAutostartArguments, folderOf(program), kAutostartDescription, program, 0};
}

AutostartState autostartStateOf(const ShortcutFields& fields, const std::wstring& program,
                                AutostartSystem& system) {
    // Arguments and description together identify our shortcut and must match exactly; an empty
    // target means the shell could not give a path.
    if (fields.arguments != kAutostartArguments || fields.description != kAutostartDescription ||
        fields.target.empty()) {
        return AutostartState::Foreign;
    }
    if (system.samePath(fields.target, program)) {
        return AutostartState::Ours;
    }
    // The stored target may be the 8.3 form that enableAutostart writes, so it is expanded before
    // the shortcut is taken for another copy's.
    const std::wstring expanded = system.longPath(fields.target);
    if (!expanded.empty() && system.samePath(expanded, program)) {
        return AutostartState::Ours;
    }
    return AutostartState::OursElsewhere;
}

AutostartState readAutostartState(const AutostartPaths& paths, AutostartSystem& system) {
    if (!pathsKnown(paths)) {
        return AutostartState::Unavailable;
    }
    switch (system.fileKind(paths.shortcut)) {
        case ShortcutFileKind::Missing:
            return AutostartState::Missing;
        case ShortcutFileKind::Unexaminable:
            return AutostartState::Unavailable;
        case ShortcutFileKind::NotAFile:
            return AutostartState::Foreign;
        case ShortcutFileKind::File:
            break;
    }
    const std::optional<ShortcutFields> fields = system.readShortcut(paths.shortcut);
    if (!fields) {
        return AutostartState::Foreign;
    }
    return autostartStateOf(*fields, paths.program, system);
}

bool writeShortcut(const AutostartPaths& paths, const std::wstring& target,
                   AutostartSystem& system) {
    if (!pathsKnown(paths)) {
        return false;
    }
    return system.saveShortcut(paths.shortcut, ownShortcutFields(target, paths.program));
}

bool enableAutostart(const AutostartPaths& paths, AutostartSystem& system) {
    if (!writeShortcut(paths, paths.program, system)) {
        return false;
    }
    AutostartState state = readAutostartState(paths, system);
    if (state != AutostartState::OursElsewhere) {
        return state == AutostartState::Ours;
    }
    // The shell may store a path it cannot map back (a folder name the file
    // system spells differently); its 8.3 form usually survives.
    const std::wstring shortForm = system.shortPath(paths.program);
    // The short form is tried only if it differs from the long path and expands back to exactly
    // that path; otherwise it would prove nothing about this program.
    if (!shortForm.empty() && shortForm != paths.program &&
        system.longPath(shortForm) == paths.program) {
        if (writeShortcut(paths, shortForm, system)) {
            state = readAutostartState(paths, system);
            if (state == AutostartState::Ours) {
                return true;
            }
        }
    }
    // The state is read afresh because the second write may have replaced the file. Deleting only
    // on OursElsewhere leaves a foreign file alone.
    if (readAutostartState(paths, system) == AutostartState::OursElsewhere) {
        system.deleteFile(paths.shortcut);
    }
    return false;
}

AutostartToggle toggleAutostart(const AutostartPaths& paths, AutostartSystem& system) {
    const AutostartState before = readAutostartState(paths, system);
    if (before == AutostartState::Foreign) {
        return {before, kAutostartForeignMessage};
    }
    if (before == AutostartState::Unavailable) {
        return {before, kAutostartUnavailableMessage};
    }
    // Missing and OursElsewhere both lead to enabling, so a shortcut to another copy is
    // overwritten.
    const bool changed = before == AutostartState::Ours ? system.deleteFile(paths.shortcut)
                                                        : enableAutostart(paths, system);
    const AutostartState after = readAutostartState(paths, system);
    // A reported success that did not move the state into or out of Ours still yields the failure
    // message.
    const bool flipped = (before == AutostartState::Ours) != (after == AutostartState::Ours);
    return {after, changed && flipped ? std::wstring() : kAutostartFailedMessage};
}

}  // namespace zelk
