/*
 * Decides whether a press fires, using one record shared by all detectors. A press is claimed by
 * setting down, and a release seen by raw input or polling clears it. The refractory time covers a
 * detector that reports the same press late.
 */
#include "input/key_press_record.h"

namespace zelk {

namespace {

bool firedWithin(const KeyPressRecord& record, std::uint32_t now, std::uint32_t refractoryMs) {
    // Unsigned subtraction survives tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The fired flag
    // keeps the initial lastFire of 0 from counting as a firing.
    return record.fired && now - record.lastFire < refractoryMs;
}

void fire(KeyPressRecord& record, std::uint32_t now) {
    record.fired = true;
    record.lastFire = now;
}

}  // namespace

void resetPressRecord(KeyPressRecord& record, bool heldNow) {
    record.down = heldNow;
    record.rawDown = heldNow;
    record.blocked = heldNow;
    record.fired = false;
}

bool pressFromHotkeyMessage(KeyPressRecord& record, std::uint32_t now) {
    if (firedWithin(record, now, kHotkeyRefractoryMs)) {
        return false;
    }
    // Claims the press, so raw input and polling do not fire it again while the key stays down.
    record.down = true;
    record.blocked = false;
    fire(record, now);
    return true;
}

bool pressFromRawInput(KeyPressRecord& record, bool keyUp, bool hit, std::uint32_t now) {
    if (keyUp) {
        record.rawDown = false;
        record.blocked = false;
        record.down = false;
        return false;
    }
    if (record.rawDown) {
        return false;  // auto-repeat
    }
    record.rawDown = true;
    if (record.down) {
        return false;  // another detector already saw this press
    }
    // Set even when the modifiers do not match, so adding the right modifier during the hold does
    // not fire.
    record.down = true;
    record.blocked = !hit;
    if (!hit || firedWithin(record, now, kPressRefractoryMs)) {
        return false;
    }
    fire(record, now);
    return true;
}

bool pressFromPolling(KeyPressRecord& record, bool held, bool accepted, bool modifiersMatch,
                      std::uint32_t now) {
    if (!held) {
        record.down = false;
        record.blocked = false;
        return false;
    }
    if (record.down) {
        return false;
    }
    record.down = true;
    if (!accepted) {
        record.blocked = true;
        return false;
    }
    record.blocked = !modifiersMatch;
    if (!modifiersMatch || firedWithin(record, now, kPressRefractoryMs)) {
        return false;
    }
    fire(record, now);
    return true;
}

}  // namespace zelk
