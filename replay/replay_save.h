#pragma once

#include <functional>
#include <string>

#include "base/failure.h"
#include "encoders/file_stream.h"
#include "engine/capture/output_size.h"

namespace zelk {

class ReplayStore;

// Writes every entry of the store, oldest first, into a new AVI at path:
// MJPEG at 10 frames per second, one "00dc" chunk per entry and, when the
// replay has sound, its tenth of a second as one "01wb" chunk of 4 800
// frames. Every record is authenticated as it is read, on a thread of its own
// a few megabytes ahead of the file, which goes out through streams in large
// blocks and is committed once, at its end. The writer is closed when this
// returns or raises; the file is the caller's to keep or delete.
// betweenEntries runs after each entry, and every 10 ms while the file waits
// for the reader (the buffer keeps listening to its sound devices meanwhile).
// A record of the store that cannot be read or authenticated raises
// ReplayBufferFailure: the buffer itself is broken, not the file.
void writeReplayAvi(ReplayStore& store, const std::wstring& path, OutputSize size, bool hasAudio,
                    const FileStreamOpener& streams,
                    const std::function<void()>& betweenEntries = {});

// A failure of the buffer itself (its store, its sound devices) during a save,
// which ends the buffer, unlike a failure of the file being saved.
struct ReplayBufferFailure : Failure {};

}  // namespace zelk
