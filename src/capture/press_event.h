#pragma once

#include <cstdint>
#include <string>

namespace zembrix::capture {

// What a person did with a button, as every consumer hears it (the Entries, the lircd socket, MQTT,
// Home Assistant, the window). One press of a button is one Press however many copies, repeat
// frames or toggled codes the remote sends during it.
enum class PressEventKind {
    Press,    // the first recognition of a key
    Repeat,   // a later copy or repeat frame of the same press; repeat = 1, 2, ...
    Release,  // silence longer than the key's release time, or another key began
    Short,    // released before the long-press time, and no second press followed in the double time
    Long,     // held past the long-press time; once per press
    Double,   // a second press within the double-press time of the first
};

// "press", "repeat", "release", "short", "long", "double": the names on the wire (MQTT, logs, CLI).
const char* PressEventName(PressEventKind kind);

struct PressEvent {
    PressEventKind kind = PressEventKind::Press;
    int keyIndex = -1;
    unsigned repeat = 0;   // 0 on Press; counts up on Repeat; the last count on Release
    uint64_t atUs = 0;     // on the signal's own clock, so that a replay behaves as the live remote did
    std::string receiver;  // empty for the local receiver; else the network receiver's name

    bool operator==(const PressEvent&) const = default;
};

// Hears every press event. Called in order per receiver, from the thread that tracks that
// receiver's presses; it must not block: hand the work to a thread of your own.
class PressEventObserver {
  public:
    virtual ~PressEventObserver() = default;
    virtual void OnPressEvent(const PressEvent& event) = 0;
};

}  // namespace zembrix::capture
